// The drawing surface: filled polygons and polylines, clipping at every edge, and switching the
// current surface.
#include "TestPictures.h"
#include "morvalen/IplImageUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace morvalen;

namespace {

// A w x h surface over a buffer with 3 guard bytes after each row and guard rows before and after.
class Canvas {
public:
    static constexpr uint8_t kGuard = 0x5C;
    Canvas(int32_t w, int32_t h)
        : w_(w), h_(h), stride_(w + 3), buffer_(static_cast<std::size_t>(stride_) * (h + 2), kGuard) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) at(x, y) = 0;
        surface_ = imaging::CreateDrawSurface(w, h, 8, stride_, buffer_.data() + stride_);
    }
    imaging::DrawSurface &surface() { return *surface_; }
    uint8_t &at(int32_t x, int32_t y) { return buffer_[static_cast<std::size_t>(y + 1) * stride_ + x]; }
    int count(uint8_t value) {
        int n = 0;
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x) n += at(x, y) == value;
        return n;
    }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < buffer_.size(); ++i) {
            const auto y = static_cast<int32_t>(i / stride_) - 1, x = static_cast<int32_t>(i % stride_);
            if ((y < 0 || y >= h_ || x >= w_) && buffer_[i] != kGuard) return false;
        }
        return true;
    }
    std::string picture() {  // for failure messages
        std::string s;
        for (int32_t y = 0; y < h_; ++y, s += '\n')
            for (int32_t x = 0; x < w_; ++x) s += at(x, y) == 0 ? '.' : at(x, y) == 255 ? '#' : 'o';
        return s;
    }

private:
    int32_t w_, h_, stride_;
    std::vector<uint8_t> buffer_;
    std::unique_ptr<imaging::DrawSurface> surface_;
};

}  // namespace

TEST(DrawSurface, FilledRectangleCoversItsInteriorAndNothingBeyond) {
    Canvas canvas(10, 8);
    canvas.surface().setColor(255);
    const imaging::DrawPoint rect[4] = {{2, 1}, {7, 1}, {7, 5}, {2, 5}};
    canvas.surface().fillPolygon(4, rect, 0, 0);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x > 2 && x < 7 && y > 1 && y < 5;
            const bool beyond = x < 2 || x > 7 || y < 1 || y > 5;
            if (inside || beyond) {
                EXPECT_EQ(canvas.at(x, y), inside ? 255 : 0) << x << "," << y << "\n" << canvas.picture();
            }
        }
    }
    // Half-open edges: a w x h rectangle fills exactly w x h pixels, so touching ones tile.
    EXPECT_EQ(canvas.count(255), 5 * 4);
    const imaging::DrawPoint offsetRect[4] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}};
    canvas.surface().fillPolygon(4, offsetRect, 4, 5);  // moved by (4, 5) to touch the first
    EXPECT_EQ(canvas.count(255), 5 * 4 + 3 * 2);
}

// Pixels whose centre lies on a slanted edge. Two triangles that share their long edge tile the
// box they make up: each pixel is filled by exactly one of them, the first holding exactly those
// whose centre lies strictly on its side, p (2x + 1) + q (2y + 1) < 2r for the edge p X + q Y = r.
// With {(0, 0), (5, 0), (0, 5)} those are the 10 pixels with x + y < 4: the centre of (1, 3) lies
// on the edge and belongs to the second (floating point that fused a multiply and an add put it in
// both, and rounding left (13, 2) of "x + 3y = 21" in neither). The far pair crosses the surface
// with edges billions of pixels long.
TEST(DrawSurface, TrianglesSharingAnEdgeTileTheirBoxExactly) {
    struct Case {
        const char *name;
        std::vector<imaging::DrawPoint> first, second;
        int64_t p, q, r;
        int32_t boxWidth, boxHeight;  // the pixels the two cover, from (0, 0)
    };
    constexpr int32_t kFar = 1 << 30;
    const std::vector<Case> cases = {
        {"x + y = 5", {{0, 0}, {5, 0}, {0, 5}}, {{5, 0}, {5, 5}, {0, 5}}, 1, 1, 5, 5, 5},
        {"3x + 7y = 21", {{0, 0}, {7, 0}, {0, 3}}, {{7, 0}, {7, 3}, {0, 3}}, 3, 7, 21, 7, 3},
        {"10x + 4y = 40", {{0, 0}, {4, 0}, {0, 10}}, {{4, 0}, {4, 10}, {0, 10}}, 10, 4, 40, 4, 10},
        {"9x + 12y = 108", {{0, 0}, {12, 0}, {0, 9}}, {{12, 0}, {12, 9}, {0, 9}}, 9, 12, 108, 12, 9},
        {"x + 3y = 21", {{0, 0}, {21, 0}, {0, 7}}, {{21, 0}, {21, 7}, {0, 7}}, 1, 3, 21, 21, 7},
        {"x + y = 5, far vertices",
         {{-kFar, -kFar}, {5 + kFar, -kFar}, {-kFar, 5 + kFar}},
         {{5 + kFar, -kFar}, {5 + kFar, 5 + kFar}, {-kFar, 5 + kFar}},
         1,
         1,
         5,
         24,
         12},
    };
    for (const Case &c : cases) {
        Canvas first(24, 12), second(24, 12);
        first.surface().setColor(255);
        second.surface().setColor(255);
        first.surface().fillPolygon(3, c.first.data(), 0, 0);
        second.surface().fillPolygon(3, c.second.data(), 0, 0);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 24; ++x) {
                const bool inBox = x < c.boxWidth && y < c.boxHeight;
                const bool firstSide = c.p * (2 * x + 1) + c.q * (2 * y + 1) < 2 * c.r;
                ASSERT_EQ(first.at(x, y), inBox && firstSide ? 255 : 0) << c.name << ": (" << x << ", " << y << ")\n"
                                                                        << first.picture();
                ASSERT_EQ(second.at(x, y), inBox && !firstSide ? 255 : 0) << c.name << ": (" << x << ", " << y << ")\n"
                                                                          << second.picture();
            }
        }
        EXPECT_TRUE(first.guardsIntact() && second.guardsIntact()) << c.name;
    }
}

