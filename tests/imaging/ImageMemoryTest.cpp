// Headers, strides, release, copy through regions of interest, pixel access, rounding.
#include "TestPictures.h"
#include "morvalen/IplImageUnit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvalen;

using testing_support::At;
using testing_support::MakeGray;
using testing_support::MakeImage;

// Each row is padded up to a multiple of four bytes. For example, width 5 gives 5 grey bytes
// padded to 8, and 15 colour bytes padded to 16. Width 4 in colour needs 12 bytes, which already
// fits, so nothing is added. A header alone has origin 1 and no pixels yet.
TEST(WorkImage, RowStridesArePaddedToFourBytes) {
    struct Case {
        int32_t width, grayStride, colorStride;
    };
    for (const Case c : {Case{5, 8, 16}, Case{4, 4, 12}, Case{1, 4, 4}, Case{3, 4, 12}}) {
        const auto gray = CreateImageHeader(c.width, 2, kGrayImage);
        const auto color = CreateImageHeader(c.width, 2, kColorImage);
        ASSERT_TRUE(gray && color);
        EXPECT_EQ(gray->widthStep, c.grayStride) << "width " << c.width;
        EXPECT_EQ(color->widthStep, c.colorStride) << "width " << c.width;
        EXPECT_EQ(gray->origin, 1);
        EXPECT_EQ(gray->imageData, nullptr);
    }
    // A float image takes four bytes per pixel, so three pixels fill exactly 12 bytes with no
    // padding.
    const auto floats = CreateImageHeader(3, 2, kFloatImage);
    ASSERT_TRUE(floats);
    EXPECT_EQ(floats->widthStep, 12);
    EXPECT_EQ(floats->depth, 32);
}

TEST(WorkImage, DegenerateHeadersAreRefused) {
    EXPECT_FALSE(CreateImageHeader(0, 5, kGrayImage));
    EXPECT_FALSE(CreateImageHeader(5, -1, kGrayImage));
    EXPECT_FALSE(CreateImageHeader(5, 5, 7));
    EXPECT_FALSE(CreateImageHeader(100000, 100000, kColorImage));  // beyond 2 GiB
    EXPECT_FALSE(imaging::AllocateImage(nullptr, true, 0));
}

// 0.49999997f is the float just below one half. Adding 0.5 to it in float arithmetic lands on a
// tie and rounds to 1.0, so this case shows the result is not built that way.
TEST(WorkImage, RoundToIntTiesToEven) {
    const std::vector<std::pair<float, int32_t>> cases = {{0.5f, 0},  {1.5f, 2},   {2.5f, 2},        {3.5f, 4},
                                                          {-0.5f, 0}, {-1.5f, -2}, {0.49999997f, 0}, {2.6f, 3}};
    for (const auto &[value, expected] : cases) EXPECT_EQ(RoundToInt(value), expected) << value;
}

TEST(WorkImage, ReleasingAHeaderAloneLeavesForeignPixelsUntouched) {
    std::vector<uint8_t> hostPixels(8 * 3, 77);
    {
        // The header points at the vector's pixels. Releasing only the header must neither free
        // nor write the vector, which the check after both blocks confirms.
        imaging::OwnedImage header = CreateImageHeader(5, 3, kGrayImage);
        header->imageData = header->imageDataOrigin = hostPixels.data();
        imaging::DeallocateImage(header.release(), imaging::ReleaseParts::HeaderOnly);
    }
    {
        imaging::OwnedImage header = CreateImageHeader(5, 3, kGrayImage);
        header->imageData = header->imageDataOrigin = hostPixels.data();
    }  // the owning pointer releases the header the same way
    for (uint8_t v : hostPixels) EXPECT_EQ(v, 77);
}

