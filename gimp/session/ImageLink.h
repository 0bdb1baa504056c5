// What the tool window's session needs from the one image it belongs to, and from GIMP around it.
// GimpImageLink answers from GIMP; the session's tests answer from memory. Everything here is
// called on the user-interface thread, between the session's own steps.
#ifndef MORVALEN_GIMP_IMAGE_LINK_H
#define MORVALEN_GIMP_IMAGE_LINK_H

#include <QImage>
#include <QRect>
#include <QString>
#include <QWindow>

#include <memory>

namespace gimphost {

// Why the image's active drawable cannot be painted now, by kind (the window shows the kind in a
// few words and the reason in full as its tooltip).
enum class NoTarget {
    None,              // it can be painted
    ImageClosed,       // the image is gone
    LayerGroup,        // the active layer is a layer group
    Locked,            // its pixels are locked
    NotPaintable,      // no active drawable, indexed colours, or an item without pixels
    OutsideSelection,  // the selection does not reach it
};

struct TargetCheck {
    NoTarget kind = NoTarget::None;
    QString reason;  // in full, for the user; empty when it can be painted
};

// One drawable region of the image, as a run found it: its colours, the way the result goes back,
// and the way back to the pixels from before.
class PaintTarget {
public:
    virtual ~PaintTarget() = default;

    // The region's colours (QImage::Format_RGB888); null when they cannot be read.
    virtual QImage Colors() const = 0;

    // Writes `result` (the region's size) through the selection as one undo step named `undoName`,
    // keeping what it replaces. False and `error`; the drawable is then as it was.
    virtual bool Commit(const QImage &result, const QString &undoName, QString *error) = 0;

    // Empty when the region still holds exactly what Commit wrote, so that putting back what it
    // replaced takes back that run and nothing else; otherwise why not.
    virtual QString WhyNoUndo() const = 0;

    // Puts back what Commit replaced as one undo step named `undoName`.
    virtual bool Undo(const QString &undoName, QString *error) = 0;
};

class ImageLink {
public:
    virtual ~ImageLink() = default;

    // The image as GIMP names it in its window ("chelsea.png-1").
    virtual QString Name() const = 0;
    virtual bool IsOpen() const = 0;

    // Whether a run could paint the image's active drawable now (cheap: reads no pixels).
    virtual TargetCheck Check() const = 0;
    // The region a run paints now: the image's active drawable within the selection; null and
    // `check` when there is none.
    virtual std::unique_ptr<PaintTarget> Target(TargetCheck *check) = 0;

    // GIMP's active pattern, the background tile; null when there is none.
    virtual QImage Tile() const = 0;

    // GIMP's progress for a run: the stage in the window's words and its fraction (0 to 1, below 0
    // when unknown); EndProgress when the run is over.
    virtual void ShowProgress(const QString &stage, double fraction) = 0;
    virtual void EndProgress() = 0;

    // The native window that shows the image, for the tool window to stay with, and where it is
    // on the screen; 0 and an empty rectangle when unknown.
    virtual WId Window() const = 0;
    virtual QRect WindowGeometry() const = 0;
};

}  // namespace gimphost

#endif
