// Recording the growth of a run and writing it out.
#include "GrowthAnimation.h"

#include "FileNames.h"
#include "SafeWriter.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSpinBox>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <memory>
#include <unistd.h>

#ifdef MORVALEN_HAVE_WEBP
#include <webp/encode.h>
#include <webp/mux.h>
#endif

namespace host {

namespace {

// This is the object name of the window's spin box, and also the key in the "name=value" settings
// handed to PanelAutomation::Set.
constexpr const char *kIterations = "edItera";

// The session as the recording found it, put back when the recording ends however it ends. Its
// runs write no undo history.
class DocumentAside {
public:
    // The listener, picture and history flag are saved, and history is turned off for the runs
    // that follow.
    explicit DocumentAside(HostSession &session)
        : session_(session),
          listener_(session.CurrentListener()),
          picture_(session.Picture()),
          keepHistory_(session.KeepsHistory()) {
        session_.SetKeepHistory(false);
    }
    ~DocumentAside() {
        // The picture is put back while history is still off; the saved flag and listener are
        // restored only after it.
        session_.ReleaseRunImages();
        session_.ExchangePicture(picture_);
        session_.SetKeepHistory(keepHistory_);
        session_.SetListener(listener_);
    }
    DocumentAside(const DocumentAside &) = delete;
    DocumentAside &operator=(const DocumentAside &) = delete;

    // Gives Rerun the saved listener so that it can pass on only the closed-window notice.
    const HostSession::Listener &Listener() const { return listener_; }

private:
    HostSession &session_;
    const HostSession::Listener listener_;
    const QImage picture_;
    const bool keepHistory_;
};

// Rerun owns the DocumentAside, so making a Rerun sets the document aside and destroying it
// restores it. original_ and observer_ are held by reference and must outlive it.
class Rerun {
public:
    Rerun(PanelAutomation &panel, HostSession &session, const QImage &original, const GrowthObserver &observer)
        : panel_(panel), session_(session), original_(original), observer_(observer), aside_(session) {}

    // The result of a run stopped after `sweeps`; null and `error` when it fails. `seeded`
    // receives the output at the seeding-done request.
    QImage Run(int sweeps, QString *error, QImage *seeded = nullptr) {
        if (!panel_.Set(QStringLiteral("%1=%2").arg(QLatin1String(kIterations)).arg(sweeps), error)) return {};
        // The listener stays installed after Run returns, until the next Run replaces it or
        // DocumentAside restores the saved one.
        session_.SetListener({[&](int32_t request) {
                                  if (request == RequestSeedingDone && seeded != nullptr)
                                      *seeded = session_.RunOutput().copy();
                                  if (observer_.requestServed) observer_.requestServed(request);
                              },
                              {},
                              aside_.Listener().windowClosed});
        // Each run starts from the original picture, so runs do not build on each other.
        session_.ExchangePicture(original_);
        // A successful click that completes no run is caught by comparing the count before and
        // after.
        const int before = session_.CompletedRuns();
        const bool clicked = panel_.ClickRun(error);
        // Run images are released whether or not the click succeeded.
        session_.ReleaseRunImages();
        if (!clicked) return {};
        if (session_.CompletedRuns() == before) {
            *error = QStringLiteral("a run of %1 sweeps handed back no picture").arg(sweeps);
            return {};
        }
        return session_.Picture();
    }

    // Asks the observer whether to go on; false (and `error`) when it says stop.
    bool Proceed(int done, int total, QString *error) const {
        // Without a progress function the recording always goes on.
        if (!observer_.progress || observer_.progress(done, total)) return true;
        *error = QStringLiteral("the recording of the growth was stopped");
        return false;
    }

private:
    PanelAutomation &panel_;
    HostSession &session_;
    const QImage &original_;
    const GrowthObserver &observer_;
    DocumentAside aside_;
};

// The sweeps the growth took: the fewest after which the picture is `target` (a run may stop
// before "Max iterations:" when nothing grows). Doubling, then halving. 0 when a run fails.
int GrowthLength(Rerun &rerun, const QImage &target, int maximum, int *runs, QImage *seeded, QString *error) {
    // First, high doubles (1, 2, 4, ...) up to `maximum` until the result equals the target; then
    // the gap is halved. With growth ending at sweep 5 and maximum 100, runs at 1, 2, 4, 8 give
    // low 4 and high 8; 6 matches, so high becomes 6; 5 matches, so high becomes 5, and 5 is
    // returned.
    int low = 0, high = 1;
    for (;;) {
        if (!rerun.Proceed((*runs)++, 0, error)) return 0;
        // The seeded picture is captured only on a run where none has been caught yet.
        const QImage result = rerun.Run(high, error, seeded->isNull() ? seeded : nullptr);
        if (result.isNull()) return 0;
        // Reaching `maximum` also ends the doubling, even without a match.
        if (result == target || high >= maximum) break;
        low = high;
        high = std::min(maximum, high * 2);
    }
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (!rerun.Proceed((*runs)++, 0, error)) return 0;
        const QImage result = rerun.Run(middle, error);
        if (result.isNull()) return 0;
        if (result == target)
            high = middle;
        else
            low = middle;
    }
    return high;
}

// Puts the window's "Max iterations:" back as the recording found it.
class IterationsKept {
public:
    // The destructor resets the spin box value and ignores any error.
    IterationsKept(PanelAutomation &panel, int value) : panel_(panel), value_(value) {}
    ~IterationsKept() {
        QString ignored;
        panel_.Set(QStringLiteral("%1=%2").arg(QLatin1String(kIterations)).arg(value_), &ignored);
    }
    IterationsKept(const IterationsKept &) = delete;
    IterationsKept &operator=(const IterationsKept &) = delete;

private:
    PanelAutomation &panel_;
    const int value_;
};

}  // namespace

