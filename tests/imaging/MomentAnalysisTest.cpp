// Moment analysis and stroke placement: the shape measured from weight pictures, and strokes
// drawn into a mask around cells of a colour picture.
#include "TestPictures.h"
#include "morvalen/IplImageUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

using namespace morvalen;

using testing_support::At;
using testing_support::MakeImage;

namespace {

constexpr double kHalfPi = 1.5707963267948966;
const uint8_t kRed[3] = {0, 0, 200};  // blue, green, red

// A grey weight picture from a predicate on (x, y).
imaging::OwnedImage Weights(int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)> &on) {
    auto image = MakeImage(w, h, kGrayImage, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (on(x, y)) image->imageData[y * image->widthStep + x] = 255;
    return image;
}

// A colour picture of `background` with the pixels where `on` holds in red.
imaging::OwnedImage Picture(int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)> &on,
                            uint8_t background = 0) {
    auto image = MakeImage(w, h, kColorImage, background);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (on(x, y)) imaging::PutPixel(image.get(), x, y, kRed);
    return image;
}

// The weight a window pixel at distance (dx, dy) from the centre gets, written as plainly as possible.
double ReferenceWeight(const uint8_t *pixel, const uint8_t *reference, double tolerance, int dx, int dy) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += (reference[k] - pixel[k]) * (reference[k] - pixel[k]);
    if (std::sqrt(sum) > tolerance) return 0;
    double v = (1 - sum / (tolerance * tolerance)) * 255;
    const double r = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    if (r > 1) v = v / (std::log(r) + 1);
    return std::trunc(std::max(v, 0.0));
}

// Places one stroke into a fresh mask of the picture's size filled with `fill`.
struct Placed {
    bool ok;
    MomentResult result;
    imaging::OwnedImage mask;
};

Placed Place(WorkImage *picture, const uint8_t *reference, int32_t cx, int32_t cy, int32_t window, double tolerance,
             int32_t fixedWidth, uint8_t fill = 0) {
    Placed p{false, {}, MakeImage(picture->width, picture->height, kGrayImage, fill)};
    BeginMaskDrawing(p.mask.get(), p.mask->widthStep);
    p.ok = PlaceMomentStroke(picture, reference, cx, cy, window, window, tolerance, fixedWidth);
    EndMaskDrawing();
    p.result = LastMomentResult();
    return p;
}

int Count(const WorkImage *mask, uint8_t value) {
    int n = 0;
    for (int32_t y = 0; y < mask->height; ++y)
        for (int32_t x = 0; x < mask->width; ++x) n += At(mask, x, y) == value;
    return n;
}

// The bounding box of the mask pixels of `value`: {left, top, right, bottom}, inclusive.
std::array<int32_t, 4> Bounds(const WorkImage *mask, uint8_t value) {
    std::array<int32_t, 4> b = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < mask->height; ++y)
        for (int32_t x = 0; x < mask->width; ++x)
            if (At(mask, x, y) == value)
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
}

}  // namespace

