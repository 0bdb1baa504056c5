// Colour to grey: the ITU-R BT.601 luma of every pixel.
#include "ImageLibrary.h"
#include "ImageView.h"

namespace imaging {
namespace {

// 0.114, 0.587 and 0.299 in units of 1/16384. They add up to exactly 16384, so a pixel whose
// three bytes are equal keeps that value as its grey.
constexpr uint32_t kBlue = 1868, kGreen = 9617, kRed = 4899;
constexpr uint32_t kShift = 14;
constexpr uint32_t kHalf = 1u << (kShift - 1);

[[gnu::target_clones("avx2", "default")]] void GrayRow(const uint8_t *__restrict bgr, uint8_t *__restrict gray, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = bgr + 3 * x;
        gray[x] = static_cast<uint8_t>((p[0] * kBlue + p[1] * kGreen + p[2] * kRed + kHalf) >> kShift);
    }
}

}  // namespace

bool ColorToGray(const WorkImage *src, WorkImage *dst) {
    const auto s = detail::Inspect(src, 3, detail::Depth::U8);
    const auto d = detail::Inspect(dst, 1, detail::Depth::U8);
    if (!s || !d || !detail::SameSize(*s, *d) || !detail::Disjoint(*s, *d)) return false;
    for (int32_t y = 0; y < s->height; ++y) GrayRow(s->row(y), d->row(y), s->width);
    return true;
}

}  // namespace imaging