GrowthSummary RecordGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const QImage &finished,
                           int frameCount, GrowthSink &sink, QString *error, const GrowthObserver &observer) {
    // Without a window or without the spin box, the length of the growth cannot be found.
    auto *iterations =
        panel.Window() == nullptr ? nullptr : panel.Window()->findChild<QSpinBox *>(QLatin1String(kIterations));
    if (iterations == nullptr) {
        *error =
            QStringLiteral("the tool window has no %1 spin edit to stop a run early").arg(QLatin1String(kIterations));
        return {};
    }
    const int maximum = iterations->value();
    // `kept` is made before `rerun`, so on return the document is restored first and the spin box
    // value after it.
    const IterationsKept kept(panel, maximum);
    Rerun rerun(panel, session, original, observer);

    int runs = 0;
    QImage seeded;
    QImage target = finished;
    // With no finished picture given, one full run makes it and also captures the seeded picture.
    if (target.isNull()) {
        if (!rerun.Proceed(runs++, 0, error)) return {};
        target = rerun.Run(maximum, error, &seeded);
        if (target.isNull()) return {};
    }
    // A return of 0 means GrowthLength failed and has set `error`.
    const int sweeps = GrowthLength(rerun, target, maximum, &runs, &seeded, error);
    if (sweeps == 0) return {};

    QList<int> stops;  // the distinct sweeps the frames lie at
    // There are frameCount - 1 intervals after the seeded frame. With 48 frames and 20 sweeps, k =
    // round(i*20/47): i=1 gives 0, which is dropped, and i=2 gives 1. The distinct stops are
    // 1..20, so 21 frames at most.
    const int steps = std::max(1, frameCount - 1);
    for (int i = 1; i <= steps; ++i) {
        const int k = static_cast<int>(std::lround(static_cast<double>(i) * sweeps / steps));
        // Only stops greater than the last one are kept, which drops 0 and repeats and keeps the
        // list increasing.
        if (k > (stops.isEmpty() ? 0 : stops.last())) stops << k;
    }
    // Only the frame before is kept, to leave out one that looks the same.
    GrowthFrame last{0, (seeded.isNull() ? original : seeded).convertToFormat(target.format())};
    // The seeded picture's memory is freed; only `last` holds it now.
    seeded = QImage();
    if (!sink.Add(last, error)) return {};
    GrowthSummary summary{1, 0};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const int k = stops[i];
        // The final stop reuses `target` without a run, so it gets no progress call.
        if (k != sweeps && !rerun.Proceed(static_cast<int>(i), static_cast<int>(stops.size()) - 1, error)) return {};
        QImage picture = k == sweeps ? target : rerun.Run(k, error);
        if (picture.isNull()) return {};
        // A picture equal to the one before is skipped, and `last` keeps the earlier one.
        if (picture == last.picture) continue;
        last = {k, std::move(picture)};
        if (!sink.Add(last, error)) return {};
        summary = {summary.frames + 1, k};
    }
    return summary;
}

// bounded returns a value in [0, 2^30), so the seed is never negative.
qint64 RandomGrowthSeed() { return static_cast<qint64>(QRandomGenerator::global()->bounded(1u << 30)); }

const QRegularExpression &FrameFileNames() {
    // The "3 or more digits" rule lets frame-1000.png match once there are more than 1000 frames.
    static const QRegularExpression names(QStringLiteral("^frame-(\\d{3,})\\.png$"));
    return names;
}