TEST(MeasureMoments, ShapesOfTypicalWeightPictures) {
    struct Case {
        const char *name;
        std::function<bool(int32_t, int32_t)> on;
        bool ok;
        double angle, width, length;
    };
    // A bar two pixels thick, five long: variances 2 along and 1/4 across, so
    // width = sqrt(6 (2 + 1/4 - 7/4)) = sqrt(3) and length = sqrt(6 (2 + 1/4 + 7/4)) = sqrt(24).
    const std::vector<Case> cases = {
        {"single pixel", [](int x, int y) { return x == 3 && y == 2; }, true, kHalfPi, 0, 0},
        {"horizontal bar", [](int x, int y) { return x >= 1 && x <= 5 && (y == 2 || y == 3); }, true, 0, std::sqrt(3.0),
         std::sqrt(24.0)},
        {"vertical bar", [](int x, int y) { return y >= 1 && y <= 5 && (x == 2 || x == 3); }, true, kHalfPi,
         std::sqrt(3.0), std::sqrt(24.0)},
        {"round blob", [](int x, int y) { return (x - 3) * (x - 3) + (y - 3) * (y - 3) <= 5; }, true, kHalfPi, -1, -1},
        // Lines of pixels: steep ones (U(0,2) > U(2,0)) are turned by a quarter towards their own
        // direction, whichever way they lean.
        {"steep line rising", [](int x, int y) { return y == 2 * x; }, true, std::atan(2.0), -1, -1},
        {"steep line falling", [](int x, int y) { return y == 6 - 2 * x; }, true, -std::atan(2.0), -1, -1},
        {"flat line rising", [](int x, int y) { return x == 2 * y; }, true, std::atan(0.5), -1, -1},
        {"flat line falling", [](int x, int y) { return x == 6 - 2 * y; }, true, -std::atan(0.5), -1, -1},
        {"empty window", [](int, int) { return false; }, false, 0, -1, -1},
    };
    for (const Case &c : cases) {
        const auto weights = Weights(7, 7, c.on);
        MomentResult result;
        result.angle = 99;
        EXPECT_EQ(MeasureMoments(weights.get(), result), c.ok) << c.name;
        EXPECT_NEAR(result.angle, c.angle, 1e-12) << c.name;
        if (c.width >= 0) {
            EXPECT_NEAR(result.strokeWidth, c.width, 1e-9) << c.name;
            EXPECT_NEAR(result.strokeLength, c.length, 1e-9) << c.name;
        }
    }

    // The moments come through in the record's index order, [2][2] left out.
    const auto bar = Weights(7, 7, cases[1].on);
    MomentResult result;
    ASSERT_TRUE(MeasureMoments(bar.get(), result));
    EXPECT_EQ(result.spatial[0][0], 255.0 * 10);
    EXPECT_EQ(result.spatial[1][0], 255.0 * 30);
    EXPECT_EQ(result.spatial[0][1], 255.0 * 25);
    EXPECT_EQ(result.spatial[2][2], 0.0);
    EXPECT_EQ(result.centroidX, 3.0);
    EXPECT_EQ(result.centroidY, 2.5);

    MomentResult failed;
    EXPECT_FALSE(MeasureMoments(nullptr, failed));
    EXPECT_EQ(failed.angle, 0.0);
}

// Equal spreads along both axes (a weight picture mirrored across y = x + 2, whose centroid lies
// off the diagonal) give d exactly 0 and so the angle pi/2, whatever U(1,1) is; a d left at 1e-13
// by rounding would turn the stroke to pi/4.
TEST(MeasureMoments, EqualSpreadsAlongBothAxesGiveHalfPi) {
    const auto weights = testing_support::MakeGray(
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 60, 0, 0}, {60, 0, 0, 118}, {0, 0, 0, 0}, {0, 118, 0, 0}});
    MomentResult result;
    ASSERT_TRUE(MeasureMoments(weights.get(), result));
    EXPECT_EQ(result.central[2][0] - result.central[0][2], 0.0);
    EXPECT_NE(result.central[1][1], 0.0);
    EXPECT_EQ(result.angle, kHalfPi);
}

// The same bits on every processor: the shape comes from differences of products of doubles, which
// a fused multiply-add rounds differently. Recorded on x86-64. Two pixels lie on one line, and here
// the width comes out exactly 0, so no stroke is drawn; fused, it was 1e-8 and a stroke was.
TEST(MeasureMoments, ShapesComeOutToTheSameBitsOnEveryProcessor) {
    struct Case {
        std::vector<std::vector<uint8_t>> weights;
        double width, length, angle;
    };
    const Case cases[] = {
        {{{0, 3}, {73, 0}}, 0.0, 0x1.e868d0e127e01p-1, 0x1.921fb54442d18p+0},
        {{{9, 0, 4}, {0, 7, 0}, {2, 0, 200}}, 0x1.991a04acd1fap-1, 0x1.198785f284a45p+1, 0x1.a8d5e5c101f88p-1},
    };
    for (const Case &c : cases) {
        MomentResult result;
        ASSERT_TRUE(MeasureMoments(testing_support::MakeGray(c.weights).get(), result));
        EXPECT_EQ(result.strokeWidth, c.width) << c.weights.size() << " rows";
        EXPECT_EQ(result.strokeLength, c.length) << c.weights.size() << " rows";
        EXPECT_EQ(result.angle, c.angle) << c.weights.size() << " rows";
    }
}

