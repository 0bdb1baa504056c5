// Recording the growth of a run and writing it out.
#include "GrowthAnimation.h"

#include <QDir>
#include <QSaveFile>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#ifdef MORVALEN_HAVE_WEBP
#include <webp/encode.h>
#include <webp/mux.h>
#endif

namespace host {

namespace {

constexpr const char *kIterations = "edItera";

class Rerun {
public:
    Rerun(PanelAutomation &panel, HostSession &session, const QImage &original) : panel_(panel), session_(session), original_(original) {}

    // The result of a run stopped after `sweeps`; null and `error` when it fails. `seeded`
    // receives the output at the seeding-done request.
    QImage Run(int sweeps, QString *error, QImage *seeded = nullptr) {
        if (!panel_.Set(QStringLiteral("%1=%2").arg(QLatin1String(kIterations)).arg(sweeps), error)) return {};
        session_.SetListener({[&](int32_t request) {
                                  if (request == RequestSeedingDone && seeded != nullptr) *seeded = session_.RunOutput().copy();
                              },
                              {}, {}});
        session_.SetPicture(original_);
        const int before = session_.CompletedRuns();
        const bool clicked = panel_.ClickRun(error);
        session_.SetListener({});
        session_.ReleaseRunImages();
        if (!clicked) return {};
        if (session_.CompletedRuns() == before) {
            *error = QStringLiteral("a run of %1 sweeps handed back no picture").arg(sweeps);
            return {};
        }
        return session_.Picture();
    }

private:
    PanelAutomation &panel_;
    HostSession &session_;
    const QImage &original_;
};

}  // namespace

QList<GrowthFrame> RecordGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const QImage &finished,
                                int frameCount, QString *error) {
    QList<GrowthFrame> frames;
    auto *iterations = panel.Window() == nullptr ? nullptr : panel.Window()->findChild<QSpinBox *>(QLatin1String(kIterations));
    if (iterations == nullptr) {
        *error = QStringLiteral("the tool window has no %1 spin edit to stop a run early").arg(QLatin1String(kIterations));
        return frames;
    }
    const int maximum = iterations->value();
    Rerun rerun(panel, session, original);
    const QImage &target = finished;

    // The sweeps the growth took: the fewest after which the picture is the finished one (a run
    // may stop before "Max iterations:" when nothing grows). Doubling, then halving.
    QImage seeded;
    int low = 0, high = 1;
    bool ok = true;
    for (bool first = true;; first = false) {
        const QImage result = rerun.Run(high, error, first ? &seeded : nullptr);
        if (result.isNull()) {
            ok = false;
            break;
        }
        if (result == target || high >= maximum) break;
        low = high;
        high = std::min(maximum, high * 2);
    }
    while (ok && high - low > 1) {
        const int middle = low + (high - low) / 2;
        const QImage result = rerun.Run(middle, error);
        if (result.isNull()) ok = false;
        else if (result == target) high = middle;
        else low = middle;
    }
    const int sweeps = high;

    if (ok) {
        frames.append({0, (seeded.isNull() ? original : seeded).convertToFormat(finished.format())});
        const int steps = std::max(1, frameCount - 1);
        int last = 0;
        for (int i = 1; i <= steps && ok; ++i) {
            const int k = static_cast<int>(std::lround(static_cast<double>(i) * sweeps / steps));
            if (k <= last) continue;
            last = k;
            QImage picture = k == sweeps ? target : rerun.Run(k, error);
            if (picture.isNull()) ok = false;
            else if (picture != frames.last().picture) frames.append({k, picture});
        }
    }
    QString ignored;
    panel.Set(QStringLiteral("%1=%2").arg(QLatin1String(kIterations)).arg(maximum), &ignored);
    session.SetPicture(finished);
    if (!ok) frames.clear();
    return frames;
}

bool WriteFrames(const QList<GrowthFrame> &frames, const QString &folder, QString *error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: cannot make the frame folder").arg(folder);
        return false;
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(i, 3, 10, QLatin1Char('0')));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !frames[i].picture.save(&file, "PNG", 80) || !file.commit()) {
            *error = QStringLiteral("%1: cannot write the frame: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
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
#endif

bool WriteAnimation(const QList<GrowthFrame> &frames, const QString &path, int quality, QString *error) {
#ifdef MORVALEN_HAVE_WEBP
    if (frames.isEmpty()) {
        *error = QStringLiteral("%1: no frames to write").arg(path);
        return false;
    }
    const QSize size = frames.first().picture.size();
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        *error = QStringLiteral("%1: this libwebp cannot write animations").arg(path);
        return false;
    }
    options.anim_params.loop_count = 0;
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(WebPAnimEncoderNew(size.width(), size.height(), &options));
    WebPConfig config;
    if (!encoder || !WebPConfigInit(&config)) {
        *error = QStringLiteral("%1: cannot start the WebP encoder").arg(path);
        return false;
    }
    config.lossless = quality >= 100 ? 1 : 0;
    config.quality = quality >= 100 ? 70.0f : static_cast<float>(quality);
    // Every frame is encoded more than once (as a key frame and as a change to the one before):
    // a faster method keeps the animation's cost near that of the runs.
    config.method = 2;
    int timestamp = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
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
        timestamp += i == 0 ? 500 : i + 1 == frames.size() ? 2000 : 80;
    }
    DataGuard data;
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) || !WebPAnimEncoderAssemble(encoder.get(), &data.data)) {
        *error = QStringLiteral("%1: cannot assemble the animation: %2").arg(path, QString::fromUtf8(WebPAnimEncoderGetError(encoder.get())));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data.data.bytes), static_cast<qint64>(data.data.size)) != static_cast<qint64>(data.data.size) ||
        !file.commit()) {
        *error = QStringLiteral("%1: cannot write the animation: %2").arg(path, file.errorString());
        return false;
    }
    return true;
#else
    Q_UNUSED(frames);
    Q_UNUSED(quality);
    *error = QStringLiteral("%1: this morvalen-host was built without libwebp (Debian: libwebp-dev)").arg(path);
    return false;
#endif
}

}  // namespace host