TEST(DrawSurface, ClosedPolylineIsAOnePixelOutline) {
    Canvas canvas(12, 9);
    canvas.surface().setColor(255);
    const imaging::DrawPoint closed[5] = {{2, 1}, {9, 1}, {9, 6}, {2, 6}, {2, 1}};
    canvas.surface().drawPolyline(5, closed);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool onOutline = (x >= 2 && x <= 9 && (y == 1 || y == 6)) || (y >= 1 && y <= 6 && (x == 2 || x == 9));
            EXPECT_EQ(canvas.at(x, y), onOutline ? 255 : 0) << x << "," << y << "\n" << canvas.picture();
        }

    // A slanted segment is one pixel per step of its longer axis, 8-connected.
    Canvas slant(12, 9);
    slant.surface().setColor(255);
    const imaging::DrawPoint segment[2] = {{1, 7}, {10, 2}};
    slant.surface().drawPolyline(2, segment);
    EXPECT_EQ(slant.count(255), 10) << slant.picture();
    for (int32_t x = 1; x <= 10; ++x) {
        int inColumn = 0;
        for (int32_t y = 0; y < 9; ++y) inColumn += slant.at(x, y) == 255;
        EXPECT_EQ(inColumn, 1) << "column " << x << "\n" << slant.picture();
    }
}

TEST(DrawSurface, SegmentsAreOnePixelPerStepAndNearestTheLine) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> coordinate(-6, 25);
    for (int trial = 0; trial < 300; ++trial) {
        const imaging::DrawPoint ends[2] = {{coordinate(random), coordinate(random)},
                                            {coordinate(random), coordinate(random)}};
        Canvas canvas(20, 20);
        canvas.surface().setColor(255);
        canvas.surface().drawPolyline(2, ends);
        const int32_t dx = ends[1].x - ends[0].x, dy = ends[1].y - ends[0].y;
        const bool alongX = std::abs(dx) >= std::abs(dy);
        const int32_t steps = std::max(std::abs(dx), std::abs(dy));
        // Every step of the longer axis inside the surface has exactly one pixel, within half a
        // pixel of the line across it; nothing else is drawn.
        int expected = 0;
        for (int32_t k = 0; k <= steps; ++k) {
            const int32_t major = (alongX ? ends[0].x : ends[0].y) + (alongX ? (dx < 0 ? -k : k) : (dy < 0 ? -k : k));
            if (major < 0 || major >= 20) continue;
            const double exact =
                (alongX ? ends[0].y : ends[0].x) + (steps == 0 ? 0.0 : double(alongX ? dy : dx) * k / steps);
            int found = 0;
            for (int32_t minor = 0; minor < 20; ++minor) {
                if ((alongX ? canvas.at(major, minor) : canvas.at(minor, major)) != 255) continue;
                ++found;
                EXPECT_LE(std::abs(minor - exact), 0.5) << "trial " << trial << "\n" << canvas.picture();
            }
            // A line exactly half a pixel beyond the edge may round either way.
            if (exact > -0.5 && exact < 19.5) {
                EXPECT_EQ(found, 1) << "trial " << trial << " step " << k << "\n" << canvas.picture();
            } else {
                EXPECT_LE(found, (exact == -0.5 || exact == 19.5) ? 1 : 0) << "trial " << trial << " step " << k;
            }
            expected += found;
        }
        EXPECT_EQ(canvas.count(255), expected) << "trial " << trial;
        if (ends[0].x >= 0 && ends[0].x < 20 && ends[0].y >= 0 && ends[0].y < 20) {
            EXPECT_EQ(canvas.at(ends[0].x, ends[0].y), 255);
        }
        if (ends[1].x >= 0 && ends[1].x < 20 && ends[1].y >= 0 && ends[1].y < 20) {
            EXPECT_EQ(canvas.at(ends[1].x, ends[1].y), 255);
        }
    }

    // Ends far outside cost nothing extra and draw what the line holds inside.
    Canvas canvas(20, 20);
    canvas.surface().setColor(255);
    const imaging::DrawPoint shallow[2] = {{-2000000000, 5}, {2000000000, 7}};  // y = 6 across the surface
    canvas.surface().drawPolyline(2, shallow);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(canvas.at(x, 6), 255) << canvas.picture();
    const imaging::DrawPoint diagonal[2] = {{-1000000000, -999999997}, {1000000000, 1000000003}};  // y = x + 3
    canvas.surface().drawPolyline(2, diagonal);
    for (int32_t x = 0; x < 17; ++x) EXPECT_EQ(canvas.at(x, x + 3), 255) << canvas.picture();
    EXPECT_EQ(canvas.count(255), 20 + 17 - 1);  // they cross at (3, 6)
}

