// L1 norm of an 8-bit image: the sum of every pixel byte.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>

namespace morvalen::imaging {
namespace {

// A 32-bit partial sum takes this many bytes before it could overflow (16843009 x 255 < 2^32);
// kept a multiple of 64 so that the vectorised loop stays in whole blocks.
constexpr int32_t kChunk = 1 << 24;

MORVALEN_AVX2_CLONES uint32_t SumBytes(const uint8_t *bytes, int32_t count) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

}  // namespace

double NormL1(const WorkImage *image) {
    const auto v = detail::Inspect(image, 0, detail::Depth::U8);
    if (!v) return 0.0;
    const int32_t bytes = v->rowBytes();
    uint64_t total = 0;
    for (int32_t y = 0; y < v->height; ++y) {
        const uint8_t *row = v->row(y);
        for (int32_t at = 0; at < bytes; at += kChunk) total += SumBytes(row + at, std::min(kChunk, bytes - at));
    }
    return static_cast<double>(total);
}

}  // namespace morvalen::imaging