TEST(PlaceMomentStroke, SingleMatchingPixelDrawsNothing) {
    const auto picture = Picture(30, 20, [](int x, int y) { return x == 10 && y == 10; });
    const Placed p = Place(picture.get(), kRed, 10, 10, 14, 20.0, 0);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.result.spatial[0][0], 255.0);  // the reference pixel itself weighs 255
    EXPECT_EQ(p.result.strokeWidth, 0.0);
    EXPECT_EQ(p.result.strokeLength, 0.0);
    EXPECT_EQ(Count(p.mask.get(), 0), 30 * 20);
    EXPECT_EQ(picture->roi, nullptr);
}

TEST(PlaceMomentStroke, StrokesFollowBarsAndBlobs) {
    const auto horizontal = Picture(40, 30, [](int x, int y) { return y >= 14 && y <= 16 && x >= 8 && x <= 32; });
    const Placed h = Place(horizontal.get(), kRed, 20, 15, 14, 20.0, 0);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.result.angle, 0.0);
    const auto hb = Bounds(h.mask.get(), 255);
    EXPECT_GT(hb[2] - hb[0], 2 * (hb[3] - hb[1])) << "a stroke along the rows";

    const auto vertical = Picture(40, 30, [](int x, int y) { return x >= 19 && x <= 21 && y >= 2 && y <= 27; });
    const Placed v = Place(vertical.get(), kRed, 20, 15, 14, 20.0, 0);
    ASSERT_TRUE(v.ok);
    EXPECT_NEAR(v.result.angle, kHalfPi, 1e-12);
    const auto vb = Bounds(v.mask.get(), 255);
    EXPECT_GT(vb[3] - vb[1], 2 * (vb[2] - vb[0])) << "a stroke along the columns";

    const auto blob = Picture(40, 30, [](int x, int y) { return (x - 20) * (x - 20) + (y - 15) * (y - 15) <= 16; });
    const Placed b = Place(blob.get(), kRed, 20, 15, 14, 20.0, 0);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.result.angle, kHalfPi);
}

TEST(PlaceMomentStroke, FixedWidthGivesTheDiagonalWithAZeroOutlineAndFullInside) {
    const auto bar = Picture(60, 40, [](int x, int y) { return y >= 19 && y <= 21 && x >= 15 && x <= 45; });
    const Placed p = Place(bar.get(), kRed, 30, 20, 14, 20.0, 4, /*fill=*/100);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.result.strokeWidth, 4.0);
    EXPECT_DOUBLE_EQ(p.result.strokeLength, std::sqrt(14.0 * 14 + 14 * 14));
    EXPECT_EQ(p.result.angle, 0.0);

    // Corners (0, 4), (20, 4), (20, 0), (0, 0) about the centroid: the fill covers 20 x 4 pixels,
    // the outline then takes its top row and left column and adds the right column and bottom
    // row, so 19 x 3 stay 255 inside a ring of 0.
    const auto inside = Bounds(p.mask.get(), 255);
    EXPECT_EQ(inside[2] - inside[0] + 1, 19);
    EXPECT_EQ(inside[3] - inside[1] + 1, 3);
    EXPECT_EQ(Count(p.mask.get(), 255), 19 * 3);
    for (int32_t x = inside[0] - 1; x <= inside[2] + 1; ++x) {
        EXPECT_EQ(At(p.mask.get(), x, inside[1] - 1), 0);
        EXPECT_EQ(At(p.mask.get(), x, inside[3] + 1), 0);
    }
    for (int32_t y = inside[1]; y <= inside[3]; ++y) {
        EXPECT_EQ(At(p.mask.get(), inside[0] - 1, y), 0);
        EXPECT_EQ(At(p.mask.get(), inside[2] + 1, y), 0);
    }
    EXPECT_EQ(Count(p.mask.get(), 0), 21 * 2 + 3 * 2);
    // Centred on the weighted centroid (30, 20) of the window.
    EXPECT_NEAR((inside[0] + inside[2]) / 2.0, 30.0, 1.0);
    EXPECT_NEAR((inside[1] + inside[3]) / 2.0, 20.0, 1.0);
}