bool FrameFiles::Add(const GrowthFrame &frame, QString *error) {
    // The folder is made only for the first frame. Files are numbered from count_, padded to 3
    // digits, so count 7 gives frame-007.png.
    if (count_ == 0 && !MakeFolders(folder_, error)) return false;
    const QString path = QDir(folder_).filePath(QStringLiteral("frame-%1.png").arg(count_, 3, 10, QLatin1Char('0')));
    if (!WritePicture(frame.picture, path, options_, error)) return false;
    ++count_;
    return true;
}

bool FrameFiles::Finish(QString *error) {
    // With no frame written, the frames of an earlier recording are left alone.
    if (count_ == 0) return true;
    const QByteArray folder = NativeName(folder_);
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir) {
        *error = QStringLiteral("%1: cannot read the frame folder: %2").arg(folder_, SystemReason(errno));
        return false;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        const QRegularExpressionMatch frame = FrameFileNames().match(QString::fromLatin1(entry->d_name));
        // Only frames numbered from count_ upward are removed: frames below it were just
        // overwritten. With 20 frames written, frame-030.png from a longer earlier recording goes.
        if (!frame.hasMatch() || frame.captured(1).toInt() < count_) continue;
        // ENOENT is tolerated, since the file may have gone already.
        if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) != 0 && errno != ENOENT) {
            *error = QStringLiteral("%1/%2: cannot remove this frame of an earlier recording: %3")
                         .arg(folder_, QString::fromLatin1(entry->d_name), SystemReason(errno));
            return false;
        }
    }
    return true;
}

FramePipe::FramePipe(QList<GrowthSink *> sinks, std::function<void()> whileWaiting)
    : sinks_(std::move(sinks)), whileWaiting_(std::move(whileWaiting)) {}

// The destructor waits for the task under way, whose lambda captures `this`, so that it never
// outlives the pipe.
FramePipe::~FramePipe() {
    QString ignored;
    Settle(&ignored);
}

// get() leaves the future invalid, so a second Settle returns true at once. With whileWaiting set,
// the wait polls every 30 ms.
bool FramePipe::Settle(QString *error) {
    if (!pending_.valid()) return true;
    if (whileWaiting_)
        while (pending_.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready) whileWaiting_();
    const QString failure = pending_.get();
    if (failure.isEmpty()) return true;
    // failed_ is set only for a sink's error, never for an observer's stop.
    failed_ = true;
    *error = failure;
    return false;
}

bool FramePipe::Add(const GrowthFrame &frame, QString *error) {
    if (!Settle(error)) return false;
    // The frame is captured by value, so the caller's frame can change while the task runs.
    pending_ = std::async(std::launch::async, [this, frame] {
        QString failure;
        for (GrowthSink *sink : sinks_)
            if (!sink->Add(frame, &failure))
                return failure.isEmpty() ? QStringLiteral("a frame was not written") : failure;
        return QString();
    });
    return true;
}

bool FramePipe::Finish(QString *error) {
    if (!Settle(error)) return false;
    // Finish runs on the same thread as the sinks' Add calls and is then waited for.
    pending_ = std::async(std::launch::async, [this] {
        QString failure;
        for (GrowthSink *sink : sinks_)
            if (!sink->Finish(&failure))
                return failure.isEmpty() ? QStringLiteral("the frames were not written") : failure;
        return QString();
    });
    return Settle(error);
}

bool CanWriteAnimation() {
#ifdef MORVALEN_HAVE_WEBP
    return true;
#else
    return false;
#endif
}

#ifdef MORVALEN_HAVE_WEBP
namespace {

struct EncoderDeleter {
    void operator()(WebPAnimEncoder *encoder) const { WebPAnimEncoderDelete(encoder); }
};
struct PictureGuard {
    WebPPicture picture;
    PictureGuard() { WebPPictureInit(&picture); }
    ~PictureGuard() { WebPPictureFree(&picture); }
    PictureGuard(const PictureGuard &) = delete;
    PictureGuard &operator=(const PictureGuard &) = delete;
};
struct DataGuard {
    WebPData data;
    DataGuard() { WebPDataInit(&data); }
    ~DataGuard() { WebPDataClear(&data); }
    DataGuard(const DataGuard &) = delete;
    DataGuard &operator=(const DataGuard &) = delete;
};

}  // namespace

// The encoder, started at the first frame, which gives the size.
struct AnimationWriter::Encoder {
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder;
    WebPConfig config;
    int frames = 0;
    int timestamp = 0;  // of the frame last added
};
#else
struct AnimationWriter::Encoder {};
#endif

AnimationWriter::AnimationWriter(QString path, int quality, const std::atomic<bool> *stop)
    : path_(std::move(path)), quality_(quality), stop_(stop) {}

