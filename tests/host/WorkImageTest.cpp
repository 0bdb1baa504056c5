// Working images as the host lends them: header fields, row padding, bottom-up rows and the
// conversions to and from pictures.
#include "HostFixtures.h"
#include "HostWorkImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

using host::HostWorkImage;
using host_testing::MakePicture;

namespace {

// One row of the geometry table. The size and kind, plus the stride the header must report: the
// row's byte width rounded up to a multiple of 4. Five colour pixels take 15 bytes, padded to 16;
// five grey pixels take 5, padded to 8.
struct Geometry {
    int width, height;
    HostWorkImage::Kind kind;
    int stride;
};

class WorkImageGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(WorkImageGeometry, HeaderIsFullyFilledAndRowsRunBottomUp) {
    const Geometry g = GetParam();
    HostWorkImage image(g.width, g.height, g.kind);
    const WorkImage *h = image.Header();
    const bool color = g.kind == HostWorkImage::Kind::Color;
    EXPECT_EQ(h->headerSize, static_cast<int32_t>(sizeof(WorkImage)));
    EXPECT_EQ(h->channels, color ? 3 : 1);
    EXPECT_EQ(h->depth, 8);
    EXPECT_EQ(std::strncmp(h->colorModel, color ? "RGB" : "GRAY", 4), 0);
    EXPECT_EQ(std::strncmp(h->channelSeq, color ? "BGR" : "GRAY", 4), 0);
    // Origin 1 marks bottom-up storage, which the ScanLine checks below confirm: the bitmap's row
    // 0 is the last row in memory.
    EXPECT_EQ(h->origin, 1);
    EXPECT_EQ(h->align, 4);
    EXPECT_EQ(h->dataOrder, 0);
    EXPECT_EQ(h->width, g.width);
    EXPECT_EQ(h->height, g.height);
    EXPECT_EQ(h->widthStep, g.stride);
    EXPECT_EQ(h->imageSize, g.stride * g.height);
    EXPECT_EQ(h->roi, nullptr);
    EXPECT_EQ(h->imageData, h->imageDataOrigin);
    EXPECT_EQ(image.Answer()->image, h);
    EXPECT_EQ(image.Answer()->bitmap, static_cast<HostBitmap *>(&image));

    HostBitmap &bitmap = image;
    EXPECT_EQ(bitmap.GetWidth(), g.width);
    EXPECT_EQ(bitmap.GetHeight(), g.height);
    EXPECT_EQ(bitmap.ScanLine(g.height - 1), h->imageData) << "the bottom row lies lowest";
    // The top row starts (height - 1) strides past imageData. For the 5x3 colour case that is 2 *
    // 16 = 32 bytes in.
    EXPECT_EQ(bitmap.ScanLine(0), h->imageData + (g.height - 1) * g.stride);
    // Row numbers outside 0 .. height - 1 give null on either side rather than a pointer past the
    // buffer.
    EXPECT_EQ(bitmap.ScanLine(g.height), nullptr);
    EXPECT_EQ(bitmap.ScanLine(-1), nullptr);
    // The loop runs over all of imageSize, so the padding bytes at the end of each row must be
    // zero too.
    for (int i = 0; i < h->imageSize; ++i) ASSERT_EQ(h->imageData[i], 0) << "new images are zero-filled";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WorkImageGeometry,
    ::testing::Values(Geometry{1, 1, HostWorkImage::Kind::Color, 4}, Geometry{1, 1, HostWorkImage::Kind::Gray, 4},
                      Geometry{5, 3, HostWorkImage::Kind::Color, 16}, Geometry{5, 3, HostWorkImage::Kind::Gray, 8},
                      Geometry{4, 2, HostWorkImage::Kind::Color, 12}, Geometry{4, 2, HostWorkImage::Kind::Gray, 4}),
    [](const ::testing::TestParamInfo<Geometry> &info) {
        // Names such as "5x3Color"; each size and kind pair appears once in the table, which keeps
        // the generated names distinct.
        const Geometry &g = info.param;
        return std::to_string(g.width) + "x" + std::to_string(g.height) +
               (g.kind == HostWorkImage::Kind::Color ? "Color" : "Gray");
    });

TEST(WorkImage, ColorImageHoldsThePictureBottomUpInBlueGreenRed) {
    // An odd width exposes the row padding; distinct pixels expose any mix-up of rows or channels.
    const QImage picture = MakePicture(5, 3, [](int x, int y) { return QColor(10 * x + 1, 50 + y, 200 - x - y); });
    const auto image = host::MakeColorImage(picture);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Picture row y sits in storage row height - 1 - y, and each pixel takes 3 bytes, blue
            // first.
            const uint8_t *pixel = image->StorageRow(2 - y) + 3 * x;
            const QColor c = picture.pixelColor(x, y);
            ASSERT_EQ(pixel[0], c.blue()) << x << "," << y;
            ASSERT_EQ(pixel[1], c.green()) << x << "," << y;
            ASSERT_EQ(pixel[2], c.red()) << x << "," << y;
        }
    const QImage back = host::ToPicture(*image);
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
    // The memcmp spans imageSize bytes from storage row 0, so the round trip must reproduce the
    // padding as well as every pixel.
    const auto again = host::MakeColorImage(back);  // the BGR888 path
    EXPECT_EQ(std::memcmp(again->StorageRow(0), image->StorageRow(0), static_cast<size_t>(image->Header()->imageSize)),
              0);
}

TEST(WorkImage, GrayImageHoldsThePictureBottomUp) {
    const QImage picture =
        MakePicture(3, 2, [](int x, int y) { return QColor(x * 40 + y * 120, x * 40 + y * 120, x * 40 + y * 120); });
    const auto image = host::MakeGrayImage(picture);
    // Three grey bytes are padded to a 4-byte row.
    EXPECT_EQ(image->Stride(), 4);
    // Picture row 1 holds 120 + 40x and is the bottom row, so it is storage row 0.
    const uint8_t bottom[3] = {120, 160, 200};
    const uint8_t top[3] = {0, 40, 80};
    EXPECT_EQ(std::memcmp(image->StorageRow(0), bottom, 3), 0);
    EXPECT_EQ(std::memcmp(image->StorageRow(1), top, 3), 0);
    EXPECT_EQ(host::ToGrayPicture(*image), picture.convertToFormat(QImage::Format_Grayscale8));
}

TEST(WorkImage, RefusesSizesTheHeaderCannotDescribe) {
    // A 50000 x 50000 colour image would need 7.5 billion bytes, and a zero width is refused as
    // well.
    EXPECT_FALSE(HostWorkImage::Fits(50000, 50000, HostWorkImage::Kind::Color));
    EXPECT_FALSE(HostWorkImage::Fits(0, 10, HostWorkImage::Kind::Gray));
    EXPECT_TRUE(HostWorkImage::Fits(4000, 3000, HostWorkImage::Kind::Color));
    // The constructor reports the same refusal by throwing rather than returning a flag.
    EXPECT_THROW(HostWorkImage(50000, 50000, HostWorkImage::Kind::Color), std::length_error);
}

}  // namespace
