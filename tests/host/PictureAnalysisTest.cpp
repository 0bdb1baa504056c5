// The contour map and the dominant colour the host computes for a module.
#include "HostFixtures.h"
#include "PictureAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using host_testing::MakePicture;
using host_testing::NoisePicture;

namespace {

// Sobel magnitude the obvious way: every neighbour clamped into the picture, rows top-down.
int SlowSobel(const QImage &picture, int x, int y) {
    // Neighbours outside the picture repeat the nearest edge pixel, so a 1x1 picture gives zero
    // everywhere.
    const auto gray = [&](int px, int py) {
        const QColor c =
            picture.pixelColor(std::clamp(px, 0, picture.width() - 1), std::clamp(py, 0, picture.height() - 1));
        // Channels reach GrayOf in blue, green, red order.
        return static_cast<int>(host::GrayOf(static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()),
                                             static_cast<uint8_t>(c.red())));
    };
    // The horizontal gradient is the right column minus the left, weighted 1, 2, 1; gy below is
    // the bottom row minus the top row.
    const int gx = gray(x + 1, y - 1) + 2 * gray(x + 1, y) + gray(x + 1, y + 1) - gray(x - 1, y - 1) -
                   2 * gray(x - 1, y) - gray(x - 1, y + 1);
    const int gy = gray(x - 1, y + 1) + 2 * gray(x, y + 1) + gray(x + 1, y + 1) - gray(x - 1, y - 1) -
                   2 * gray(x, y - 1) - gray(x + 1, y - 1);
    // The magnitude is rounded to the nearest integer and capped at 255 to fit a byte.
    return std::min(255, static_cast<int>(std::lround(std::sqrt(static_cast<double>(gx * gx + gy * gy)))));
}

TEST(SobelEdgeMap, MatchesTheSlowReferenceOnEverySize) {
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(5, 4), QSize(17, 9)}) {
        // Low-contrast noise keeps most magnitudes below the clamp, so rounding is exercised too.
        QImage picture = NoisePicture(size.width(), size.height(), 7);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Each channel lands in 100..131, since 0/8+100 is 100 and 255/8+100 is 131.
                picture.setPixelColor(x, y, QColor(c.red() / 8 + 100, c.green() / 8 + 100, c.blue() / 8 + 100));
            }
        const auto color = host::MakeColorImage(picture);
        const auto edges = host::SobelEdgeMap(*color);
        ASSERT_EQ(edges->Header()->channels, 1);
        // Storage rows run bottom-up, so picture row y is storage row height-1-y; in the 17x9 case
        // row 0 is read from storage row 8.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(edges->StorageRow(size.height() - 1 - y)[x], SlowSobel(picture, x, y))
                    << size.width() << "x" << size.height() << " at " << x << "," << y;
    }
}

TEST(SobelEdgeMap, FlatPictureHasNoEdgesAndAStepIsClamped) {
    const auto flat =
        host::SobelEdgeMap(*host::MakeColorImage(MakePicture(6, 5, [](int, int) { return QColor(90, 140, 30); })));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(flat->StorageRow(y)[x], 0);

    // Both rows are equal, so only gx counts: at x=2 and x=3 it is four times the white-black gray
    // gap and is capped, while x=0 and x=5 see one colour on both sides after clamping.
    const auto step = host::SobelEdgeMap(
        *host::MakeColorImage(MakePicture(6, 2, [](int x, int) { return x < 3 ? Qt::black : Qt::white; })));
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(step->StorageRow(y)[0], 0);
        EXPECT_EQ(step->StorageRow(y)[2], 255);
        EXPECT_EQ(step->StorageRow(y)[3], 255);
        EXPECT_EQ(step->StorageRow(y)[5], 0);
    }
}

uint32_t Dominant(const QImage &picture) {
    // Pixels go in as three bytes in blue, green, red order; bytesPerLine is passed because Qt
    // pads each row to four bytes, 32 rather than 30 for width 10.
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    return host::DominantColor({bgr.constBits(), bgr.bytesPerLine(), bgr.width(), bgr.height()});
}

TEST(DominantColor, MostFrequentQuantisedColourAsToolkitColour) {
    // 60 % of the pixels vary a little around one colour: their bin wins and its mean comes back.
    const QImage picture = MakePicture(10, 10, [](int x, int y) {
        // Blue is 0xC1 on rows 0, 2 and 4 and 0xC3 on rows 1, 3 and 5, so its mean is exactly
        // 0xC2.
        if (y < 6) return QColor(x % 3 == 0 ? 0x21 : 0x20, 0x80, 0xC1 + (y % 2) * 2);
        return QColor((x * 37 + y * 11) % 256, (x * 91) % 256, (y * 53) % 256);
    });
    const uint32_t color = Dominant(picture);
    // The mean is 0x20 plus 24/60, which rounds down to 0x20.
    EXPECT_EQ(color & 0xFF, 0x20u) << "red: the rounded mean of 24 x 0x21 and 36 x 0x20";
    EXPECT_EQ(color >> 8 & 0xFF, 0x80u);
    EXPECT_EQ(color >> 16 & 0xFF, 0xC2u) << "blue in the high byte";
    EXPECT_EQ(color >> 24, 0u);
}

TEST(DominantColor, TieGoesToTheLowerBinAndEmptyIsBlack) {
    const QImage half = MakePicture(2, 1, [](int x, int) { return x == 0 ? QColor(250, 250, 250) : QColor(5, 5, 5); });
    // Each pixel is alone in its bin, so the counts tie and the dark pixel's bin wins.
    EXPECT_EQ(Dominant(half), 0x050505u);
    // A default view with no bits and zero size yields 0, black.
    EXPECT_EQ(host::DominantColor({}), 0u);
}

}  // namespace