TEST(DrawSurface, DrawingIsClippedToTheSurface) {
    struct Case {
        const char *name;
        std::vector<imaging::DrawPoint> points;
        bool polygon;
        int expectedSet;
    };
    const std::vector<Case> cases = {
        {"polygon over every edge", {{-5, -4}, {20, -4}, {20, 15}, {-5, 15}}, true, 8 * 6},
        {"polygon far outside", {{100, 100}, {120, 100}, {120, 130}}, true, 0},
        {"huge polygon", {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}}, true, 8 * 6},
        {"polygon with an offset", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true, 2 * 2},  // offset (6, 4) below
        {"line through the surface", {{-10, 2}, {30, 2}}, false, 8},
        {"line beside the surface", {{-10, -1}, {30, -1}}, false, 0},
        {"line leaving the surface", {{3, 3}, {3, 400}}, false, 3},
    };
    for (const Case &c : cases) {
        Canvas canvas(8, 6);
        canvas.surface().setColor(255);
        const auto count = static_cast<int32_t>(c.points.size());
        if (c.polygon) {
            const bool offset = std::string(c.name) == "polygon with an offset";
            canvas.surface().fillPolygon(count, c.points.data(), offset ? 6 : 0, offset ? 4 : 0);
        } else {
            canvas.surface().drawPolyline(count, c.points.data());
        }
        EXPECT_EQ(canvas.count(255), c.expectedSet) << c.name << "\n" << canvas.picture();
        EXPECT_TRUE(canvas.guardsIntact()) << c.name;
    }

    Canvas canvas(8, 6);
    canvas.surface().setColor(255);
    canvas.surface().fillPolygon(2, std::vector<imaging::DrawPoint>{{0, 0}, {5, 5}}.data(), 0, 0);
    canvas.surface().fillPolygon(4, nullptr, 0, 0);
    canvas.surface().drawPolyline(0, nullptr);
    EXPECT_EQ(canvas.count(255), 0);
}

TEST(DrawSurface, CurrentSurfaceSwitchingAndMaskDrawing) {
    EXPECT_FALSE(imaging::CreateDrawSurface(4, 4, 24, 4, std::vector<uint8_t>(64).data()));
    EXPECT_FALSE(imaging::CreateDrawSurface(4, 4, 8, 3, std::vector<uint8_t>(64).data()));
    EXPECT_FALSE(imaging::CreateDrawSurface(0, 4, 8, 4, std::vector<uint8_t>(64).data()));

    Canvas first(4, 4), second(4, 4);
    imaging::MakeCurrentSurface(nullptr);
    const imaging::DrawPoint dot[1] = {{1, 1}};
    imaging::SetDrawColor(255);
    imaging::DrawPolyline(1, dot);  // no current surface: nothing happens
    EXPECT_EQ(imaging::MakeCurrentSurface(&first.surface()), nullptr);
    imaging::SetDrawColor(255);
    imaging::DrawPolyline(1, dot);
    EXPECT_EQ(imaging::MakeCurrentSurface(&second.surface()), &first.surface());
    EXPECT_EQ(first.count(255), 1);
    EXPECT_EQ(second.count(255), 0);

    // The mask pass draws into the mask and then hands the surface before it back.
    const auto mask = testing_support::MakeImage(5, 3, kGrayImage, 0);
    BeginMaskDrawing(mask.get(), mask->widthStep);
    imaging::SetDrawColor(7);
    const imaging::DrawPoint corner[1] = {{4, 2}};
    imaging::DrawPolyline(1, corner);
    EndMaskDrawing();
    EXPECT_EQ(testing_support::At(mask.get(), 4, 2), 7);
    EXPECT_EQ(imaging::MakeCurrentSurface(nullptr), &second.surface());

    // A stride that would reach past the mask's pixels binds nothing.
    BeginMaskDrawing(mask.get(), mask->widthStep * 4);
    EXPECT_EQ(imaging::MakeCurrentSurface(nullptr), nullptr);
    BeginMaskDrawing(nullptr, 8);
    EXPECT_EQ(imaging::MakeCurrentSurface(nullptr), nullptr);
}
