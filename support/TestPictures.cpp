/*
 * Loads test pictures from disk into packed top-down RGB buffers, writes them back as PNG, and
 * converts between those buffers and the library's working images. LoadPicture looks at the first
 * two bytes and hands binary PPM to a hand-written parser and everything else to libpng's
 * simplified API. ToColorImage and FromColorImage are inverses of each other: both flip the row
 * order and swap red and blue. MakeImage, MakeGray and At build and read small working images for
 * tests.
 */
#include "TestPictures.h"

#include "morvalen/IplImageUnit.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

using namespace morvalen;

namespace testing_support {
namespace {

// Deleter for the unique_ptr in LoadPicture, so the file is closed on every return path.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Reads the header with stream extraction and rejects anything but P6 with maxval 255 and positive
// sizes. Every failure, including a short pixel block, returns a default picture, which empty()
// reports as empty.
RgbPicture LoadPpm(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
        return {};
    // Skips the single whitespace byte after maxval; without it the pixel data would start one
    // byte early.
    in.get();
    RgbPicture p{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    if (!in.read(reinterpret_cast<char *>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()))) return {};
    return p;
}

// Any PNG that libpng accepts is converted to 8-bit RGB, so the buffer needs no further unpacking.
RgbPicture LoadPng(const std::string &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format is set after begin_read so libpng converts to RGB on the final read.
    // PNG_IMAGE_SIZE then gives width * height * 3.
    image.format = PNG_FORMAT_RGB;
    RgbPicture p{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                 std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    // Row stride 0 asks for packed rows, matching RgbPicture. On failure the image's resources are
    // released before returning empty.
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return p;
}

}  // namespace

RgbPicture LoadPicture(const std::string &path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return {};
    char head[2] = {};
    if (std::fread(head, 1, 2, f.get()) != 2) return {};
    // Bytes other than "P6" go to libpng, which rejects non-PNG files, so any unknown format still
    // yields an empty picture.
    return head[0] == 'P' && head[1] == '6' ? LoadPpm(path) : LoadPng(path);
}

bool SavePng(const std::string &path, const RgbPicture &picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // Stride 0 again means rows packed without padding, which RgbPicture guarantees.
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

std::string SamplesDir() { return MORVALEN_SAMPLES_DIR; }

// Row y of the working image takes picture row height - 1 - y: with height 4, row 0 comes from row
// 3. Each pixel's channel order is reversed from RGB to BGR. It returns null if the header or the
// allocation fails.
imaging::OwnedImage ToColorImage(const RgbPicture &picture) {
    imaging::OwnedImage image = CreateImageHeader(picture.width, picture.height, kColorImage);
    if (!image || !imaging::AllocateImage(image.get(), true, 0)) return nullptr;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t *from = picture.rgb.data() + static_cast<std::size_t>(picture.height - 1 - y) * picture.width * 3;
        uint8_t *to = image->imageData + static_cast<std::size_t>(y) * image->widthStep;
        for (int32_t x = 0; x < picture.width; ++x) {
            to[3 * x + 0] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x + 0];
        }
    }
    return image;
}

// Undoes ToColorImage by applying the same flip and swap, so a round trip reproduces the picture.
// It expects a three-channel image.
RgbPicture FromColorImage(const WorkImage *image) {
    RgbPicture p{image->width, image->height,
                 std::vector<uint8_t>(static_cast<std::size_t>(image->width) * image->height * 3)};
    for (int32_t y = 0; y < p.height; ++y) {
        const uint8_t *from = image->imageData + static_cast<std::size_t>(y) * image->widthStep;
        uint8_t *to = p.rgb.data() + static_cast<std::size_t>(p.height - 1 - y) * p.width * 3;
        for (int32_t x = 0; x < p.width; ++x) {
            to[3 * x + 0] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x + 0];
        }
    }
    return p;
}

imaging::OwnedImage MakeImage(int32_t width, int32_t height, int32_t kind, uint8_t value) {
    imaging::OwnedImage image = CreateImageHeader(width, height, kind);
    if (!image) return nullptr;
    const bool ok = kind == kFloatImage ? imaging::AllocateFloatImage(image.get(), true, value)
                                        : imaging::AllocateImage(image.get(), true, value);
    return ok ? std::move(image) : nullptr;
}

imaging::OwnedImage MakeGray(const std::vector<std::vector<uint8_t>> &rows) {
    const int32_t height = static_cast<int32_t>(rows.size());
    // Width comes from the first row, and no rows gives a 0 by 0 image. Each row copies width
    // bytes into a widthStep-padded line.
    const int32_t width = height > 0 ? static_cast<int32_t>(rows[0].size()) : 0;
    imaging::OwnedImage image = MakeImage(width, height, kGrayImage);
    if (!image) return nullptr;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(image->imageData + static_cast<std::size_t>(y) * image->widthStep, rows[y].data(),
                    static_cast<std::size_t>(width));
    return image;
}

// The byte offset is y * widthStep + x * channels + c.
uint8_t At(const WorkImage *image, int32_t x, int32_t y, int32_t c) {
    return image
        ->imageData[static_cast<std::size_t>(y) * image->widthStep + static_cast<std::size_t>(x) * image->channels + c];
}

}  // namespace testing_support