AnimationWriter::~AnimationWriter() = default;

bool AnimationWriter::Stopped(QString *error) const {
    // With no stop flag given, writing is never stopped.
    if (stop_ == nullptr || !stop_->load()) return false;
    *error = QStringLiteral("%1: the writing was stopped").arg(path_);
    return true;
}

bool AnimationWriter::Add(const GrowthFrame &frame, QString *error) {
#ifdef MORVALEN_HAVE_WEBP
    if (Stopped(error)) return false;
    // The encoder is made at the first frame, whose width and height size the animation.
    if (!encoder_) {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options)) {
            *error = QStringLiteral("%1: this libwebp cannot write animations").arg(path_);
            return false;
        }
        // In libwebp a loop count of 0 means the animation loops forever.
        options.anim_params.loop_count = 0;
        auto encoder = std::make_unique<Encoder>();
        encoder->encoder.reset(WebPAnimEncoderNew(frame.picture.width(), frame.picture.height(), &options));
        if (!encoder->encoder || !WebPConfigInit(&encoder->config)) {
            *error = QStringLiteral("%1: cannot start the WebP encoder").arg(path_);
            return false;
        }
        // For lossless output libwebp reads quality as compression effort; 70 is used then.
        encoder->config.lossless = quality_ >= 100 ? 1 : 0;
        encoder->config.quality = quality_ >= 100 ? 70.0f : static_cast<float>(quality_);
        // Every frame is encoded more than once (as a key frame and as a change to the one
        // before): a faster method keeps the animation's cost near that of the runs.
        encoder->config.method = 2;
        encoder_ = std::move(encoder);
    }
    // A frame lasts until the next one's timestamp: the seeded picture half a second, the others
    // 80 ms; the last one's time is set at Finish.
    if (encoder_->frames > 0) encoder_->timestamp += encoder_->frames == 1 ? 500 : 80;
    // RGB32 gives 32-bit pixels with no alpha, the layout ImportBGRX is fed here, with
    // bytesPerLine as the stride.
    const QImage picture = frame.picture.convertToFormat(QImage::Format_RGB32);
    PictureGuard webp;
    webp.picture.use_argb = 1;
    webp.picture.width = picture.width();
    webp.picture.height = picture.height();
    if (!WebPPictureImportBGRX(&webp.picture, picture.constBits(), static_cast<int>(picture.bytesPerLine())) ||
        !WebPAnimEncoderAdd(encoder_->encoder.get(), &webp.picture, encoder_->timestamp, &encoder_->config)) {
        *error = QStringLiteral("%1: cannot encode frame %2: %3")
                     .arg(path_)
                     .arg(encoder_->frames)
                     .arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder_->encoder.get())));
        return false;
    }
    // A frame is counted only once it has been encoded.
    ++encoder_->frames;
    return true;
#else
    Q_UNUSED(frame);
    *error = QStringLiteral("%1: this morvalen-host was built without libwebp (Debian: libwebp-dev)").arg(path_);
    return false;
#endif
}

bool AnimationWriter::Finish(QString *error) {
#ifdef MORVALEN_HAVE_WEBP
    // No encoder means Add never succeeded, so there is nothing to write.
    if (!encoder_) {
        *error = QStringLiteral("%1: no frames to write").arg(path_);
        return false;
    }
    if (Stopped(error)) return false;
    // A lone frame keeps the seeded picture's half second; the finished picture stays two.
    const int end = encoder_->timestamp + (encoder_->frames == 1 ? 500 : 2000);
    DataGuard data;
    // A null frame with the end timestamp closes the animation, as libwebp expects.
    if (!WebPAnimEncoderAdd(encoder_->encoder.get(), nullptr, end, nullptr) ||
        !WebPAnimEncoderAssemble(encoder_->encoder.get(), &data.data)) {
        *error = QStringLiteral("%1: cannot assemble the animation: %2")
                     .arg(path_, QString::fromUtf8(WebPAnimEncoderGetError(encoder_->encoder.get())));
        return false;
    }
    // The encoder is freed before the file is written to save memory.
    encoder_.reset();  // its frames live on in `data` only
    // The stop flag is checked again, since assembling can take time.
    if (Stopped(error)) return false;
    // fromRawData does not copy, so `data` must live until WriteWholeFile returns, which the guard
    // ensures.
    return WriteWholeFile(path_,
                          QByteArray::fromRawData(reinterpret_cast<const char *>(data.data.bytes),
                                                  static_cast<qsizetype>(data.data.size)),
                          error);
#else
    *error = QStringLiteral("%1: this morvalen-host was built without libwebp (Debian: libwebp-dev)").arg(path_);
    return false;
#endif
}

}  // namespace host
