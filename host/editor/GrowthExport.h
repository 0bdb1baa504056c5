// File > "Export growth animation...": the growth of the editor's picture under the tool window's
// settings, as an animated WebP whose last frame is what Run paints with the same seed.
//
// The frames are recorded aside from the document (GrowthAnimation.h): the picture shown, its
// undo history, the session's listener and the tool window's settings are as they were
// afterwards, whether the export succeeds, fails or is cancelled. While it lasts a modal progress
// dialog shows how far it is; its Cancel (or Escape) stops the run under way at the end of its
// sweep, or the writing between two frames, and leaves no file behind.
#ifndef MORVALEN_HOST_GROWTH_EXPORT_H
#define MORVALEN_HOST_GROWTH_EXPORT_H

#include "GrowthAnimation.h"
#include "HostSession.h"
#include "PictureFiles.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace host {

struct GrowthExportRequest {
    QString path;  // an animated WebP
    int frameCount = kDefaultFrameCount;
    int quality = kDefaultQuality;  // 100: lossless
    int start = 0;                  // the picture it starts from: an index into the GrowthStart list
};

// A picture the effect can be animated on: the picture before the effect, as the user knows it.
struct GrowthStart {
    QString description;  // "the picture as opened (coffee.png)"
    QImage picture;
};

// The dialog that asks for the file, the frame count and the quality, starting from `proposed`,
// and, when `starts` offers more than one, the picture to start from (the first by default); it
// names the picture the animation starts from either way. Nothing when the user cancels. The
// path it gives ends in .webp.
std::optional<GrowthExportRequest> AskGrowthExport(QWidget *parent, const GrowthExportRequest &proposed,
                                                   const QList<GrowthStart> &starts);

struct GrowthExportResult {
    enum class Outcome { kWritten, kCancelled, kFailed };
    Outcome outcome = Outcome::kFailed;
    QString error;     // kFailed: what went wrong
    int frames = 0;    // kWritten: frames in the file
    qint64 seed = -1;  // the seed the runs used
};

// Records the growth of the effect on `start` with the tool window's settings and writes it; the
// session's picture and history stay as they are. The tool window's seed is used; a window
// without one gets a random seed for the export (and has none again afterwards). The progress
// dialog belongs to `dialogParent`.
GrowthExportResult ExportGrowth(QWidget *toolWindow, HostSession &session, const QImage &start,
                                const GrowthExportRequest &request, QWidget *dialogParent);

}  // namespace host

#endif
