// Recording the growth of a run and writing it out.
#include "GrowthAnimation.h"

#include <QDir>
#include <QSaveFile>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <memory>

#ifdef MORVALEN_HAVE_WEBP
#include <webp/encode.h>
#include <webp/mux.h>
#endif

namespace host {

namespace {

// Object name of the spin edit that caps a run's sweeps. Rerun lowers it to stop a run early, and
// IterationsKept restores it.
constexpr const char *kIterations = "edItera";

// The session as the recording found it, put back when the recording ends however it ends. Its
// runs write no undo history.
class DocumentAside {
public:
    // The constructor captures the listener, picture and history flag before anything changes,
    // then turns history off for the reruns.
    explicit DocumentAside(HostSession &session)
        : session_(session), listener_(session.CurrentListener()), picture_(session.Picture()), keepHistory_(session.KeepsHistory()) {
        session_.SetKeepHistory(false);
    }
    // Restores the state in the reverse order it was changed: the run images are released first,
    // then the picture is put back, and only then the history flag and the listener.
    ~DocumentAside() {
        session_.ReleaseRunImages();
        session_.ExchangePicture(picture_);
        session_.SetKeepHistory(keepHistory_);
        session_.SetListener(listener_);
    }
    DocumentAside(const DocumentAside &) = delete;
    DocumentAside &operator=(const DocumentAside &) = delete;

    const HostSession::Listener &Listener() const { return listener_; }

private:
    HostSession &session_;
    const HostSession::Listener listener_;
    const QImage picture_;
    const bool keepHistory_;
};

// Reruns the effect on the original picture with a chosen sweep cap. Members are destroyed in
// reverse order, so aside_ restores the session when the Rerun goes away.
class Rerun {
public:
    Rerun(PanelAutomation &panel, HostSession &session, const QImage &original, const GrowthObserver &observer)
        : panel_(panel), session_(session), original_(original), observer_(observer), aside_(session) {}

