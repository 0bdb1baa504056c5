// The part of a GIMP drawable the effect works on, read as a picture the host can hand to the
// module and written back the way GIMP's own filters write: into the shadow buffer, merged
// through the selection mask as one undo step, alpha as it was.
#ifndef MORVALEN_GIMP_DRAWABLE_REGION_H
#define MORVALEN_GIMP_DRAWABLE_REGION_H

#include <libgimp/gimp.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace gimphost {

class DrawableRegion {
public:
    // The selection's bounding box within the drawable, or the whole drawable when nothing is
    // selected; empty when the selection misses the drawable.
    explicit DrawableRegion(gint32 drawable);

    gint32 Drawable() const { return drawable_; }
    bool IsEmpty() const { return rect_.isEmpty(); }
    QRect Rect() const { return rect_; }

    // The region's colours as Format_RGB888, 8 bits in the drawable's own colour space (a grey
    // drawable as equal red, green and blue).
    QImage ReadColor() const;

    // Writes colours of the region's size through the selection mask, leaving alpha as it is;
    // GIMP keeps the drawable's previous pixels as one undo step named after the procedure.
    bool WriteColor(const QImage &colors, QString *error) const;

    // The region's pixels exactly as the drawable stores them, and putting them back through the
    // selection as it is now (one undo step): exact where the selection is whole, a blend where
    // it is feathered.
    std::vector<guint8> ReadNative() const;
    bool WriteNative(const std::vector<guint8> &pixels, QString *error) const;

    // Straight into the drawable, bypassing selection and undo, for what a run shows while it
    // works: colours over the whole region, and the kept pixels back in place before the result
    // is written with WriteColor (whose undo step then holds the pixels from before the run).
    bool ShowColor(const QImage &colors) const;
    bool PutBackNative(const std::vector<guint8> &pixels) const;

private:
    bool FillColor(GeglBuffer *buffer, const QImage &colors) const;
    bool Fits(const std::vector<guint8> &pixels) const;

    gint32 drawable_;
    QRect rect_;
};

}  // namespace gimphost

#endif
