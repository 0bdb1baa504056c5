// 3x3 high-pass: the 8-neighbour Laplacian 8 c - (sum of the 8 neighbours), saturated to
// 0..255, with the edge pixels replicated beyond the border.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>

namespace morvalen::imaging {
namespace {

uint8_t Saturate(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Columns 1 .. width - 2 of one output row, from the rows above, at and below it.
MORVALEN_AVX2_CLONES void CoreRow(const uint8_t *__restrict above, const uint8_t *__restrict at,
                                  const uint8_t *__restrict below, uint8_t *__restrict out, int32_t width) {
    for (int32_t x = 1; x + 1 < width; ++x) {
        const int32_t ring =
            above[x - 1] + above[x] + above[x + 1] + at[x - 1] + at[x + 1] + below[x - 1] + below[x] + below[x + 1];
        out[x] = Saturate(8 * at[x] - ring);
    }
}

// One column x of an output row, with the columns beyond the border replicated.
uint8_t EdgePixel(const uint8_t *above, const uint8_t *at, const uint8_t *below, int32_t x, int32_t width) {
    const int32_t l = std::max(x - 1, 0), r = std::min(x + 1, width - 1);
    const int32_t ring = above[l] + above[x] + above[r] + at[l] + at[r] + below[l] + below[x] + below[r];
    return Saturate(8 * at[x] - ring);
}

}  // namespace

bool HighPass3x3(const WorkImage *src, WorkImage *dst) {
    const auto s = detail::Inspect(src, 1, detail::Depth::U8);
    const auto d = detail::Inspect(dst, 1, detail::Depth::U8);
    if (!s || !d || !detail::SameSize(*s, *d) || !detail::Disjoint(*s, *d)) return false;

    const int32_t w = s->width, h = s->height;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *above = s->row(std::max(y - 1, 0));
        const uint8_t *at = s->row(y);
        const uint8_t *below = s->row(std::min(y + 1, h - 1));
        uint8_t *out = d->row(y);
        CoreRow(above, at, below, out, w);
        out[0] = EdgePixel(above, at, below, 0, w);
        if (w > 1) out[w - 1] = EdgePixel(above, at, below, w - 1, w);
    }
    return true;
}

}  // namespace morvalen::imaging
