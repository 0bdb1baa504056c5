// host/growth/ (morvalen_host_growth): the growth animation, shared by the batch program
// (--animation, --frames) and the editor (its export dialog lives in editor/). It drives a module
// through hostkit/ and writes through host/pictures/ and host/files/; it includes neither program.
//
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
#include "PictureFiles.h"

#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace host {

inline constexpr int kDefaultFrameCount = 48;

struct GrowthFrame {
    int sweeps = 0;  // 0: the seeded picture
    QImage picture;
};

// Where the frames of a recording go, one by one as they are made, so that no more than the
// frame at hand needs to be kept.
class GrowthSink {
public:
    virtual ~GrowthSink() = default;
    // The next frame. False (and `error`) ends the recording.
    virtual bool Add(const GrowthFrame &frame, QString *error) = 0;
    // After the last frame: whatever is left to write. False (and `error`) when it fails.
    virtual bool Finish(QString *error) = 0;
};

// What a recording tells the one who asked for it; each may be empty.
struct GrowthObserver {
    // Before each run: `done` runs of `total`, `total` being 0 while the length of the growth is
    // still being found. False ends the recording: no frames, and `error` says it was stopped.
    std::function<bool(int done, int total)> progress;
    // After each request the module makes during the recording's runs.
    std::function<void(int32_t request)> requestServed;
};

struct GrowthSummary {
    int frames = 0;  // frames handed to the sink; 0 when the recording failed
    int sweeps = 0;  // the sweeps of the last frame
};

// Runs `original` again for every frame, aside from the session's document: the session's
// picture, undo history and listener, and the window's settings, are as they were afterwards
// (the listener hears nothing of the runs but a closed window). `finished` is the result of the
// full run of `original` with the window's settings as they are (its seed set), or null to have
// it made here; `frameCount` (2 or more) is the most frames made: the frames lie at distinct
// sweeps, and a frame that looks like the one before it is left out, so a short growth gives
// fewer. The last frame is the finished picture. Each frame goes to `sink` as soon as it is
// made; Finish is the caller's. No frames and `error` when a run or the sink fails.
GrowthSummary RecordGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const QImage &finished,
                           int frameCount, GrowthSink &sink, QString *error, const GrowthObserver &observer = {});

// A seed for a recording that was given none, from the host's random source: the frames are
// states of one run only when every run of the recording has the same seed.
qint64 RandomGrowthSeed();

// The names of frame files, frame-000.png, frame-001.png, ...: every name of that pattern in a
// frames folder belongs to the frames.
const QRegularExpression &FrameFileNames();

// frame-000.png, frame-001.png, ... in `folder` (made at the first frame when missing), each
// file written whole as its frame comes. Finish removes the frames of an earlier recording there
// that this one did not replace, and nothing else.
class FrameFiles : public GrowthSink {
public:
    FrameFiles(QString folder, const WriteOptions &options) : folder_(std::move(folder)), options_(options) {}
    bool Add(const GrowthFrame &frame, QString *error) override;
    bool Finish(QString *error) override;

private:
    QString folder_;
    WriteOptions options_;
    int count_ = 0;
};

// An animated WebP that loops: the seeded picture shown for half a second, each frame for 80 ms,
// the finished picture for two seconds. Quality 100 is lossless. Each frame is encoded as it
// comes; the file appears whole at Finish, or not at all. `stop`, when given and set (from
// another thread), makes the next Add or Finish fail and write nothing.
class AnimationWriter : public GrowthSink {
public:
    AnimationWriter(QString path, int quality, const std::atomic<bool> *stop = nullptr);
    ~AnimationWriter() override;
    AnimationWriter(const AnimationWriter &) = delete;
    AnimationWriter &operator=(const AnimationWriter &) = delete;

    bool Add(const GrowthFrame &frame, QString *error) override;
    bool Finish(QString *error) override;

private:
    struct Encoder;
    bool Stopped(QString *error) const;

    QString path_;
    int quality_;
    const std::atomic<bool> *stop_;
    std::unique_ptr<Encoder> encoder_;
};

// Hands the frames to `sinks`, in order, on a thread of its own, so that encoding a frame
// overlaps the run of the next; one frame at a time is under way. `whileWaiting`, when given, is
// called every few milliseconds while Add or Finish waits for the thread (an editor's events).
// The sinks must outlive the pipe.
class FramePipe : public GrowthSink {
public:
    explicit FramePipe(QList<GrowthSink *> sinks, std::function<void()> whileWaiting = {});
    ~FramePipe() override;
    FramePipe(const FramePipe &) = delete;
    FramePipe &operator=(const FramePipe &) = delete;

    bool Add(const GrowthFrame &frame, QString *error) override;
    bool Finish(QString *error) override;
    // Whether a sink failed (rather than the recording).
    bool Failed() const { return failed_; }

private:
    bool Settle(QString *error);

    QList<GrowthSink *> sinks_;
    std::function<void()> whileWaiting_;
    std::future<QString> pending_;  // the frame under way: empty when it went well, else the error
    bool failed_ = false;
};

// Whether this build can write animated WebP.
bool CanWriteAnimation();

}  // namespace host

#endif