// Each part goes or stays as asked, for pixels the library allocated and for someone else's. The
// test touches what must stay and leaves what must go, so under the address sanitizer a part freed
// too early shows as a use after free or double free, and a part never freed as a leak.
TEST(WorkImage, DeallocateReleasesTheAskedPartsOnly) {
    using imaging::ReleaseParts;
    struct Case {
        const char *name;
        ReleaseParts parts;
        bool libraryPixels;
    };
    const Case cases[] = {
        {"header only, library pixels handed over", ReleaseParts::HeaderOnly, true},
        {"pixels only, library pixels", ReleaseParts::Pixels, true},
        {"everything, library pixels", ReleaseParts::Everything, true},
        {"header only, foreign pixels", ReleaseParts::HeaderOnly, false},
        {"pixels only, foreign pixels", ReleaseParts::Pixels, false},
        {"everything, foreign pixels", ReleaseParts::Everything, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 8 * 3 bytes hold three rows of a width-5 grey image, each padded to a stride of 8.
        std::vector<uint8_t> hostPixels(8 * 3, 77);
        imaging::OwnedImage made = CreateImageHeader(5, 3, kGrayImage);
        ASSERT_TRUE(made);
        if (c.libraryPixels) {
            ASSERT_TRUE(imaging::AllocateImage(made.get(), true, 77));
        } else {
            made->imageData = made->imageDataOrigin = hostPixels.data();
        }
        // The pointer and size are copied out before release, because the header may be gone after
        // DeallocateImage.
        uint8_t *const pixels = made->imageData;
        const int32_t size = made->imageSize;
        WorkImage *header = made.release();
        const auto asked = static_cast<int32_t>(c.parts);
        // The parts are tested as bit flags, so a combined value sets both headerGoes and
        // pixelsGo.
        const bool headerGoes = (asked & static_cast<int32_t>(ReleaseParts::HeaderOnly)) != 0;
        const bool pixelsGo = (asked & static_cast<int32_t>(ReleaseParts::Pixels)) != 0;

        const imaging::OwnedPixels kept = imaging::DeallocateImage(header, c.parts);

        // Only library pixels whose header goes while the pixels stay are handed back as
        // OwnedPixels. They still hold the 77 from AllocateImage, and `kept` frees them at the end
        // of the iteration.
        if (c.libraryPixels && headerGoes && !pixelsGo) {
            EXPECT_EQ(kept.get(), pixels);
            for (int32_t i = 0; i < size; ++i) EXPECT_EQ(pixels[i], 77) << "byte " << i;
        } else {
            EXPECT_EQ(kept, nullptr);
        }
        // A surviving header has its library pixels freed and its pointers and size zeroed.
        // Foreign pixels are left in place.
        if (!headerGoes) {
            EXPECT_EQ(header->width, 5);
            EXPECT_EQ(header->imageData, c.libraryPixels ? nullptr : pixels);
            EXPECT_EQ(header->imageDataOrigin, c.libraryPixels ? nullptr : pixels);
            EXPECT_EQ(header->imageSize, c.libraryPixels ? 0 : size);
            if (c.libraryPixels) {
                EXPECT_TRUE(imaging::AllocateImage(header, true, 5));  // ready for new pixels
            }
            // The header survived the call, so it is released here to keep the sanitizer from
            // reporting a leak.
            imaging::ReleaseImage(header);
        }
        for (uint8_t v : hostPixels) EXPECT_EQ(v, 77);
    }

    // Nothing to release: no image, and a header the library did not make (on the stack here).
    std::vector<uint8_t> hostPixels(8 * 3, 77);
    // The header is zero-initialised on the stack, so DeallocateImage must recognise it as not
    // made by the library and leave both it and its pixels alone.
    WorkImage hostHeader{};
    hostHeader.width = 5;
    hostHeader.height = 3;
    hostHeader.imageData = hostHeader.imageDataOrigin = hostPixels.data();
    EXPECT_EQ(imaging::DeallocateImage(&hostHeader, ReleaseParts::Everything), nullptr);
    EXPECT_EQ(hostHeader.imageData, hostPixels.data());
    EXPECT_EQ(imaging::DeallocateImage(nullptr, ReleaseParts::Everything), nullptr);
}

TEST(WorkImage, CloneCopiesPixelsIntoNewMemory) {
    const auto gray = MakeGray({{1, 2, 3}, {4, 5, 6}});
    const auto copy = imaging::CloneImage(gray.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->imageData, gray->imageData);
    EXPECT_EQ(At(copy.get(), 2, 1), 6);
    // Three grey bytes per row are padded to a stride of 4.
    EXPECT_EQ(copy->widthStep, 4);
}

TEST(CopyImage, RegionOfInterestOnEitherSide) {
    // 6x4 source with value 10 y + x; 5x5 destination of 0.
    std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) rows[y][x] = static_cast<uint8_t>(10 * y + x);
    const auto src = MakeGray(rows);

    struct Case {
        const char *name;
        bool srcRoi, dstRoi;
        ImageRoi s, d;
        int32_t dx, dy, expected;  // a destination pixel and the value it must hold
    };
    // A destination pixel maps through region offsets. For example, in "both regions" the
    // destination region starts at (0, 3), so (1, 4) is offset (1, 1). Adding the source region
    // start (4, 2) gives source (5, 3), which holds 10 * 3 + 5 = 35.
    const std::vector<Case> cases = {
        {"source region", true, false, {0, 2, 1, 2, 2}, {}, 1, 1, 23},
        {"source region leaves the rest", true, false, {0, 2, 1, 2, 2}, {}, 2, 0, 0},
        {"destination region", false, true, {}, {0, 3, 2, 2, 2}, 4, 3, 11},
        {"destination region leaves the rest", false, true, {}, {0, 3, 2, 2, 2}, 2, 2, 0},
        {"both regions", true, true, {0, 4, 2, 2, 2}, {0, 0, 3, 2, 2}, 1, 4, 35},
        {"overhanging destination copies the inside", false, true, {}, {0, 3, 3, 6, 6}, 4, 4, 11},
        {"region starting left of the image", true, false, {0, -1, -1, 3, 3}, {}, 1, 1, 0},
        {"region starting left of the image, inside part", true, false, {0, -1, -1, 3, 3}, {}, 2, 2, 11},
    };
    // A fresh zeroed destination for each case keeps one case's copy from being read by the next.
    for (const Case &c : cases) {
        const auto dst = MakeImage(5, 5, kGrayImage, 0);
        // Both regions are made for every case, but only the ones a case asks for are attached.
        imaging::OwnedRoi sr = imaging::CreateRoi(c.s.channel, c.s.x, c.s.y, c.s.width, c.s.height);
        imaging::OwnedRoi dr = imaging::CreateRoi(c.d.channel, c.d.x, c.d.y, c.d.width, c.d.height);
        src->roi = c.srcRoi ? sr.get() : nullptr;
        dst->roi = c.dstRoi ? dr.get() : nullptr;
        EXPECT_TRUE(imaging::CopyImage(src.get(), dst.get())) << c.name;
        // The regions are detached before reading, so At sees the whole image. This also means no
        // image still points at a region when `sr` and `dr` are destroyed at the end of the
        // iteration.
        src->roi = dst->roi = nullptr;
        // For the region starting at (-1, -1), destination (2, 2) holds source (1, 1) = 11. The
        // inside part keeps its offset from the region's start rather than moving to the origin.
        EXPECT_EQ(At(dst.get(), c.dx, c.dy), c.expected) << c.name;
    }
}

