// High-pass, box blur and the two ditherings against plain reference loops over the table of
// sizes, plus the properties that make each one what it is.
#include "ImagingCases.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace morvalen;

using imaging_cases::Describe;
using imaging_cases::GuardedImage;
using imaging_cases::kSizes;

namespace {

// Used to replicate border pixels: coordinates outside the image are pulled onto its nearest edge.
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

// The centre pixel times 9 minus the sum over its 3x3 neighbourhood, which is 8 times the centre
// minus its 8 neighbours. Neighbours off the image repeat the edge pixel, and the result is
// saturated to 0 .. 255.
uint8_t ReferenceHighPass(const GuardedImage &src, int32_t x, int32_t y) {
    int32_t sum = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            sum += src.at(Clamp(x + dx, 0, src.width() - 1), Clamp(y + dy, 0, src.height() - 1));
    return static_cast<uint8_t>(Clamp(9 * src.at(x, y) - sum, 0, 255));
}

// The size of the box and the position within it of the pixel the result is written to.
struct Box {
    int32_t width, height, anchorX, anchorY;
};

// Reads a packed copy of the source with w * channels bytes per row and no padding. The box for
// (x, y) covers columns x - anchorX .. x - anchorX + width - 1 and the matching rows, clamped at
// the edges, summed for channel c.
uint8_t ReferenceBlur(const std::vector<uint8_t> &pixels, int32_t w, int32_t h, int32_t channels, Box b, int32_t x,
                      int32_t y, int32_t c) {
    int64_t sum = 0;
    for (int32_t j = 0; j < b.height; ++j)
        for (int32_t i = 0; i < b.width; ++i)
            sum += pixels[(static_cast<std::size_t>(Clamp(y - b.anchorY + j, 0, h - 1)) * w +
                           Clamp(x - b.anchorX + i, 0, w - 1)) *
                              channels +
                          c];
    const int64_t area = int64_t{b.width} * b.height;
    // Equal to floor(sum / area + 1/2). For example, sum 7 over area 2 gives 16 / 4 = 4, so 3.5
    // rounds up; sum 5 over area 4 gives 14 / 8 = 1.
    return static_cast<uint8_t>((2 * sum + area) / (2 * area));  // nearest, halves up
}

}  // namespace

TEST(HighPass3x3, MatchesReferenceWithReplicatedBorders) {
    for (const auto size : kSizes) {
        const GuardedImage src(size.width, size.height, 1, 7), dst(size.width, size.height, 1, 8);
        ASSERT_TRUE(imaging::HighPass3x3(src.get(), dst.get())) << Describe(size);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                ASSERT_EQ(dst.at(x, y), ReferenceHighPass(src, x, y)) << Describe(size) << " at " << x << "," << y;
        EXPECT_TRUE(dst.guardsIntact()) << Describe(size);
    }
}

TEST(HighPass3x3, UniformPictureGivesZeroAndASpikeSaturates) {
    const auto flat = testing_support::MakeImage(9, 7, kGrayImage, 173);
    const auto out = testing_support::MakeImage(9, 7, kGrayImage, 99);
    ASSERT_TRUE(imaging::HighPass3x3(flat.get(), out.get()));
    // Every output pixel is 0, so their L1 sum is exactly zero.
    EXPECT_EQ(imaging::NormL1(out.get()), 0.0);

    const auto spike = testing_support::MakeGray({{0, 0, 0}, {0, 20, 0}, {0, 0, 0}});
    const auto spikeOut = testing_support::MakeImage(3, 3, kGrayImage);
    imaging::HighPass3x3(spike.get(), spikeOut.get());
    EXPECT_EQ(testing_support::At(spikeOut.get(), 1, 1), 160);  // 8 x 20
    EXPECT_EQ(testing_support::At(spikeOut.get(), 0, 0), 0);    // -20 saturates
}

