// Reading and writing a drawable's region through GEGL buffers.
#include "DrawableRegion.h"

#include "GimpHandles.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gimphost {

namespace {

// Rows written back at a time where alpha must be kept: the band's floats stay in the cache.
constexpr int32_t kBandRows = 64;

// A babl format by name in the drawable's colour space, so that GEGL converts the pixel layout
// and never the colours.
const Babl *FormatFor(gint32 drawable, const char *name) {
    // gimp_drawable_get_format gives the drawable's babl format, and babl_format_with_space takes
    // the colour space from it, so only the layout differs from the drawable's.
    return babl_format_with_space(name, gimp_drawable_get_format(drawable));
}

// Same four fields in the same order, so GEGL sees exactly the region's box.
GeglRectangle Rectangle(const Area &area) { return {area.x, area.y, area.width, area.height}; }

// The shadow buffer is released (its tiles handed to GIMP) before it is merged.
bool MergeShadow(gint32 drawable, const Area &area, std::string *error) {
    // TRUE pushes the previous pixels as an undo step. Callers drop their shadow GObjectRef in an
    // inner scope before calling here.
    if (!gimp_drawable_merge_shadow(drawable, TRUE)) {
        *error = "GIMP did not take the result: " + std::string(gimp_get_pdb_error());
        return false;
    }
    // Marks the area as changed so GIMP's displays redraw it.
    gimp_drawable_update(drawable, area.x, area.y, area.width, area.height);
    return true;
}

}  // namespace

// When the selection misses the drawable, area_ keeps its zero default, and IsEmpty is true for
// the object's whole life.
DrawableRegion::DrawableRegion(gint32 drawable) : drawable_(drawable) {
    gint x = 0, y = 0, width = 0, height = 0;
    if (gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height) && width > 0 && height > 0)
        area_ = {x, y, width, height};
}

bool DrawableRegion::ReadColor(std::vector<uint8_t> *rgb) const {
    if (IsEmpty()) return false;
    try {
        // Three zeroed bytes per pixel. On allocation failure the vector is cleared, so the caller
        // never sees a wrong size.
        rgb->assign(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height) * 3, 0);
    } catch (const std::bad_alloc &) {
        rgb->clear();
        return false;
    }
    const GObjectRef<GeglBuffer> source(gimp_drawable_get_buffer(drawable_));
    const GeglRectangle area = Rectangle(area_);
    // The row stride is width x 3, so rows are packed with no padding.
    gegl_buffer_get(source.get(), &area, 1.0, FormatFor(drawable_, "R'G'B' u8"), rgb->data(), area_.width * 3,
                    GEGL_ABYSS_NONE);
    return true;
}

bool DrawableRegion::WriteColor(const uint8_t *rgb, std::ptrdiff_t stride, std::string *error) const {
    // An empty region has nothing to write and counts as success.
    if (IsEmpty()) return true;
    {
        // The inner scope drops the shadow and source buffers before MergeShadow runs at the end.
        const GObjectRef<GeglBuffer> shadow(gimp_drawable_get_shadow_buffer(drawable_));
        // Without alpha, the 8-bit RGB goes straight into the shadow, and GEGL converts it to the
        // drawable's layout.
        if (!gimp_drawable_has_alpha(drawable_)) {
            const GeglRectangle area = Rectangle(area_);
            gegl_buffer_set(shadow.get(), &area, 0, FormatFor(drawable_, "R'G'B' u8"), rgb, static_cast<gint>(stride));
        } else {
            // Alpha goes back as the drawable holds it, in floats: exact for every precision GIMP stores.
            const Babl *format = FormatFor(drawable_, "R'G'B'A float");
            // The current alpha is read from the drawable itself, not from the shadow, so each
            // band carries the old alpha into the write.
            const GObjectRef<GeglBuffer> source(gimp_drawable_get_buffer(drawable_));
            std::vector<float> band;
            try {
                // One band holds 64 rows of four floats per pixel. For a width of 4000 that is
                // 1,024,000 floats, about 4 MB, whatever the region's height.
                band.resize(static_cast<std::size_t>(area_.width) * kBandRows * 4);
            } catch (const std::bad_alloc &) {
                *error = "no memory to write the result back";
                return false;
            }
            for (int32_t top = 0; top < area_.height; top += kBandRows) {
                // The last band is cut short: a height of 150 gives bands at 0, 64 and 128, with
                // heights 64, 64 and 22.
                const GeglRectangle part{area_.x, area_.y + top, area_.width, std::min(kBandRows, area_.height - top)};
                // GEGL_AUTO_ROWSTRIDE packs rows at width x 4 floats, which is the layout the
                // pointer walk below assumes.
                gegl_buffer_get(source.get(), &part, 1.0, format, band.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
                float *to = band.data();
                for (int32_t y = 0; y < part.height; ++y) {
                    // Source rows are found by `stride`, which may be larger than width x 3.
                    const uint8_t *from = rgb + (top + y) * stride;
                    for (int32_t x = 0; x < part.width; ++x, to += 4, from += 3) {
                        // Only red, green and blue are overwritten, so to[3] keeps the alpha read
                        // above. Dividing by 255 maps bytes to 0..1, e.g. 128 becomes about 0.502.
                        to[0] = static_cast<float>(from[0]) / 255.0f;
                        to[1] = static_cast<float>(from[1]) / 255.0f;
                        to[2] = static_cast<float>(from[2]) / 255.0f;
                    }
                }
                gegl_buffer_set(shadow.get(), &part, 0, format, band.data(), GEGL_AUTO_ROWSTRIDE);
            }
        }
    }
    return MergeShadow(drawable_, area_, error);
}

// Uses the bytes per pixel of the drawable's own format: an RGBA u8 layer (4 bytes) with a 100 x
// 50 region gives 20000.
std::size_t DrawableRegion::NativeSize() const {
    return static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height) *
           static_cast<std::size_t>(babl_format_get_bytes_per_pixel(gimp_drawable_get_format(drawable_)));
}

std::vector<uint8_t> DrawableRegion::ReadNative() const {
    // A deleted drawable gives an empty vector, the same as an empty region.
    if (IsEmpty() || !gimp_item_is_valid(drawable_)) return {};
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(NativeSize());
    } catch (const std::bad_alloc &) {
        return {};
    }
    const GObjectRef<GeglBuffer> source(gimp_drawable_get_buffer(drawable_));
    const GeglRectangle area = Rectangle(area_);
    gegl_buffer_get(source.get(), &area, 1.0, gimp_drawable_get_format(drawable_), pixels.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    return pixels;
}

bool DrawableRegion::WriteNative(const std::vector<uint8_t> &pixels, std::string *error) const {
    // A size mismatch means the layer's format or region changed since ReadNative, so the kept
    // bytes would be misread.
    if (IsEmpty() || !gimp_item_is_valid(drawable_) || pixels.size() != NativeSize()) {
        *error = "the kept pixels no longer fit the layer";
        return false;
    }
    {
        const GObjectRef<GeglBuffer> shadow(gimp_drawable_get_shadow_buffer(drawable_));
        const GeglRectangle area = Rectangle(area_);
        gegl_buffer_set(shadow.get(), &area, 0, gimp_drawable_get_format(drawable_), pixels.data(),
                        GEGL_AUTO_ROWSTRIDE);
    }
    return MergeShadow(drawable_, area_, error);
}

}  // namespace gimphost
