// Exclusive-or of every byte with a constant (255 inverts).
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

namespace morvalen::imaging {
namespace {

MORVALEN_AVX2_CLONES void XorRow(const uint8_t *from, uint8_t *to, int32_t bytes, uint8_t value) {
    // Each byte is read before it is written at the same index.
    for (int32_t x = 0; x < bytes; ++x) to[x] = static_cast<uint8_t>(from[x] ^ value);
}

}  // namespace

bool XorConstant(const WorkImage *src, WorkImage *dst, uint8_t value) {
    const auto s = detail::Inspect(src, 0, detail::Depth::U8);
    if (!s) return false;
    // The destination must be 8-bit with the source's channel count and size.
    const auto d = detail::Inspect(dst, s->channels, detail::Depth::U8);
    if (!d || !detail::SameSize(*s, *d) || !detail::SameOrDisjoint(*s, *d)) return false;

    // The same value applied twice restores the bytes, since x ^ v ^ v = x.
    for (int32_t y = 0; y < s->height; ++y) XorRow(s->row(y), d->row(y), s->rowBytes(), value);
    return true;
}

}  // namespace morvalen::imaging