TEST(BoxBlur, MatchesReferenceForBoxesAnchorsChannelsAndInPlace) {
    // Centred and off-centre anchors, boxes wider or taller than the smaller images, and an area
    // above 4096 (double-precision division).
    const Box boxes[] = {{1, 1, 0, 0}, {3, 3, 1, 1},     {2, 2, 0, 0}, {4, 3, 3, 0},    {5, 5, 2, 2},
                         {8, 2, 3, 1}, {24, 24, 11, 11}, {1, 9, 0, 8}, {70, 65, 34, 40}};
    for (const auto size : kSizes) {
        for (const int32_t channels : {1, 3}) {
            for (const Box b : boxes) {
                for (const bool inPlace : {false, true}) {
                    const GuardedImage src(size.width, size.height, channels, 9);
                    const GuardedImage other(size.width, size.height, channels, 10);
                    const GuardedImage &dst = inPlace ? src : other;
                    // Taken before the call because in place the blur overwrites src. The
                    // reference reads this snapshot, so it always sees the original pixels.
                    const std::vector<uint8_t> before = src.bytes();
                    const std::string name = Describe(size) + " channels " + std::to_string(channels) + " box " +
                                             std::to_string(b.width) + "x" + std::to_string(b.height) + " anchor " +
                                             std::to_string(b.anchorX) + "," + std::to_string(b.anchorY) +
                                             (inPlace ? " in place" : "");
                    ASSERT_TRUE(imaging::BoxBlur(src.get(), dst.get(), b.width, b.height, b.anchorX, b.anchorY))
                        << name;
                    for (int32_t y = 0; y < size.height; ++y)
                        for (int32_t x = 0; x < size.width; ++x)
                            for (int32_t c = 0; c < channels; ++c)
                                ASSERT_EQ(dst.at(x, y, c),
                                          ReferenceBlur(before, size.width, size.height, channels, b, x, y, c))
                                    << name << " at " << x << "," << y << " channel " << c;
                    EXPECT_TRUE(dst.guardsIntact()) << name;
                }
            }
        }
    }
}

TEST(BoxBlur, ConstantStaysAndAnImpulseSpreadsOverTheAnchoredBox) {
    const auto flat = testing_support::MakeImage(11, 9, kGrayImage, 77);
    // In place, with the centred anchor of a 5x5 box; replicated borders keep even the edges at
    // 77.
    ASSERT_TRUE(imaging::BoxBlur(flat.get(), flat.get(), 5, 5, 2, 2));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(testing_support::At(flat.get(), x, y), 77);

    // 225 over a 3x3 box gives 25 in every pixel whose box, anchored at (0, 2), holds the impulse:
    // the box of pixel (x, y) covers columns x .. x + 2 and rows y - 2 .. y.
    const auto impulse = testing_support::MakeImage(9, 9, kGrayImage, 0);
    // Chosen so 225 / 9 = 25 with no rounding.
    const uint8_t v = 225;
    imaging::PutPixel(impulse.get(), 4, 4, &v);
    ASSERT_TRUE(imaging::BoxBlur(impulse.get(), impulse.get(), 3, 3, 0, 2));
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            // Column 4 lies in x .. x + 2 for x from 2 to 4, and row 4 lies in y - 2 .. y for y
            // from 4 to 6.
            const bool covered = x >= 2 && x <= 4 && y >= 4 && y <= 6;
            EXPECT_EQ(testing_support::At(impulse.get(), x, y), covered ? 25 : 0) << x << "," << y;
        }
    }
}

