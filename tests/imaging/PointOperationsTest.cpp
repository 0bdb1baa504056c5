// Grey conversion, exclusive-or, threshold and L1 norm against plain reference loops over the
// table of sizes, plus the values that pin each definition down.
#include "ImageView.h"
#include "ImagingCases.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace morvalen;

using imaging_cases::Describe;
using imaging_cases::GuardedImage;
using imaging_cases::kSizes;

// Each pixel is checked against floating-point luma with channel 0 weighted 0.114 and channel 2
// weighted 0.299, so channel 0 is taken as blue and channel 2 as red.
TEST(ColorToGray, MatchesBt601LumaOverTheSizes) {
    for (const auto size : kSizes) {
        const GuardedImage color(size.width, size.height, 3, 1);
        const GuardedImage gray(size.width, size.height, 1, 2);
        ASSERT_TRUE(imaging::ColorToGray(color.get(), gray.get())) << Describe(size);
        for (int32_t y = 0; y < size.height; ++y) {
            for (int32_t x = 0; x < size.width; ++x) {
                const double luma = 0.114 * color.at(x, y, 0) + 0.587 * color.at(x, y, 1) + 0.299 * color.at(x, y, 2);
                // Fixed-point weights: within one level of the exact luma.
                EXPECT_NEAR(gray.at(x, y), luma, 1.0) << Describe(size) << " at " << x << "," << y;
            }
        }
        // The conversion must leave the guard bytes around the grey image untouched, so no row may
        // be written past its last pixel.
        EXPECT_TRUE(gray.guardsIntact()) << Describe(size);
    }
}