TEST(CopyImage, MismatchedKindsOrNullDoNothing) {
    const auto gray = MakeImage(4, 4, kGrayImage, 9);
    const auto color = MakeImage(4, 4, kColorImage, 1);
    EXPECT_FALSE(imaging::CopyImage(gray.get(), color.get()));
    EXPECT_FALSE(imaging::CopyImage(nullptr, gray.get()));
    EXPECT_FALSE(imaging::CopyImage(gray.get(), nullptr));
    // A refused copy must leave the destination's pixels as they were.
    EXPECT_EQ(At(color.get(), 0, 0), 1);
}

TEST(PixelAccess, ReadWriteInsideOnlyAndSet) {
    const auto color = MakeImage(3, 2, kColorImage, 0);
    const uint8_t bgr[3] = {1, 2, 3};
    EXPECT_TRUE(imaging::PutPixel(color.get(), 2, 1, bgr));
    // x = 3 equals the width, and y = -1 lies above the image, so both writes are refused.
    EXPECT_FALSE(imaging::PutPixel(color.get(), 3, 1, bgr));
    EXPECT_FALSE(imaging::PutPixel(color.get(), 0, -1, bgr));
    uint8_t read[3] = {};
    EXPECT_TRUE(imaging::GetPixel(color.get(), 2, 1, read));
    // Index 2 is the third byte written by PutPixel, which held 3.
    EXPECT_EQ(read[2], 3);
    EXPECT_TRUE(imaging::SetImage(color.get(), 0));
    // The third argument of At picks the channel.
    EXPECT_EQ(At(color.get(), 2, 1, 2), 0);

    const auto floats = MakeImage(2, 2, kFloatImage, 0);
    const float v = 2.5f;
    // A float image takes a single float per pixel through the same untyped pointer.
    EXPECT_TRUE(imaging::PutPixel(floats.get(), 1, 1, &v));
    float back = 0;
    EXPECT_TRUE(imaging::GetPixel(floats.get(), 1, 1, &back));
    EXPECT_EQ(back, 2.5f);
}
