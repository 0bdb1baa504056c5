// The part of a GIMP drawable the effect works on, read as 8-bit colours and written back the way
// GIMP's own filters write: into the shadow buffer, merged through the selection mask as one undo
// step, alpha as it was. Nothing is written into the drawable itself before that merge, so a run
// that ends early (GIMP cancels a plug-in by ending its process) leaves the picture as it was.
//
// Colours are rows of width x 3 bytes (red, green, blue), the top row first, in the drawable's
// own colour space; a grey drawable reads as equal red, green and blue and is written back as grey.
#ifndef MORVALEN_GIMP_DRAWABLE_REGION_H
#define MORVALEN_GIMP_DRAWABLE_REGION_H

#include <libgimp/gimp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gimphost {

struct Area {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Area &) const = default;
};

class DrawableRegion {
public:
    // The selection's bounding box within the drawable, or the whole drawable when nothing is
    // selected; empty when the selection misses the drawable.
    explicit DrawableRegion(gint32 drawable);

    gint32 Drawable() const { return drawable_; }
    bool IsEmpty() const { return area_.IsEmpty(); }
    const Area &Bounds() const { return area_; }

    // The region's colours; false when there is no memory for them.
    bool ReadColor(std::vector<uint8_t> *rgb) const;

    // Writes colours of the region's size, rows `stride` bytes apart, through the selection mask;
    // alpha stays as it is. GIMP keeps the previous pixels as one undo step, named after the
    // procedure that runs (NamedUndo names it otherwise). False and `error` when GIMP refuses.
    bool WriteColor(const uint8_t *rgb, std::ptrdiff_t stride, std::string *error) const;

    // The region's pixels exactly as the drawable stores them, and putting them back through the
    // selection (one undo step): exact where the selection is whole, a blend where it is feathered.
    std::vector<uint8_t> ReadNative() const;
    bool WriteNative(const std::vector<uint8_t> &pixels, std::string *error) const;

private:
    std::size_t NativeSize() const;

    gint32 drawable_;
    Area area_;
};

}  // namespace gimphost

#endif
