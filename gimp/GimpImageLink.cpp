// The session's image through libgimp.
#include "GimpImageLink.h"

#include "ActivePattern.h"
#include "DrawableRegion.h"
#include "GimpHandles.h"
#include "NamedUndo.h"
#include "Paintability.h"

#include <QCryptographicHash>
#include <QGuiApplication>

#ifdef MORVALEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>

namespace gimphost {

namespace {

// A SHA-256 of the raw bytes: an equal digest later means the layer still holds exactly what this
// run wrote.
QByteArray Digest(const std::vector<uint8_t> &pixels) {
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(pixels.data()), static_cast<qsizetype>(pixels.size())),
        QCryptographicHash::Sha256);
}

// A drawable region of the image: its pixels from before the run are kept to put back, and a
// digest of what the run wrote tells whether the layer still holds it.
class GimpPaintTarget : public PaintTarget {
public:
    // The offsets are recorded now so WhyNoUndo can tell whether the layer was moved afterwards.
    GimpPaintTarget(gint32 image, gint32 drawable) : image_(image), region_(drawable) {
        gimp_drawable_offsets(drawable, &offsetX_, &offsetY_);
    }

    // Copies packed width x 3 rows into scanlines that may be padded. An empty region or a failed
    // allocation gives a null image.
    QImage Colors() const override {
        std::vector<uint8_t> rgb;
        if (!region_.ReadColor(&rgb)) return {};
        const Area &area = region_.Bounds();
        QImage colors(area.width, area.height, QImage::Format_RGB888);
        if (colors.isNull()) return {};
        for (int32_t y = 0; y < area.height; ++y)
            std::memcpy(colors.scanLine(y), rgb.data() + std::size_t(y) * std::size_t(area.width) * 3,
                        std::size_t(area.width) * 3);
        return colors;
    }

    // The order matters: size check, paintability, conversion, saving the old pixels, the write,
    // then the digest of the result.
    bool Commit(const QImage &result, const QString &undoName, QString *error) override {
        const Area &area = region_.Bounds();
        if (result.width() != area.width || result.height() != area.height) {
            *error = QStringLiteral("the result is %1 x %2 pixels, the layer's region %3 x %4")
                         .arg(result.width())
                         .arg(result.height())
                         .arg(area.width)
                         .arg(area.height);
            return false;
        }
        // Paintability is checked again at commit time, since the layer can change while the
        // window is open.
        if (const Paintability check = CheckPaintable(region_.Drawable()); check.kind != Unpaintable::None) {
            *error = QString::fromStdString(check.reason);
            return false;
        }
        // Converted to RGB888 to match WriteColor's 3 bytes per pixel; bytesPerLine is passed as
        // the stride to cover scanline padding.
        const QImage rgb = result.convertToFormat(QImage::Format_RGB888);
        // The pixels are kept before writing. On failure they are cleared below, so WhyNoUndo
        // refuses any undo for this target.
        before_ = region_.ReadNative();
        std::string why;
        // WithUndoName runs the write under the given undo name; the write leaves its reason in
        // `why`.
        if (!WithUndoName(undoName.toStdString(),
                          [&] { return region_.WriteColor(rgb.constBits(), rgb.bytesPerLine(), &why); })) {
            *error = QString::fromStdString(why.empty() ? "GIMP did not run the change" : why);
            before_.clear();
            return false;
        }
        gimp_displays_flush();
        // The digest is of the layer's native bytes after the merge, which is what WhyNoUndo
        // compares against.
        after_ = Digest(region_.ReadNative());
        return true;
    }

    QString WhyNoUndo() const override {
        const gint32 drawable = region_.Drawable();
        if (!gimp_image_is_valid(image_) || !gimp_item_is_valid(drawable))
            return QStringLiteral("The image or the layer this run painted is gone.");
        gint x = 0, y = 0;
        gimp_drawable_offsets(drawable, &x, &y);
        // The layer counts as moved when its offsets changed or its selection bounds differ;
        // Area's == compares all four fields.
        const bool moved = x != offsetX_ || y != offsetY_ || !(DrawableRegion(drawable).Bounds() == region_.Bounds());
        // No saved pixels, a moved layer or different content each give a reason to refuse; an
        // empty string allows the undo.
        if (before_.empty() || moved || Digest(region_.ReadNative()) != after_)
            return QStringLiteral(
                "The layer changed after this run (another edit, or GIMP's own Undo): putting the pixels from "
                "before the run back would lose that change. Use Edit > Undo in GIMP.");
        return {};
    }

    bool Undo(const QString &undoName, QString *error) override {
        std::string why;
        // Puts the saved native pixels back through the selection as a named undo step;
        // WriteNative refuses them if the layer's size or format no longer fits.
        const bool undone = WithUndoName(undoName.toStdString(), [&] { return region_.WriteNative(before_, &why); });
        if (!undone) *error = QString::fromStdString(why.empty() ? "GIMP did not run the change" : why);
        // The displays are flushed whether or not the undo succeeded.
        gimp_displays_flush();
        return undone;
    }

private:
    gint32 image_;
    DrawableRegion region_;
    gint offsetX_ = 0, offsetY_ = 0;
    std::vector<uint8_t> before_;
    QByteArray after_;
};

