// Two-level threshold of every byte: below the level 0, at or above it 255.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <cstring>

namespace morvalen::imaging {
namespace {

MORVALEN_AVX2_CLONES void ThresholdRow(const uint8_t *from, uint8_t *to, std::size_t bytes, uint8_t below) {
    for (std::size_t x = 0; x < bytes; ++x) to[x] = from[x] > below ? 255 : 0;
}

}  // namespace

bool Threshold(const WorkImage *src, WorkImage *dst, int32_t level) {
    const auto s = detail::Inspect(src, 0, detail::Depth::U8);
    if (!s) return false;
    const auto d = detail::Inspect(dst, s->channels, detail::Depth::U8);
    if (!d || !detail::SameSize(*s, *d) || !detail::SameOrDisjoint(*s, *d)) return false;

    const auto bytes = static_cast<std::size_t>(s->rowBytes());
    if (level <= 0 || level > 255) {
        // Every byte lies on the same side of such a level.
        const int fill = level <= 0 ? 255 : 0;
        for (int32_t y = 0; y < d->height; ++y) std::memset(d->row(y), fill, bytes);
        return true;
    }
    // src >= level is src > level - 1, which stays within the byte range.
    const auto below = static_cast<uint8_t>(level - 1);
    for (int32_t y = 0; y < s->height; ++y) ThresholdRow(s->row(y), d->row(y), bytes, below);
    return true;
}

}  // namespace morvalen::imaging
