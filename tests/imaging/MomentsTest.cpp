// Spatial and central moments up to order 3: values worked out by hand, and a direct summation
// over the table of sizes.
#include "ImagingCases.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace morvalen;

using imaging_cases::Describe;
using imaging_cases::GuardedImage;
using imaging_cases::kSizes;

namespace {

struct Expected {
    int32_t m, n;
    double spatial, central;
};

void ExpectMoments(const WorkImage *grey, const std::vector<Expected> &expected, const char *name) {
    imaging::MomentState state;
    ASSERT_TRUE(imaging::ComputeMoments(grey, state)) << name;
    for (const Expected &e : expected) {
        EXPECT_DOUBLE_EQ(imaging::SpatialMoment(state, e.m, e.n), e.spatial) << name << " M" << e.m << e.n;
        EXPECT_NEAR(imaging::CentralMoment(state, e.m, e.n), e.central, 1e-9) << name << " U" << e.m << e.n;
    }
}

}  // namespace

TEST(Moments, HandComputedPixelBarBlobAndSkew) {
    // One pixel of 9 at (3, 1): every central moment but U00 vanishes.
    auto pixel = testing_support::MakeImage(5, 3, kGrayImage, 0);
    const uint8_t nine = 9;
    imaging::PutPixel(pixel.get(), 3, 1, &nine);
    ExpectMoments(pixel.get(),
                  {{0, 0, 9, 9},
                   {1, 0, 27, 0},
                   {0, 1, 9, 0},
                   {2, 0, 81, 0},
                   {1, 1, 27, 0},
                   {3, 0, 243, 0},
                   {2, 1, 81, 0},
                   {1, 2, 27, 0},
                   {0, 3, 9, 0}},
                  "pixel");

    // A bar of 10 on row 2, columns 1 to 5: centroid (3, 2), spread along x only.
    const auto bar = testing_support::MakeGray(
        {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 10, 10, 10, 10, 10, 0}, {0, 0, 0, 0, 0, 0, 0}});
    ExpectMoments(bar.get(),
                  {{0, 0, 50, 50},
                   {1, 0, 150, 0},
                   {0, 1, 100, 0},
                   {2, 0, 550, 100},
                   {1, 1, 300, 0},
                   {0, 2, 200, 0},
                   {3, 0, 2250, 0},
                   {2, 1, 1100, 0},
                   {1, 2, 600, 0},
                   {0, 3, 400, 0}},
                  "bar");

    // A plus sign centred on (2, 2): the same spread along both axes, no correlation.
    const auto blob = testing_support::MakeGray({{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}});
    ExpectMoments(blob.get(),
                  {{0, 0, 5, 5}, {2, 0, 22, 2}, {0, 2, 22, 2}, {1, 1, 20, 0}, {3, 0, 8 + 1 + 8 + 27 + 8, 0}}, "blob");

    // 1, 1 and 2 at x = 0, 1, 3 of one row: centroid 1.75 and a third moment of
    // -1.75^3 - 0.75^3 + 2 x 1.25^3 = -1.875.
    const auto skew = testing_support::MakeGray({{1, 1, 0, 2}});
    ExpectMoments(skew.get(), {{0, 0, 4, 4}, {1, 0, 7, 0}, {3, 0, 55, -1.875}, {2, 0, 19, 19 - 7 * 1.75}}, "skew");
}

TEST(Moments, MatchDirectSummationOverTheSizes) {
    for (const auto size : kSizes) {
        const GuardedImage image(size.width, size.height, 1, 21);
        double m[4][4] = {};
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                for (int32_t p = 0; p <= 3; ++p)
                    for (int32_t q = 0; p + q <= 3; ++q) m[p][q] += std::pow(x, p) * std::pow(y, q) * image.at(x, y);
        const double cx = m[1][0] / m[0][0], cy = m[0][1] / m[0][0];
        imaging::MomentState state;
        ASSERT_TRUE(imaging::ComputeMoments(image.get(), state)) << Describe(size);
        for (int32_t p = 0; p <= 3; ++p) {
            for (int32_t q = 0; p + q <= 3; ++q) {
                double u = 0;
                for (int32_t y = 0; y < size.height; ++y)
                    for (int32_t x = 0; x < size.width; ++x)
                        u += std::pow(x - cx, p) * std::pow(y - cy, q) * image.at(x, y);
                EXPECT_DOUBLE_EQ(imaging::SpatialMoment(state, p, q), m[p][q]) << Describe(size) << " M" << p << q;
                EXPECT_NEAR(imaging::CentralMoment(state, p, q), u, 1e-9 * std::max(1.0, std::abs(m[p][q])))
                    << Describe(size) << " U" << p << q;
            }
        }
    }
}

TEST(Moments, ABlackImageHasOnlyZeroMoments) {
    const auto black = testing_support::MakeImage(4, 4, kGrayImage, 0);
    imaging::MomentState state;
    ASSERT_TRUE(imaging::ComputeMoments(black.get(), state));
    for (int32_t p = 0; p <= 3; ++p)
        for (int32_t q = 0; p + q <= 3; ++q) EXPECT_EQ(imaging::CentralMoment(state, p, q), 0.0);
}