namespace {

// The 8x8 ordered-dither matrix holding each of 0 .. 63 once, indexed by row y % 8 and column x %
// 8.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// White where p / 255 > (b + 1/2) / 64.
uint8_t ReferenceBayer(int32_t p, int32_t x, int32_t y) {
    // The comparison above, multiplied through by 64 * 255 * 2 to stay in integers. At p = 255 and
    // the largest entry 63 it gives 32640 > 32385, so white everywhere; at p = 0 nothing exceeds
    // the right side, so black everywhere.
    return 128 * p > (2 * kBayer[y % 8][x % 8] + 1) * 255 ? 255 : 0;
}

// Error diffusion over a whole error image, with the same rounding of received error to a level.
std::vector<uint8_t> ReferenceJarvis(const GuardedImage &src) {
    const int32_t w = src.width(), h = src.height();
    // Error is kept in 1/48 of a level because the weights below sum to 48.
    std::vector<int32_t> received(static_cast<std::size_t>(w) * h, 0);  // in 1/48
    std::vector<uint8_t> out;
    // The first row sends error only to the right (7, 5) because pixels to the left are already
    // done; the next two rows spread it across five columns.
    static const int kWeights[3][5] = {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t r = received[static_cast<std::size_t>(y) * w + x];
            // Received error is rounded to the nearest whole level, halves up. For example, r = 72
            // adds 2, r = -24 adds 0, and r = -25 adds -1.
            const int32_t level = src.at(x, y) + static_cast<int32_t>(std::floor((r + 24) / 48.0));
            const int32_t value = level >= 128 ? 255 : 0;
            out.push_back(static_cast<uint8_t>(value));
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = -2; i <= 2; ++i)
                    if (y + j < h && x + i >= 0 && x + i < w)
                        received[static_cast<std::size_t>(y + j) * w + x + i] += kWeights[j][i + 2] * (level - value);
        }
    }
    return out;
}

}  // namespace

TEST(DitherTwoLevel, BothKindsMatchReference) {
    for (const auto size : kSizes) {
        const GuardedImage src(size.width, size.height, 1, 11), dst(size.width, size.height, 1, 12);
        ASSERT_TRUE(imaging::DitherTwoLevel(src.get(), dst.get(), imaging::DitherKind::Bayer)) << Describe(size);
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                ASSERT_EQ(dst.at(x, y), ReferenceBayer(src.at(x, y), x, y))
                    << Describe(size) << " at " << x << "," << y;

        ASSERT_TRUE(imaging::DitherTwoLevel(src.get(), dst.get(), imaging::DitherKind::JarvisJudiceNinke));
        // bytes() compares as a packed row-major vector, the same layout the reference builds.
        EXPECT_EQ(dst.bytes(), ReferenceJarvis(src)) << Describe(size);
        EXPECT_TRUE(dst.guardsIntact()) << Describe(size);
    }
}

TEST(DitherTwoLevel, OnlyBlackAndWhiteAndAFlatGreyKeepsItsLevel) {
    for (const auto kind : {imaging::DitherKind::Bayer, imaging::DitherKind::JarvisJudiceNinke}) {
        // Both extremes are included, along with 128, the threshold of the error-diffusion
        // reference.
        for (const uint8_t grey : {0, 1, 37, 100, 128, 200, 254, 255}) {
            const auto flat = testing_support::MakeImage(128, 128, kGrayImage, grey);
            const auto out = testing_support::MakeImage(128, 128, kGrayImage);
            ASSERT_TRUE(imaging::DitherTwoLevel(flat.get(), out.get(), kind));
            std::set<int> values;
            for (int32_t y = 0; y < 128; ++y)
                for (int32_t x = 0; x < 128; ++x) values.insert(testing_support::At(out.get(), x, y));
            // At most two distinct values, and each of them is 0 or 255.
            EXPECT_TRUE(values.size() <= 2 && values.count(0) + values.count(255) == values.size());
            // Pixels are non-negative, so the L1 norm is their sum and this is the mean output
            // level.
            const double mean = imaging::NormL1(out.get()) / (128.0 * 128.0);
            // Error that would leave the picture at its far edges is lost: a little under a level here.
            EXPECT_NEAR(mean, grey, 1.5) << "kind " << static_cast<int>(kind) << " grey " << int{grey};
        }
    }
}
