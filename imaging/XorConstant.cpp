// Exclusive-or of every byte with a constant (255 inverts).
#include "ImageLibrary.h"
#include "ImageView.h"

namespace imaging {

bool XorConstant(const WorkImage *src, WorkImage *dst, uint8_t value) {
    const auto s = detail::Inspect(src, 0, detail::Depth::U8);
    if (!s) return false;
    const auto d = detail::Inspect(dst, s->channels, detail::Depth::U8);
    if (!d || !detail::SameSize(*s, *d) || !detail::SameOrDisjoint(*s, *d)) return false;

    const int32_t bytes = s->rowBytes();
    for (int32_t y = 0; y < s->height; ++y) {
        const uint8_t *from = s->row(y);
        uint8_t *to = d->row(y);
        for (int32_t x = 0; x < bytes; ++x) to[x] = static_cast<uint8_t>(from[x] ^ value);
    }
    return true;
}

}  // namespace imaging
