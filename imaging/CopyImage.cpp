// Copy between images through their regions of interest.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>
#include <cstring>

namespace morvalen::imaging {
namespace {

struct Region {
    int32_t x, y, width, height;
};

Region RegionOf(const WorkImage *image) {
    if (image->roi != nullptr) return {image->roi->x, image->roi->y, image->roi->width, image->roi->height};
    return {0, 0, image->width, image->height};
}

}  // namespace

// A region's channel is not looked at: all channels are copied.
bool CopyImage(const WorkImage *src, WorkImage *dst) {
    const auto s = detail::Inspect(src);
    if (!s) return false;
    const auto d = detail::Inspect(dst, s->channels, s->depth);
    if (!d) return false;

    const Region sr = RegionOf(src);
    const Region dr = RegionOf(dst);
    const int64_t blockWidth = std::min(sr.width, dr.width);
    const int64_t blockHeight = std::min(sr.height, dr.height);
    if (blockWidth <= 0 || blockHeight <= 0) return true;

    // Block coordinates i, j map to (sr.x + i, sr.y + j) and (dr.x + i, dr.y + j); keep the i and j
    // that land inside both images, so an overhanging region copies only its inner part.
    const int64_t i0 = std::max<int64_t>({0, -int64_t{sr.x}, -int64_t{dr.x}});
    const int64_t i1 = std::min<int64_t>({blockWidth, int64_t{s->width} - sr.x, int64_t{d->width} - dr.x});
    const int64_t j0 = std::max<int64_t>({0, -int64_t{sr.y}, -int64_t{dr.y}});
    const int64_t j1 = std::min<int64_t>({blockHeight, int64_t{s->height} - sr.y, int64_t{d->height} - dr.y});
    if (i0 >= i1 || j0 >= j1) return true;

    const int64_t pixelBytes = int64_t{s->channels} * (s->depth == detail::Depth::F32 ? 4 : 1);
    const std::size_t bytes = static_cast<std::size_t>((i1 - i0) * pixelBytes);
    for (int64_t j = j0; j < j1; ++j) {
        const uint8_t *from = s->row(static_cast<int32_t>(sr.y + j)) + (sr.x + i0) * pixelBytes;
        uint8_t *to = d->row(static_cast<int32_t>(dr.y + j)) + (dr.x + i0) * pixelBytes;
        std::memmove(to, from, bytes);
    }
    return true;
}

}  // namespace morvalen::imaging
