// Whole-image set, single-pixel read and write, and regions of interest.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>
#include <cstring>

namespace morvalen::imaging {
namespace {

// Bytes per pixel: channels times 4 for 32-bit float depth, else times 1. For example, three float
// channels give 12 bytes, which GetPixel and PutPixel copy whole.
int32_t PixelBytes(const detail::View &v) { return v.channels * (v.depth == detail::Depth::F32 ? 4 : 1); }

uint8_t *PixelAddress(const detail::View &v, int32_t x, int32_t y) {
    // Any coordinate outside the picture yields null, which GetPixel and PutPixel turn into false;
    // the intptr_t cast widens the column offset to pointer width before it is added.
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return nullptr;
    return v.row(y) + static_cast<intptr_t>(x) * PixelBytes(v);
}

}  // namespace

bool SetImage(WorkImage *image, int32_t value) {
    const auto v = detail::Inspect(image);
    if (!v) return false;
    for (int32_t y = 0; y < v->height; ++y) {
        uint8_t *row = v->row(y);
        if (v->depth == detail::Depth::F32) {
            auto *f = reinterpret_cast<float *>(row);
            std::fill(f, f + v->width, static_cast<float>(value));
        } else {
            // Byte pictures take only the low 8 bits of value, so 256 writes 0 and -1 writes 255.
            std::memset(row, static_cast<uint8_t>(value), static_cast<std::size_t>(v->rowBytes()));
        }
    }
    return true;
}

bool GetPixel(const WorkImage *image, int32_t x, int32_t y, void *pixel) {
    const auto v = detail::Inspect(image);
    // Fails without touching the buffer; pixel must have room for PixelBytes bytes.
    if (!v || pixel == nullptr) return false;
    const uint8_t *at = PixelAddress(*v, x, y);
    if (at == nullptr) return false;
    std::memcpy(pixel, at, static_cast<std::size_t>(PixelBytes(*v)));
    return true;
}

bool PutPixel(WorkImage *image, int32_t x, int32_t y, const void *pixel) {
    const auto v = detail::Inspect(image);
    if (!v || pixel == nullptr) return false;
    uint8_t *at = PixelAddress(*v, x, y);
    if (at == nullptr) return false;
    std::memcpy(at, pixel, static_cast<std::size_t>(PixelBytes(*v)));
    return true;
}

OwnedRoi CreateRoi(int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height) {
    // No field is checked here; the caller owns the returned region.
    return std::make_unique<ImageRoi>(ImageRoi{channel, x, y, width, height});
}

void SetRoi(ImageRoi *roi, int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height) {
    // A null roi is ignored.
    if (roi != nullptr) *roi = ImageRoi{channel, x, y, width, height};
}

// Frees the region and leaves roi empty.
void DeleteRoi(OwnedRoi &roi) { roi.reset(); }

}  // namespace morvalen::imaging