    // The result of a run stopped after `sweeps`; null and `error` when it fails. `seeded`
    // receives the output at the seeding-done request.
    QImage Run(int sweeps, QString *error, QImage *seeded = nullptr) {
        // Sets the cap first. If the panel refuses, a null image is returned with error filled by
        // the panel.
        if (!panel_.Set(QStringLiteral("%1=%2").arg(QLatin1String(kIterations)).arg(sweeps), error)) return {};
        // The listener captures seeded and this by reference and is replaced on each Run. It
        // forwards each request to the observer, and at the seeding-done request it copies the run
        // output into *seeded. It keeps the windowClosed handler of the listener that was present
        // when the recording began.
        session_.SetListener({[&](int32_t request) {
                                  if (request == RequestSeedingDone && seeded != nullptr) *seeded = session_.RunOutput().copy();
                                  if (observer_.requestServed) observer_.requestServed(request);
                              },
                              {}, aside_.Listener().windowClosed});
        // Every run starts from the same original picture, so runs with different caps differ only
        // in where they stop.
        session_.ExchangePicture(original_);
        // A picture counts as handed back only when CompletedRuns has gone up; a click that ends
        // without completing a run leaves the count unchanged.
        const int before = session_.CompletedRuns();
        const bool clicked = panel_.ClickRun(error);
        // The run images are released whether or not the click succeeded.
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
        // With no progress callback the recording always goes on.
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
    // Example with maximum 100 and a growth that ends at 37: the caps 1, 2, 4, ..., 32 differ from
    // target and 64 matches, giving low 32 and high 64. Halving then tries 48, 40, 36, 38 and 37,
    // and returns 37. The count in runs carries across calls, and it is passed to Proceed with a
    // total of 0 because the total is not yet known.
    int low = 0, high = 1;
    for (;;) {
        if (!rerun.Proceed((*runs)++, 0, error)) return 0;
        // The seeded picture is captured only on the first run that finds it still null.
        const QImage result = rerun.Run(high, error, seeded->isNull() ? seeded : nullptr);
        if (result.isNull()) return 0;
        // The loop stops at maximum even without a match, so the result never goes above maximum.
        if (result == target || high >= maximum) break;
        low = high;
        high = std::min(maximum, high * 2);
    }
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (!rerun.Proceed((*runs)++, 0, error)) return 0;
        const QImage result = rerun.Run(middle, error);
        if (result.isNull()) return 0;
        if (result == target) high = middle;
        else low = middle;
    }
    return high;
}

// Puts the window's "Max iterations:" back as the recording found it.
class IterationsKept {
public:
    // The destructor writes the saved value back and ignores any error, since a destructor has no
    // way to report one.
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

QList<GrowthFrame> RecordGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const QImage &finished,
                                int frameCount, QString *error, const GrowthObserver &observer) {
    // Early stopping relies on this spin edit; without it no frame can be made.
    auto *iterations = panel.Window() == nullptr ? nullptr : panel.Window()->findChild<QSpinBox *>(QLatin1String(kIterations));
    if (iterations == nullptr) {
        *error = QStringLiteral("the tool window has no %1 spin edit to stop a run early").arg(QLatin1String(kIterations));
        return {};
    }
    // The window's current cap is both the longest run allowed and the value restored afterwards.
    const int maximum = iterations->value();
    const IterationsKept kept(panel, maximum);
    // Declared after kept, so rerun is destroyed first: the session is restored before the cap is.
    Rerun rerun(panel, session, original, observer);

    int runs = 0;
    QImage seeded;
    QImage target = finished;
    // When no finished picture is given, one run at the full cap produces the target and also
    // captures the seeded picture.
    if (target.isNull()) {
        if (!rerun.Proceed(runs++, 0, error)) return {};
        target = rerun.Run(maximum, error, &seeded);
        if (target.isNull()) return {};
    }
    const int sweeps = GrowthLength(rerun, target, maximum, &runs, &seeded, error);
    if (sweeps == 0) return {};

    QList<int> stops;  // the distinct sweeps the frames lie at
    // Frames are spread evenly over the sweeps, and a sweep repeated after rounding is dropped.
    // Example: frameCount 48 and 37 sweeps give steps 47. Then i=1 gives 1, i=2 gives 2, i=3
    // rounds to 2 again and is dropped, and i=47 gives 37.
    const int steps = std::max(1, frameCount - 1);
    for (int i = 1; i <= steps; ++i) {
        const int k = static_cast<int>(std::lround(static_cast<double>(i) * sweeps / steps));
        if (k > (stops.isEmpty() ? 0 : stops.last())) stops << k;
    }
    // Frame 0 is the seeded picture when one was captured, and the original otherwise. It is
    // converted to the target's format so the equality checks below compare like with like.
    QList<GrowthFrame> frames{{0, (seeded.isNull() ? original : seeded).convertToFormat(target.format())}};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const int k = stops[i];
        // The final stop reuses target without a run or a Proceed call. Progress is reported as i
        // of stops.size()-1.
        if (k != sweeps && !rerun.Proceed(static_cast<int>(i), static_cast<int>(stops.size()) - 1, error)) return {};
        QImage picture = k == sweeps ? target : rerun.Run(k, error);
        if (picture.isNull()) return {};
        // A picture equal to the previous frame is skipped, so there can be fewer frames than
        // frameCount.
        if (picture != frames.last().picture) frames.append({k, std::move(picture)});
    }
    return frames;
}

// Each frame goes through QSaveFile, so a file appears at its path only when commit succeeds.
bool WriteFrames(const QList<GrowthFrame> &frames, const QString &folder, QString *error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: cannot make the frame folder").arg(folder);
        return false;
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // The index is padded with zeros to at least three digits: 7 becomes frame-007.png.
        const QString path = QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(i, 3, 10, QLatin1Char('0')));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !frames[i].picture.save(&file, "PNG", 80) || !file.commit()) {
            *error = QStringLiteral("%1: cannot write the frame: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

// Decided when the program is built, by whether it was built with libwebp.
bool CanWriteAnimation() {
#ifdef MORVALEN_HAVE_WEBP
    return true;
#else
    return false;
#endif
}

#ifdef MORVALEN_HAVE_WEBP
namespace {

// Lets unique_ptr free the encoder on every return path.
struct EncoderDeleter {
    void operator()(WebPAnimEncoder *encoder) const { WebPAnimEncoderDelete(encoder); }
};
// Pairs WebPPictureInit with WebPPictureFree, so each frame's buffer is freed however the loop
// iteration ends.
struct PictureGuard {
    WebPPicture picture;
    PictureGuard() { WebPPictureInit(&picture); }
    ~PictureGuard() { WebPPictureFree(&picture); }
    PictureGuard(const PictureGuard &) = delete;
    PictureGuard &operator=(const PictureGuard &) = delete;
};
// Pairs WebPDataInit with WebPDataClear for the assembled bytes.
struct DataGuard {
    WebPData data;
    DataGuard() { WebPDataInit(&data); }
    ~DataGuard() { WebPDataClear(&data); }
    DataGuard(const DataGuard &) = delete;
    DataGuard &operator=(const DataGuard &) = delete;
};

}  // namespace
#endif

bool WriteAnimation(const QList<GrowthFrame> &frames, const QString &path, int quality, QString *error, const std::atomic<bool> *stop) {
#ifdef MORVALEN_HAVE_WEBP
    if (frames.isEmpty()) {
        *error = QStringLiteral("%1: no frames to write").arg(path);
        return false;
    }
    // The encoder is sized from the first frame.
    const QSize size = frames.first().picture.size();
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        *error = QStringLiteral("%1: this libwebp cannot write animations").arg(path);
        return false;
    }
    // A loop count of 0 makes the WebP animation repeat forever.
    options.anim_params.loop_count = 0;
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(WebPAnimEncoderNew(size.width(), size.height(), &options));
    WebPConfig config;
    if (!encoder || !WebPConfigInit(&config)) {
        *error = QStringLiteral("%1: cannot start the WebP encoder").arg(path);
        return false;
    }
    // Quality 100 selects lossless encoding; quality is then set to 70, which lossless mode uses
    // as compression effort rather than fidelity.
    config.lossless = quality >= 100 ? 1 : 0;
    config.quality = quality >= 100 ? 70.0f : static_cast<float>(quality);
    // Every frame is encoded more than once (as a key frame and as a change to the one before):
    // a faster method keeps the animation's cost near that of the runs.
    config.method = 2;
    int timestamp = 0;
    const auto stopped = [&] {
        if (stop == nullptr || !stop->load()) return false;
        *error = QStringLiteral("%1: the writing was stopped").arg(path);
        return true;
    };
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (stopped()) return false;
        // Every frame is converted to RGB32 so the BGRX import reads one known layout, with a row
        // stride taken from bytesPerLine.
        const QImage picture = frames[i].picture.convertToFormat(QImage::Format_RGB32);
        PictureGuard frame;
        frame.picture.use_argb = 1;
        frame.picture.width = picture.width();
        frame.picture.height = picture.height();
        if (!WebPPictureImportBGRX(&frame.picture, picture.constBits(), static_cast<int>(picture.bytesPerLine())) ||
            !WebPAnimEncoderAdd(encoder.get(), &frame.picture, timestamp, &config)) {
            *error = QStringLiteral("%1: cannot encode frame %2: %3").arg(path).arg(i).arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get())));
            return false;
        }
        // The first frame shows for 500 ms, the middle ones for 80 ms and the last for 2000 ms.
        // With three frames they start at 0, 500 and 580, and the end mark falls at 2580.
        timestamp += i == 0 ? 500 : i + 1 == frames.size() ? 2000 : 80;
    }
    DataGuard data;
    // Adding a null frame ends the animation, and its timestamp fixes how long the last frame
    // lasts.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) || !WebPAnimEncoderAssemble(encoder.get(), &data.data)) {
        *error = QStringLiteral("%1: cannot assemble the animation: %2").arg(path, QString::fromUtf8(WebPAnimEncoderGetError(encoder.get())));
        return false;
    }
    // The stop flag is checked again after assembly, before the file is touched.
    if (stopped()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data.data.bytes), static_cast<qint64>(data.data.size)) != static_cast<qint64>(data.data.size) ||
        !file.commit()) {
        *error = QStringLiteral("%1: cannot write the animation: %2").arg(path, file.errorString());
        return false;
    }
    return true;
#else
    // Built without libwebp, this function always fails with an error that names the path.
    Q_UNUSED(frames);
    Q_UNUSED(quality);
    Q_UNUSED(stop);
    *error = QStringLiteral("%1: this morvalen-host was built without libwebp (Debian: libwebp-dev)").arg(path);
    return false;
#endif
}

}  // namespace host