TEST(Moments, RowsAtAndBeyondTheWidestExactSumStayAccurate) {
    for (const int32_t width : {2048, 2049, 16384, 16385}) {
        const auto white = testing_support::MakeImage(width, 2, kGrayImage, 255);
        imaging::MomentState state;
        ASSERT_TRUE(imaging::ComputeMoments(white.get(), state));
        // Sums of powers: x over 0..w-1 gives w(w-1)/2, x^2 gives (w-1)w(2w-1)/6, x^3 gives (w(w-1)/2)^2.
        const double w = width, s1 = w * (w - 1) / 2, s2 = (w - 1) * w * (2 * w - 1) / 6, s3 = s1 * s1;
        const auto expectClose = [&](int32_t m, int32_t n, double expected) {
            EXPECT_NEAR(imaging::SpatialMoment(state, m, n), expected, 1e-12 * expected) << width << " M" << m << n;
        };
        expectClose(1, 0, 2 * 255 * s1);
        expectClose(2, 0, 2 * 255 * s2);
        expectClose(3, 0, 2 * 255 * s3);
        expectClose(1, 2, 255 * s1);
        EXPECT_NEAR(imaging::CentralMoment(state, 0, 2), 255 * w * 0.5, 1e-6) << width;
    }
}

// A picture mirrored across the line y = x + c spreads equally along both axes, yet its centroid
// lies off the diagonal, so U(2,0) and U(0,2) are reached through different numbers: they must
// still come out equal to the last bit, and U(1,1) exact too.
TEST(Moments, EqualSecondOrderCentralMomentsComeOutEqual) {
    std::mt19937 random(5);
    for (int32_t c = 1; c <= 4; ++c) {
        for (int32_t trial = 0; trial < 50; ++trial) {
            auto image = testing_support::MakeImage(14, 14, kGrayImage, 0);
            for (int32_t k = 0; k < 6; ++k) {
                const int32_t x = static_cast<int32_t>(random() % 14), y = static_cast<int32_t>(random() % 14);
                const int32_t mirrorX = y - c, mirrorY = x + c;
                if (mirrorX < 0 || mirrorX >= 14 || mirrorY < 0 || mirrorY >= 14) continue;
                const uint8_t v = static_cast<uint8_t>(1 + random() % 255);
                imaging::PutPixel(image.get(), x, y, &v);
                imaging::PutPixel(image.get(), mirrorX, mirrorY, &v);
            }
            imaging::MomentState state;
            ASSERT_TRUE(imaging::ComputeMoments(image.get(), state));
            ASSERT_EQ(imaging::CentralMoment(state, 2, 0), imaging::CentralMoment(state, 0, 2))
                << "mirror line y = x + " << c << ", trial " << trial;
        }
    }
    // Four pixels mirrored across y = x + 2: M00 = 356, M10 = 532, M01 = 1244, M11 = 1772, and
    // 356 U(2,0) = 356 x 1240 - 532^2 = 158416 = 356 x 4792 - 1244^2 = 356 U(0,2).
    const auto four = testing_support::MakeGray(
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 60, 0, 0}, {60, 0, 0, 118}, {0, 0, 0, 0}, {0, 118, 0, 0}});
    imaging::MomentState state;
    ASSERT_TRUE(imaging::ComputeMoments(four.get(), state));
    EXPECT_EQ(imaging::CentralMoment(state, 2, 0), 158416.0 / 356);
    EXPECT_EQ(imaging::CentralMoment(state, 0, 2), 158416.0 / 356);
    EXPECT_EQ(imaging::CentralMoment(state, 1, 1), (356.0 * 1772 - 532.0 * 1244) / 356);
}

// The same bits on every processor. The third-order central moments are reached through products
// of doubles, which a fused multiply-add rounds differently (as would x87 registers); recorded on
// x86-64 for a 3x3 picture whose centroid is no short binary fraction, and for a row wider than
// the exact sums go, which is summed in double precision throughout.
TEST(Moments, ComeOutToTheSameBitsOnEveryProcessor) {
    const auto small = testing_support::MakeGray({{9, 0, 4}, {0, 7, 0}, {2, 0, 200}});
    imaging::MomentState state;
    ASSERT_TRUE(imaging::ComputeMoments(small.get(), state));
    EXPECT_EQ(imaging::CentralMoment(state, 3, 0), -0x1.3003530c3ceap+6);
    EXPECT_EQ(imaging::CentralMoment(state, 2, 1), -0x1.ea7cca34fb94p+5);
    EXPECT_EQ(imaging::CentralMoment(state, 1, 2), -0x1.de5326d54d58p+5);
    EXPECT_EQ(imaging::CentralMoment(state, 0, 3), -0x1.5897181f6a68p+6);

    auto wide = testing_support::MakeImage(16390, 1, kGrayImage);
    for (int32_t x = 0; x < 16390; ++x) wide->imageData[x] = static_cast<uint8_t>(x * 7);
    ASSERT_TRUE(imaging::ComputeMoments(wide.get(), state));
    EXPECT_EQ(imaging::CentralMoment(state, 2, 0), 0x1.540cd5f302406p+45);
    EXPECT_EQ(imaging::CentralMoment(state, 3, 0), -0x1.81137d4p+34);
}
