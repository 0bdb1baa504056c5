// The painting as it grows: frames of one seeded run at evenly spaced sweeps, from the seeded
// picture to the finished one, as PNG files and as an animated WebP.
//
// The frames come from repeated runs of the same picture with "Max iterations:" set to the
// sweep wanted: with a fixed seed a run stopped after k sweeps is exactly the first k sweeps of
// the full run, so the host needs nothing from the module beyond what --set does. The seeded
// picture is the output as it stands at the module's "seeding done" request.
#ifndef MORVALEN_HOST_GROWTH_ANIMATION_H
#define MORVALEN_HOST_GROWTH_ANIMATION_H

#include "HostSession.h"
#include "PanelAutomation.h"

#include <QImage>
#include <QList>
#include <QString>

namespace host {

inline constexpr int kDefaultFrameCount = 48;

struct GrowthFrame {
    int sweeps = 0;  // 0: the seeded picture
    QImage picture;
};

// Runs the picture again for every frame. `finished` is the result of the full run with the
// window's settings as they are (its seed set); `frameCount` (2 or more) is the most frames
// made: the frames lie at distinct sweeps, and a frame that looks like the one before it is left
// out, so a short growth gives fewer. The last frame is `finished`. The window's "Max
// iterations:" and the session's picture are put back afterwards. Empty list and `error` when a
// run fails.
QList<GrowthFrame> RecordGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const QImage &finished,
                                int frameCount, QString *error);

// frame-000.png, frame-001.png, ... in `folder` (made when missing).
bool WriteFrames(const QList<GrowthFrame> &frames, const QString &folder, QString *error);

// An animated WebP that loops: the seeded picture shown for half a second, each frame for 80 ms,
// the finished picture for two seconds. Quality 100 is lossless.
bool WriteAnimation(const QList<GrowthFrame> &frames, const QString &path, int quality, QString *error);

// Whether this build can write animated WebP.
bool CanWriteAnimation();

}  // namespace host

#endif
