// Reading and writing a drawable's region through GEGL buffers.
#include "DrawableRegion.h"

#include <cstring>

namespace gimphost {

namespace {

// A babl format by name in the drawable's colour space, so that GEGL converts the pixel layout
// and never the colours.
const Babl *FormatFor(gint32 drawable, const char *name) {
    return babl_format_with_space(name, gimp_drawable_get_format(drawable));
}

GeglRectangle Rectangle(const QRect &rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// Releases a buffer (and, for a shadow buffer, hands its tiles to GIMP) when it goes.
struct BufferRef {
    explicit BufferRef(GeglBuffer *b) : buffer(b) {}
    ~BufferRef() {
        if (buffer != nullptr) g_object_unref(buffer);
    }
    BufferRef(const BufferRef &) = delete;
    BufferRef &operator=(const BufferRef &) = delete;
    GeglBuffer *buffer;
};

// The selection is written as it is: merging through it is what confines the result.
bool MergeShadow(gint32 drawable, const QRect &rect, QString *error) {
    if (!gimp_drawable_merge_shadow(drawable, TRUE)) {
        *error = QStringLiteral("GIMP did not take the result: %1").arg(QString::fromUtf8(gimp_get_pdb_error()));
        return false;
    }
    gimp_drawable_update(drawable, rect.x(), rect.y(), rect.width(), rect.height());
    return true;
}

}  // namespace

DrawableRegion::DrawableRegion(gint32 drawable) : drawable_(drawable) {
    gint x = 0, y = 0, width = 0, height = 0;
    if (gimp_drawable_mask_intersect(drawable, &x, &y, &width, &height) && width > 0 && height > 0)
        rect_ = QRect(x, y, width, height);
}

QImage DrawableRegion::ReadColor() const {
    if (IsEmpty()) return {};
    QImage picture(rect_.size(), QImage::Format_RGB888);
    if (picture.isNull()) return {};
    BufferRef source(gimp_drawable_get_buffer(drawable_));
    const GeglRectangle area = Rectangle(rect_);
    gegl_buffer_get(source.buffer, &area, 1.0, FormatFor(drawable_, "R'G'B' u8"), picture.bits(),
                    static_cast<gint>(picture.bytesPerLine()), GEGL_ABYSS_NONE);
    return picture;
}

// Writes the colours into a buffer over the region; alpha goes back as the drawable holds it, in
// floats: exact for every precision GIMP stores.
bool DrawableRegion::FillColor(GeglBuffer *buffer, const QImage &colors) const {
    if (colors.size() != rect_.size()) return false;
    const QImage rgb = colors.convertToFormat(QImage::Format_RGB888);
    const GeglRectangle area = Rectangle(rect_);
    if (!gimp_drawable_has_alpha(drawable_)) {
        gegl_buffer_set(buffer, &area, 0, FormatFor(drawable_, "R'G'B' u8"), rgb.constBits(),
                        static_cast<gint>(rgb.bytesPerLine()));
        return true;
    }
    const std::size_t count = static_cast<std::size_t>(rect_.width()) * static_cast<std::size_t>(rect_.height());
    std::vector<float> pixels(count * 4);
    const Babl *format = FormatFor(drawable_, "R'G'B'A float");
    {
        BufferRef source(gimp_drawable_get_buffer(drawable_));
        gegl_buffer_get(source.buffer, &area, 1.0, format, pixels.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    }
    float *to = pixels.data();
    for (int y = 0; y < rect_.height(); ++y) {
        const uchar *from = rgb.constScanLine(y);
        for (int x = 0; x < rect_.width(); ++x, to += 4, from += 3) {
            to[0] = static_cast<float>(from[0]) / 255.0f;
            to[1] = static_cast<float>(from[1]) / 255.0f;
            to[2] = static_cast<float>(from[2]) / 255.0f;
        }
    }
    gegl_buffer_set(buffer, &area, 0, format, pixels.data(), GEGL_AUTO_ROWSTRIDE);
    return true;
}

bool DrawableRegion::WriteColor(const QImage &colors, QString *error) const {
    if (colors.size() != rect_.size()) {
        *error = QStringLiteral("the result is %1 x %2 pixels, the region %3 x %4")
                     .arg(colors.width())
                     .arg(colors.height())
                     .arg(rect_.width())
                     .arg(rect_.height());
        return false;
    }
    {
        BufferRef shadow(gimp_drawable_get_shadow_buffer(drawable_));
        FillColor(shadow.buffer, colors);
    }  // the shadow buffer goes to GIMP here
    return MergeShadow(drawable_, rect_, error);
}

bool DrawableRegion::ShowColor(const QImage &colors) const {
    bool filled = false;
    {
        BufferRef target(gimp_drawable_get_buffer(drawable_));
        filled = FillColor(target.buffer, colors);
    }
    if (filled) gimp_drawable_update(drawable_, rect_.x(), rect_.y(), rect_.width(), rect_.height());
    return filled;
}

bool DrawableRegion::Fits(const std::vector<guint8> &pixels) const {
    const std::size_t expected =
        static_cast<std::size_t>(rect_.width()) * static_cast<std::size_t>(rect_.height()) *
        static_cast<std::size_t>(babl_format_get_bytes_per_pixel(gimp_drawable_get_format(drawable_)));
    return !IsEmpty() && gimp_item_is_valid(drawable_) && pixels.size() == expected;
}

bool DrawableRegion::PutBackNative(const std::vector<guint8> &pixels) const {
    if (!Fits(pixels)) return false;
    const GeglRectangle area = Rectangle(rect_);
    {
        BufferRef target(gimp_drawable_get_buffer(drawable_));
        gegl_buffer_set(target.buffer, &area, 0, gimp_drawable_get_format(drawable_), pixels.data(),
                        GEGL_AUTO_ROWSTRIDE);
    }
    gimp_drawable_update(drawable_, rect_.x(), rect_.y(), rect_.width(), rect_.height());
    return true;
}

std::vector<guint8> DrawableRegion::ReadNative() const {
    if (IsEmpty()) return {};
    const Babl *format = gimp_drawable_get_format(drawable_);
    std::vector<guint8> pixels(static_cast<std::size_t>(rect_.width()) * static_cast<std::size_t>(rect_.height()) *
                               static_cast<std::size_t>(babl_format_get_bytes_per_pixel(format)));
    BufferRef source(gimp_drawable_get_buffer(drawable_));
    const GeglRectangle area = Rectangle(rect_);
    gegl_buffer_get(source.buffer, &area, 1.0, format, pixels.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    return pixels;
}

bool DrawableRegion::WriteNative(const std::vector<guint8> &pixels, QString *error) const {
    if (!Fits(pixels)) {
        *error = QStringLiteral("the kept pixels no longer fit the drawable");
        return false;
    }
    const GeglRectangle area = Rectangle(rect_);
    {
        BufferRef shadow(gimp_drawable_get_shadow_buffer(drawable_));
        gegl_buffer_set(shadow.buffer, &area, 0, gimp_drawable_get_format(drawable_), pixels.data(),
                        GEGL_AUTO_ROWSTRIDE);
    }
    return MergeShadow(drawable_, rect_, error);
}

}  // namespace gimphost