TEST(PlaceMomentStroke, WindowIsMovedInsideAndCutToThePicture) {
    // A picture of gently varying colour, so that every window pixel gets its own weight.
    auto picture = MakeImage(23, 17, kColorImage, 0);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x) {
            const uint8_t bgr[3] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 100};
            imaging::PutPixel(picture.get(), x, y, bgr);
        }
    struct Case {
        const char *name;
        int32_t cx, cy, window;
        int32_t left, top, right, bottom;  // the pixels weighed, inclusive
    };
    const std::vector<Case> cases = {
        {"inside", 11, 8, 6, 8, 5, 13, 10},
        {"past the right and bottom edges", 22, 16, 6, 17, 11, 22, 16},
        {"before the left and top edges", 0, 1, 6, 0, 0, 5, 5},
        // Odd sides: halving leaves one column and row hanging over the far edges; they are cut.
        {"odd window at the far edges", 22, 16, 5, 19, 13, 22, 16},
        {"window larger than the picture", 5, 5, 40, 0, 0, 22, 16},
    };
    for (const Case &c : cases) {
        uint8_t reference[3];
        imaging::GetPixel(picture.get(), c.cx, c.cy, reference);
        const Placed p = Place(picture.get(), reference, c.cx, c.cy, c.window, 12.0, 0);
        double m00 = 0, m10 = 0;
        for (int32_t y = c.top; y <= c.bottom; ++y)
            for (int32_t x = c.left; x <= c.right; ++x) {
                uint8_t pixel[3];
                imaging::GetPixel(picture.get(), x, y, pixel);
                const double w = ReferenceWeight(pixel, reference, 12.0, x - c.cx, y - c.cy);
                m00 += w;
                m10 += w * (x - c.left);
            }
        EXPECT_EQ(p.result.spatial[0][0], m00) << c.name;
        EXPECT_EQ(p.result.spatial[1][0], m10) << c.name;
        EXPECT_EQ(picture->roi, nullptr) << c.name;
    }
}

TEST(PlaceMomentStroke, ToleranceZeroWeighsExactMatchesOnly) {
    const uint8_t nearRed[3] = {0, 0, 201};
    auto picture = Picture(30, 20, [](int x, int y) { return y == 10 && x >= 5 && x <= 25; });
    imaging::PutPixel(picture.get(), 12, 10, nearRed);
    const Placed p = Place(picture.get(), kRed, 15, 10, 10, 0.0, 0);
    // The window covers columns 10 to 19 of the red row; the near-red pixel at 12 weighs nothing.
    double m00 = 0;
    for (int32_t x = 10; x <= 19; ++x) {
        const double r = std::abs(x - 15);
        if (x != 12) m00 += r > 1 ? std::trunc(255 / (std::log(r) + 1)) : 255;
    }
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.result.spatial[0][0], m00);
}

TEST(PlaceMomentStroke, BadArgumentsDoNothing) {
    const auto picture = Picture(10, 10, [](int, int) { return true; });
    const auto gray = MakeImage(10, 10, kGrayImage, 0);
    EXPECT_FALSE(Place(gray.get(), kRed, 5, 5, 6, 20.0, 0).ok);  // not a colour picture
    for (const int32_t window : {0, -4}) EXPECT_FALSE(Place(picture.get(), kRed, 5, 5, window, 20.0, 0).ok);
    EXPECT_FALSE(Place(picture.get(), nullptr, 5, 5, 6, 20.0, 0).ok);
    EXPECT_FALSE(PlaceMomentStroke(nullptr, kRed, 5, 5, 6, 6, 20.0, 0));
    // Centres anywhere, even far outside, still give a window inside the picture.
    for (const int32_t far : {INT32_MIN, -1000000000, 1000000000, INT32_MAX}) {
        const Placed p = Place(picture.get(), kRed, far, far, 6, 20.0, 0);
        EXPECT_TRUE(p.ok);
        EXPECT_GT(p.result.spatial[0][0], 0.0);
    }
    EXPECT_EQ(picture->roi, nullptr);
}