// The three weights sum to 0.114 + 0.587 + 0.299 = 1.000, so a pixel with equal channels must come
// out as exactly that value, not merely within one level.
TEST(ColorToGray, EqualChannelsKeepTheirValueAndChannelOrderIsBlueGreenRed) {
    const auto color = testing_support::MakeImage(256, 1, kColorImage);
    for (int32_t v = 0; v < 256; ++v) {
        const uint8_t bgr[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
        imaging::PutPixel(color.get(), v, 0, bgr);
    }
    const auto gray = testing_support::MakeImage(256, 1, kGrayImage);
    ASSERT_TRUE(imaging::ColorToGray(color.get(), gray.get()));
    for (int32_t v = 0; v < 256; ++v) EXPECT_EQ(testing_support::At(gray.get(), v, 0), v);

    // If the channel order were swapped, pixel 0 would give 76 and pixel 1 would give 29. That is
    // why one pure blue and one pure red pixel pin the order down.
    const uint8_t pureBlue[3] = {255, 0, 0}, pureRed[3] = {0, 0, 255};
    imaging::PutPixel(color.get(), 0, 0, pureBlue);
    imaging::PutPixel(color.get(), 1, 0, pureRed);
    imaging::ColorToGray(color.get(), gray.get());
    EXPECT_EQ(testing_support::At(gray.get(), 0, 0), 29);  // 0.114 x 255
    EXPECT_EQ(testing_support::At(gray.get(), 1, 0), 76);  // 0.299 x 255
}

TEST(PointOperations, XorAndThresholdMatchReferenceInPlaceAndApart) {
    // -5 and 256 lie outside the byte range. At -5 no byte is below the level, so every output is
    // 255; at 256 every byte is below it, so every output is 0. Level 0 also gives all 255.
    const int32_t levels[] = {-5, 0, 1, 128, 255, 256};
    for (const auto size : kSizes) {
        for (const int32_t channels : {1, 3}) {
            const GuardedImage src(size.width, size.height, channels, 3);
            const std::vector<uint8_t> before = src.bytes();
            const std::string name = Describe(size) + " channels " + std::to_string(channels);

            // out is reused for the XOR result and then for every threshold level, so the guard
            // check at the end covers all of these writes.
            const GuardedImage out(size.width, size.height, channels, 4);
            ASSERT_TRUE(imaging::XorConstant(src.get(), out.get(), 0x5A)) << name;
            const std::vector<uint8_t> xored = out.bytes();
            for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(xored[i], before[i] ^ 0x5A) << name;

            for (const int32_t level : levels) {
                ASSERT_TRUE(imaging::Threshold(src.get(), out.get(), level)) << name;
                const std::vector<uint8_t> two = out.bytes();
                for (std::size_t i = 0; i < before.size(); ++i)
                    ASSERT_EQ(two[i], before[i] < level ? 0 : 255) << name << " level " << level;
            }

            // inPlace is built with the same last argument as src, and the in-place check relies
            // on its bytes equalling before.
            const GuardedImage inPlace(size.width, size.height, channels, 3);
            // XOR with 255 turns b into 255 - b, and thresholding at 128 then maps it. For
            // example, b = 127 becomes 128 and then 255, while b = 128 becomes 127 and then 0.
            ASSERT_TRUE(imaging::XorConstant(inPlace.get(), inPlace.get(), 255)) << name;
            ASSERT_TRUE(imaging::Threshold(inPlace.get(), inPlace.get(), 128)) << name;
            const std::vector<uint8_t> after = inPlace.bytes();
            for (std::size_t i = 0; i < before.size(); ++i)
                ASSERT_EQ(after[i], (255 - before[i]) < 128 ? 0 : 255) << name;
            EXPECT_TRUE(out.guardsIntact() && inPlace.guardsIntact()) << name;
        }
    }
}

TEST(NormL1, IsTheSumOfAllPixelBytes) {
    for (const auto size : kSizes) {
        for (const int32_t channels : {1, 3}) {
            const GuardedImage image(size.width, size.height, channels, 5);
            double sum = 0;
            for (const uint8_t v : image.bytes()) sum += v;
            EXPECT_EQ(imaging::NormL1(image.get()), sum) << Describe(size);  // guard bytes not counted
        }
    }
    // 255 x 4200 x 4100 = 4,391,100,000, which exceeds 2^32 - 1 = 4,294,967,295, so the sum must
    // not be kept in 32 bits.
    const auto white = testing_support::MakeImage(4200, 4100, kGrayImage, 255);  // a sum beyond 32 bits
    EXPECT_EQ(imaging::NormL1(white.get()), 255.0 * 4200 * 4100);
}

TEST(ColorToGray, EveryInstructionSetVersionGivesTheSameBytes) {
    using Row = void (*)(const uint8_t *, uint8_t *, int32_t);
    std::vector<std::pair<const char *, Row>> versions;
#ifdef MORVALEN_GRAY_SSSE3
    // A version is listed only if the running processor reports the instruction set, so calling it
    // cannot hit an unsupported instruction. The plain version is always the reference.
    if (__builtin_cpu_supports("ssse3")) versions.emplace_back("ssse3", imaging::detail::GrayRowSsse3);
    if (__builtin_cpu_supports("avx2")) versions.emplace_back("avx2", imaging::detail::GrayRowAvx2);
#endif
    const GuardedImage color(200, 1, 3, 31);
    // The widths run through every value from 0 to 69 to cover each tail length, then 70, 113, 156
    // and 199.
    for (int32_t width = 0; width <= 200; width += width < 70 ? 1 : 43) {
        // Both buffers get one extra byte pre-filled with 0xEE. A version that writes past width
        // then differs from the plain one in that byte.
        std::vector<uint8_t> expected(static_cast<std::size_t>(width) + 1, 0xEE), got = expected;
        imaging::detail::GrayRowPlain(color.row(0), expected.data(), width);
        for (const auto &[name, row] : versions) {
            std::fill(got.begin(), got.end(), 0xEE);
            row(color.row(0), got.data(), width);
            EXPECT_EQ(got, expected) << name << " width " << width;  // the byte after the row included
        }
    }
}
