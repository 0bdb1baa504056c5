// What a host computes from a picture: the contour map against a slow, obviously correct
// reference over a table of sizes and layouts, the dominant colour, and the grey values.
#include "morvalen/Effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace effect = morvalen::effect;

namespace {

struct Picture {
    int32_t width, height, channels;
    std::vector<uint8_t> pixels;  // rows top-down, no padding
    uint8_t *At(int32_t x, int32_t y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
    effect::ConstPictureView View() const { return {pixels.data(), width, height, width * channels, channels}; }
};

// Low-contrast noise: most magnitudes stay below the clamp, so rounding is exercised too.
Picture Noise(int32_t width, int32_t height, int32_t channels) {
    Picture p{width, height, channels, std::vector<uint8_t>(static_cast<std::size_t>(width) * height * channels)};
    uint32_t state = 7;
    for (uint8_t &byte : p.pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(100 + (state >> 27));
    }
    return p;
}

// The Sobel magnitude the obvious way: every neighbour clamped into the picture, red first.
int SlowSobel(Picture &p, int x, int y) {
    const auto gray = [&](int px, int py) {
        const uint8_t *c = p.At(std::clamp(px, 0, p.width - 1), std::clamp(py, 0, p.height - 1));
        return static_cast<int>(effect::GrayOf(c[0], c[1], c[2]));
    };
    const int gx = gray(x + 1, y - 1) + 2 * gray(x + 1, y) + gray(x + 1, y + 1) - gray(x - 1, y - 1) -
                   2 * gray(x - 1, y) - gray(x - 1, y + 1);
    const int gy = gray(x - 1, y + 1) + 2 * gray(x, y + 1) + gray(x + 1, y + 1) - gray(x - 1, y - 1) -
                   2 * gray(x, y - 1) - gray(x + 1, y - 1);
    return std::min(255, static_cast<int>(std::lround(std::sqrt(static_cast<double>(gx * gx + gy * gy)))));
}

TEST(ContourMap, MatchesTheSlowReferenceOnEverySizeAndLayout) {
    for (const auto &[width, height] : {std::pair{1, 1}, {2, 3}, {5, 4}, {17, 9}})
        for (const int32_t channels : {3, 4})
            for (const effect::ChannelOrder order : {effect::ChannelOrder::Rgb, effect::ChannelOrder::Bgr}) {
                Picture p = Noise(width, height, channels);
                // The same picture with blue first, for the Bgr order.
                Picture stored = p;
                if (order == effect::ChannelOrder::Bgr)
                    for (int32_t i = 0; i < width * height; ++i)
                        std::swap(stored.pixels[i * channels], stored.pixels[i * channels + 2]);
                // Edges written bottom-up, with guard bytes after every row.
                const int32_t stride = width + 3;
                std::vector<uint8_t> edges(static_cast<std::size_t>(stride) * height, 0xEE);
                const effect::PictureView out{edges.data() + (height - 1) * stride, width, height, -stride, 1};
                ASSERT_TRUE(effect::ContourMap(stored.View(), out, order));
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < stride; ++x)
                        ASSERT_EQ(edges[(height - 1 - y) * stride + x], x < width ? SlowSobel(p, x, y) : 0xEE)
                            << width << "x" << height << " at " << x << "," << y;
            }
}

TEST(ContourMap, FlatPicturesHaveNoEdgesAStepIsClampedAndMismatchesAreRefused) {
    Picture step{6, 2, 3, std::vector<uint8_t>(36)};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 6; ++x) std::fill_n(step.At(x, y), 3, x < 3 ? 0 : 255);
    std::vector<uint8_t> edges(12);
    ASSERT_TRUE(effect::ContourMap(step.View(), {edges.data(), 6, 2, 6, 1}));
    EXPECT_EQ(edges, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0}));
    std::fill_n(step.pixels.begin(), 36, 90);
    ASSERT_TRUE(effect::ContourMap(step.View(), {edges.data(), 6, 2, 6, 1}));
    EXPECT_EQ(edges, std::vector<uint8_t>(12, 0));
    EXPECT_FALSE(effect::ContourMap(step.View(), {edges.data(), 6, 1, 6, 1})) << "another size";
    EXPECT_FALSE(effect::ContourMap(step.View(), {edges.data(), 6, 2, 6, 3})) << "not one channel";
}

TEST(DominantColor, TheMeanOfTheFullestBinAsTheModulesColourWord) {
    // 60 % of the pixels vary a little around one colour: their bin wins and its mean comes back.
    Picture p{10, 10, 3, std::vector<uint8_t>(300)};
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            uint8_t *c = p.At(x, y);
            if (y < 6) {
                c[0] = x % 3 == 0 ? 0x21 : 0x20, c[1] = 0x80, c[2] = static_cast<uint8_t>(0xC1 + (y % 2) * 2);
            } else {
                c[0] = static_cast<uint8_t>((x * 37 + y * 11) % 256), c[1] = static_cast<uint8_t>(x * 91 % 256);
                c[2] = static_cast<uint8_t>(y * 53 % 256);
            }
        }
    // Red: the rounded mean of 24 x 0x21 and 36 x 0x20; blue in the high byte.
    EXPECT_EQ(effect::DominantColor(p.View()), 0xC28020u);
    EXPECT_EQ(effect::ColorText(0xC28020u), "#2080c2");

    const uint8_t half[] = {250, 250, 250, 5, 5, 5};
    EXPECT_EQ(effect::DominantColor({half, 2, 1, 6, 3}), 0x050505u) << "a tie goes to the lower bin";
    EXPECT_EQ(effect::DominantColor({}), 0u);
}

TEST(GrayPicture, WeighsRedGreenAndBlueInEitherOrderAndCopiesGrey) {
    const uint8_t rgba[] = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 200, 100, 50, 9};
    uint8_t gray[4] = {};
    ASSERT_TRUE(effect::GrayPicture({rgba, 4, 1, 16, 4}, {gray, 4, 1, 4, 1}));
    EXPECT_EQ(std::vector<uint8_t>(gray, gray + 4), (std::vector<uint8_t>{77, 149, 29, 124}));
    ASSERT_TRUE(effect::GrayPicture({rgba, 4, 1, 16, 4}, {gray, 4, 1, 4, 1}, effect::ChannelOrder::Bgr));
    EXPECT_EQ(gray[0], 29);
    const uint8_t grey[] = {3, 200};
    ASSERT_TRUE(effect::GrayPicture({grey, 2, 1, 2, 1}, {gray, 2, 1, 2, 1}));
    EXPECT_EQ(std::vector<uint8_t>(gray, gray + 2), (std::vector<uint8_t>{3, 200}));
    EXPECT_FALSE(effect::GrayPicture({rgba, 4, 1, 16, 2}, {gray, 4, 1, 4, 1})) << "two channels";
}

}  // namespace
