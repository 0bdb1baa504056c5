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

#include <atomic>
#include <cstdint>
#include <functional>

namespace host {

inline constexpr int kDefaultFrameCount = 48;

struct GrowthFrame {
    int sweeps = 0;  // 0: the seeded picture
    QImage picture;
};

// What a recording tells the one who asked for it; each may be empty.
struct GrowthObserver {
    // Before each run: `done` runs of `total`, `total` being 0 while the length of the growth is
    // still being found. False ends the recording: no frames, and `error` says it was stopped.
    std::function<bool(int done, int total)> progress;
    // After each request the module makes during the recording's runs.
    std::function<void(int32_t request)> requestServed;
};

// Runs `original` again for every frame, aside from the session's document: the session's
// picture, undo history and listener, and the window's settings, are as they were afterwards
// (the listener hears nothing of the runs but a closed window). `finished` is the result of the
// full run of `original` with the window's settings as they are (its seed set), or null to have
// it made here; `frameCount` (2 or more) is the most frames made: the frames lie at distinct
// sweeps, and a frame that looks like the one before it is left out, so a short growth gives
// fewer. The last frame is the finished picture. Empty list and `error` when a run fails.
QList<GrowthFrame> RecordGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const QImage &finished,
                                int frameCount, QString *error, const GrowthObserver &observer = {});

// frame-000.png, frame-001.png, ... in `folder` (made when missing).
bool WriteFrames(const QList<GrowthFrame> &frames, const QString &folder, QString *error);

// An animated WebP that loops: the seeded picture shown for half a second, each frame for 80 ms,
// the finished picture for two seconds. Quality 100 is lossless. The file appears whole or not at
// all; `stop`, when given and set (from another thread), ends the encoding between two frames
// and writes nothing.
bool WriteAnimation(const QList<GrowthFrame> &frames, const QString &path, int quality, QString *error,
                    const std::atomic<bool> *stop = nullptr);

// Whether this build can write animated WebP.
bool CanWriteAnimation();

}  // namespace host

#endif