// Gone, NotDrawable and Indexed all map to NotPaintable; only LayerGroup and Locked keep their own
// kind.
NoTarget KindOf(Unpaintable kind) {
    switch (kind) {
        case Unpaintable::None: return NoTarget::None;
        case Unpaintable::Gone: return NoTarget::NotPaintable;
        case Unpaintable::NotDrawable: return NoTarget::NotPaintable;
        case Unpaintable::LayerGroup: return NoTarget::LayerGroup;
        case Unpaintable::Locked: return NoTarget::Locked;
        case Unpaintable::Indexed: return NoTarget::NotPaintable;
    }
    // Reached only for a value outside the enumerators.
    return NoTarget::NotPaintable;
}

}  // namespace

// Calls Name() now, while the image is valid, so name_ is filled for the "closed" message shown
// later.
GimpImageLink::GimpImageLink(gint32 image, gint32 display) : image_(image), display_(display) { Name(); }

QString GimpImageLink::Name() const {
    // name_ is refreshed on each call while the image is valid and keeps its last value once it is
    // closed. The form is name-id, e.g. "photo.png-3".
    if (gimp_image_is_valid(image_))
        name_ =
            QStringLiteral("%1-%2").arg(QString::fromStdString(TakeString(gimp_image_get_name(image_)))).arg(image_);
    return name_;
}

bool GimpImageLink::IsOpen() const { return gimp_image_is_valid(image_); }

TargetCheck GimpImageLink::CheckDrawable(gint32 *drawable) const {
    if (!IsOpen())
        return {NoTarget::ImageClosed,
                QStringLiteral("The image %1 was closed: this window belongs to it and cannot "
                               "paint another image. Close it, and open the filter on the image to paint.")
                    .arg(name_)};
    *drawable = gimp_image_get_active_drawable(image_);
    // A negative id means the image has no active drawable.
    if (*drawable < 0) return {NoTarget::NotPaintable, QStringLiteral("The image has no active layer: choose one.")};
    const Paintability check = CheckPaintable(*drawable);
    if (check.kind != Unpaintable::None) return {KindOf(check.kind), QString::fromStdString(check.reason)};
    // A DrawableRegion is built here only to test whether the selection reaches the layer.
    if (DrawableRegion(*drawable).IsEmpty())
        return {NoTarget::OutsideSelection,
                QStringLiteral("The selection does not reach the active layer: there is nothing to paint.")};
    return {};
}

TargetCheck GimpImageLink::Check() const {
    gint32 drawable = -1;
    // The drawable found by CheckDrawable is not needed here and is dropped.
    return CheckDrawable(&drawable);
}

std::unique_ptr<PaintTarget> GimpImageLink::Target(TargetCheck *check) {
    gint32 drawable = -1;
    *check = CheckDrawable(&drawable);
    // On any failure, `check` holds the reason and no target is made.
    if (check->kind != NoTarget::None) return nullptr;
    return std::make_unique<GimpPaintTarget>(image_, drawable);
}

QImage GimpImageLink::Tile() const {
    const PatternPixels pattern = ActivePattern();
    if (pattern.IsEmpty()) return {};
    static constexpr QImage::Format kFormats[] = {QImage::Format_Grayscale8, QImage::Format_Invalid,
                                                  QImage::Format_RGB888, QImage::Format_RGBA8888};
    // The format is picked by channels - 1: 1 gives Grayscale8, 3 gives RGB888, 4 gives RGBA8888.
    QImage tile(pattern.width, pattern.height, kFormats[pattern.channels - 1]);
    if (tile.isNull()) return {};
    const std::size_t row = std::size_t(pattern.width) * std::size_t(pattern.channels);
    // Copied row by row because QImage scanlines may be padded past width x channels.
    for (int32_t y = 0; y < pattern.height; ++y) std::memcpy(tile.scanLine(y), pattern.pixels.data() + y * row, row);
    return tile;
}

void GimpImageLink::ShowProgress(const QString &stage, double fraction) {
    progress_.Show(stage.toStdString(), fraction);
}

void GimpImageLink::EndProgress() { progress_.End(); }

WId GimpImageLink::Window() const {
    // Returns 0 for no display or one that has since closed.
    if (display_ < 0 || !gimp_display_is_valid(display_)) return 0;
    // The handle goes through guint32, the size of an X window id, before it becomes a WId.
    return static_cast<WId>(static_cast<guint32>(gimp_display_get_window_handle(display_)));
}

QRect GimpImageLink::WindowGeometry() const {
#ifdef MORVALEN_HAVE_XCB
    // Qt knows nothing of a foreign window's place; the X server does.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const WId window = Window();
    // Returns an empty rectangle without an X11 connection (e.g. another platform) or without a
    // window.
    if (x11 == nullptr || window == 0) return {};
    xcb_connection_t *connection = x11->connection();
    const auto xWindow = static_cast<xcb_window_t>(window);
    // xcb replies are allocated with malloc, so std::free releases them; a failed request gives
    // null.
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xWindow), nullptr), &std::free);
    if (!geometry) return {};
    // Translating the window's (0, 0) into root coordinates gives its place on screen; the
    // geometry reply gives its size.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, xWindow, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin) return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
#else
    // Built without XCB, the geometry is always empty.
    return {};
#endif
}

}  // namespace gimphost
