// The headless main job.
#include "BatchJob.h"

#include "EffectModule.h"
#include "FileNames.h"
#include "GrowthAnimation.h"
#include "HostSession.h"
#include "Looks.h"
#include "PanelAutomation.h"
#include "PictureFiles.h"
#include "WorkerPool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// File names in the text go out as the bytes they are.
void Print(const QString &text) {
    std::fputs(NativeName(text).constData(), stderr);
    std::fputc('\n', stderr);
}

void Fail(const QString &text) { Print(QStringLiteral("morvalen-host: error: ") + text); }

// Echoes the stage label whenever the panel repaints it with a new text, and the time label on a
// terminal, so progress shows while the module runs without dispatching events.
class StageEcho : public QObject {
public:
    StageEcho(QWidget *window, QString prefix, bool quiet) : prefix_(std::move(prefix)), quiet_(quiet), terminal_(isatty(2) != 0) {
        stage_ = window->findChild<QLabel *>(QStringLiteral("labStage"));
        time_ = window->findChild<QLabel *>(QStringLiteral("labTime"));
        if (stage_ != nullptr) stage_->installEventFilter(this);
        if (time_ != nullptr && terminal_) time_->installEventFilter(this);
    }
    ~StageEcho() override {
        if (stage_ != nullptr) stage_->removeEventFilter(this);
        if (time_ != nullptr) time_->removeEventFilter(this);
        EndLine();
    }
    StageEcho(const StageEcho &) = delete;
    StageEcho &operator=(const StageEcho &) = delete;

    void SetPrefix(const QString &prefix) { prefix_ = prefix; }
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // Also called at the module's requests, in case the panel changes the text without a repaint.
    void Check() {
        if (stage_ == nullptr || quiet_ || stage_->text() == lastStage_) return;
        lastStage_ = stage_->text();
        EndLine();
        Print(QStringLiteral("%1: %2").arg(prefix_, lastStage_));
    }
    void Reset() { lastStage_.clear(); }
    void Skip() {
        if (stage_ != nullptr) lastStage_ = stage_->text();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint) return false;
        if (watched == stage_) Check();
        if (watched == time_ && !quiet_ && time_->text() != lastTime_) {
            lastTime_ = time_->text();
            std::fprintf(stderr, "\r  %s ", qPrintable(lastTime_));
            std::fflush(stderr);
            openLine_ = true;
        }
        return false;
    }

private:
    void EndLine() {
        if (openLine_) std::fputc('\n', stderr);
        openLine_ = false;
    }

    QString prefix_;
    bool quiet_;
    bool terminal_;
    bool openLine_ = false;
    QLabel *stage_ = nullptr;
    QLabel *time_ = nullptr;
    QString lastStage_, lastTime_;
};

double Milliseconds(std::chrono::nanoseconds time) { return static_cast<double>(time.count()) / 1e6; }

struct Job {
    QString input;
    QString output;
};

bool IsFolder(const QString &path) {
    struct stat status {};
    return ::stat(NativeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes a folder and the folders above it; false with errno set.
bool MakeFolders(const QString &path) {
    const QByteArray name = NativeName(path);
    for (qsizetype slash = 0;;) {
        slash = name.indexOf('/', slash + 1);
        const QByteArray part = slash < 0 ? name : name.left(slash);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
    }
    if (IsFolder(path)) return true;
    errno = ENOTDIR;
    return false;
}

// Why no file can be made in the folder (an errno value), or 0.
int FolderProblem(const QString &folder) {
    const QByteArray name = NativeName(folder);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return ::access(name.constData(), W_OK) == 0 ? 0 : errno;
}

// The file's own path with every link resolved; empty when it does not exist.
QString RealPath(const QString &path) {
    char resolved[PATH_MAX];
    return ::realpath(NativeName(path).constData(), resolved) != nullptr ? NameFromNative(QByteArray(resolved)) : QString();
}

QString FolderOf(const QString &path) {
    const QString folder = QFileInfo(path).path();
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// Pairs every input with its output and checks them all before anything runs: every folder is
// writable, no two results share a file, nothing but a regular file is replaced, an input only
// with --overwrite, and in folder mode (where the user named no file) no existing file either.
int PlanOutputs(const HostOptions &options, QList<Job> *jobs, QString *error) {
    const bool folder = options.inputs.size() > 1 || IsFolder(options.output) || options.output.endsWith(QLatin1Char('/'));
    if (folder) {
        if (!MakeFolders(options.output)) {
            *error = QStringLiteral("%1: cannot make the output folder: %2").arg(options.output, SystemReason(errno));
            return kExitOutput;
        }
        for (const QString &input : options.inputs) {
            QString name = QFileInfo(input).fileName();
            if (WriteFormatFor(name).isEmpty()) name = QFileInfo(input).completeBaseName() + QStringLiteral(".png");
            jobs->append({input, options.output.endsWith(QLatin1Char('/')) ? options.output + name : options.output + QLatin1Char('/') + name});
        }
    } else {
        if (WriteFormatFor(options.output).isEmpty()) {
            *error = QStringLiteral("%1: cannot write pictures of this kind; use one of: %2")
                         .arg(options.output, WritableSuffixes().join(QStringLiteral(", ")));
            return kExitUsage;
        }
        jobs->append({options.inputs.first(), options.output});
    }
    QStringList inputs;
    for (const QString &input : options.inputs) inputs << RealPath(input);
    QHash<QString, QString> planned;  // the real path of every result, to the input it comes from
    for (const Job &job : *jobs) {
        const OutputTarget target = InspectOutput(job.output);
        if (!target.problem.isEmpty()) {
            *error = target.problem;
            return kExitOutput;
        }
        const QString folderPath = FolderOf(target.path);
        if (const int reason = FolderProblem(folderPath); reason != 0) {
            *error = QStringLiteral("%1: cannot write into %2: %3").arg(job.output, folderPath, SystemReason(reason));
            return kExitOutput;
        }
        const QString key = target.exists ? RealPath(target.path) : RealPath(folderPath) + QLatin1Char('/') + QFileInfo(target.path).fileName();
        if (const auto other = planned.constFind(key); other != planned.constEnd()) {
            *error = QStringLiteral("%1 and %2 would both be written to %3; only one result would be left")
                         .arg(other.value(), job.input, job.output);
            return kExitOutput;
        }
        planned.insert(key, job.input);
        if (!target.exists || options.overwrite) continue;
        const qsizetype input = inputs.indexOf(key);
        if (input >= 0) {
            *error = QStringLiteral("%1 would replace the input %2; pass --overwrite to allow it").arg(job.output, options.inputs[input]);
            return kExitOutput;
        }
        if (folder) {
            *error = QStringLiteral("%1 already exists and would be replaced; pass --overwrite to allow it").arg(job.output);
            return kExitOutput;
        }
    }
    return kExitOk;
}

// The alpha channel of a picture (16 bits deep where the picture's is), or a null image when it
// has none or is opaque all over.
QImage AlphaChannel(const QImage &picture) {
    if (!picture.hasAlphaChannel()) return {};
    const bool deep = picture.depth() > 32;
    const QImage source = picture.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    QImage alpha(picture.size(), deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    bool opaque = true;
    for (int y = 0; y < source.height(); ++y) {
        if (deep) {
            const auto *from = reinterpret_cast<const QRgba64 *>(source.constScanLine(y));
            auto *to = reinterpret_cast<quint16 *>(alpha.scanLine(y));
            for (int x = 0; x < source.width(); ++x) opaque &= (to[x] = from[x].alpha()) == 0xFFFF;
        } else {
            const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            uchar *to = alpha.scanLine(y);
            for (int x = 0; x < source.width(); ++x) opaque &= (to[x] = static_cast<uchar>(qAlpha(from[x]))) == 0xFF;
        }
    }
    return opaque ? QImage() : alpha;
}

// The painted colours with the alpha channel the picture came with.
QImage WithAlpha(const QImage &colour, const QImage &alpha) {
    const bool deep = alpha.format() == QImage::Format_Grayscale16;
    QImage result = colour.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        if (deep) {
            auto *to = reinterpret_cast<QRgba64 *>(result.scanLine(y));
            const auto *from = reinterpret_cast<const quint16 *>(alpha.constScanLine(y));
            for (int x = 0; x < result.width(); ++x) to[x].setAlpha(from[x]);
        } else {
            auto *to = reinterpret_cast<QRgb *>(result.scanLine(y));
            const uchar *from = alpha.constScanLine(y);
            for (int x = 0; x < result.width(); ++x) to[x] = (to[x] & 0x00FFFFFFu) | static_cast<QRgb>(from[x]) << 24;
        }
    }
    return result;
}

// A picture file read on a thread of its own, so that decoding overlaps the work before its
// turn: the module's start for the first picture, the run of the one before for the others.
struct ReadResult {
    QImage picture;
    QString error;
    std::chrono::nanoseconds time{};  // the reading's own time
};

std::future<ReadResult> StartReading(const QString &path, double maxMegapixels) {
    return std::async(std::launch::async, [path, maxMegapixels] {
        QElapsedTimer clock;
        clock.start();
        ReadResult read;
        read.picture = ReadPicture(path, maxMegapixels, &read.error);
        read.time = std::chrono::nanoseconds(clock.nsecsElapsed());
        return read;
    });
}

// A result written on a thread of its own, so that encoding overlaps the next picture's run.
struct WriteOutcome {
    bool written = false;
    QString error;
    std::chrono::nanoseconds time{};
};

std::future<WriteOutcome> StartWriting(QImage picture, const QString &path, const WriteOptions &options) {
    return std::async(std::launch::async, [picture = std::move(picture), path, options] {
        QElapsedTimer clock;
        clock.start();
        WriteOutcome outcome;
        outcome.written = WritePicture(picture, path, options, &outcome.error);
        outcome.time = std::chrono::nanoseconds(clock.nsecsElapsed());
        return outcome;
    });
}

// The next picture is read, or the last result written, during a run only beside a picture up to this size: a run holds some
// 12 bytes a pixel, and the largest pictures keep the memory to themselves.
constexpr double kReadAheadPixels = 25e6;

class WorkerPictureDone {
public:
    WorkerPictureDone(bool worker, qsizetype picture, const int &result) : worker_(worker), picture_(picture), result_(result) {}
    ~WorkerPictureDone() {
        if (worker_) std::fprintf(stderr, "%s %lld %d\n", kWorkerDoneMarker, static_cast<long long>(picture_), result_);
    }
    WorkerPictureDone(const WorkerPictureDone &) = delete;
    WorkerPictureDone &operator=(const WorkerPictureDone &) = delete;

private:
    bool worker_;
    qsizetype picture_;
    const int &result_;
};

// --animation and --frames: the growth of the picture just painted (the session holds the result).
int WriteGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const HostOptions &options, const QString &name,
                QString *error) {
    if (!options.animation.isEmpty() && !CanWriteAnimation()) {
        *error = QStringLiteral("%1: this morvalen-host was built without libwebp (Debian: libwebp-dev)").arg(options.animation);
        return kExitOutput;
    }
    const QImage finished = session.Picture();
    QElapsedTimer clock;
    clock.start();
    const QList<GrowthFrame> frames = RecordGrowth(panel, session, original, finished, options.frameCount, error);
    if (frames.isEmpty()) return kExitNoResult;
    const qint64 recorded = clock.restart();
    if (!options.framesFolder.isEmpty() && !WriteFrames(frames, options.framesFolder, error)) return kExitOutput;
    if (!options.animation.isEmpty() && !WriteAnimation(frames, options.animation, options.write.quality, error)) return kExitOutput;
    if (!options.quiet) {
        const QStringList targets = QStringList{options.animation, options.framesFolder}.filter(QRegularExpression(QStringLiteral(".")));
        Print(QStringLiteral("%1: wrote %2 frames of the growth (sweeps 0 to %3) to %4").arg(name).arg(frames.size()).arg(frames.last().sweeps)
                  .arg(targets.join(QStringLiteral(" and "))));
    }
    if (options.timings)
        Print(QStringLiteral("timings growth %1: recording %2 ms, writing %3 ms").arg(name).arg(recorded).arg(clock.elapsed()));
    return kExitOk;
}

}  // namespace

QString LocateModule(const QString &requested, QString *error) {
    if (!requested.isEmpty()) return requested;
    const QStringList places = EffectModule::DefaultLocations();
    for (const QString &place : places)
        if (QFileInfo::exists(place)) return place;
    *error = QStringLiteral("no module found; looked for %1; name one with --module PATH").arg(places.join(QStringLiteral(" and ")));
    return QString();
}

int RunBatch(const HostOptions &options) {
    if (options.listLooks) return ListLooks();
    QList<Job> jobs;
    QString error;
    QList<Preset> presets;
    if (!ReadPresetOptions(options, &presets, &error)) {
        Fail(error);
        return kExitUsage;
    }
    QStringList labels;  // a worker's names for its pictures
    for (const QString &job : options.workerJobs) {
        const QStringList parts = job.split(QLatin1Char('\n'));
        labels << parts[0];
        jobs.append({parts[1], parts[2]});
    }
    if (options.batch && options.workerJobs.isEmpty()) {
        if (const int code = PlanOutputs(options, &jobs, &error); code != kExitOk) {
            Fail(error);
            return code;
        }
    }

    std::future<ReadResult> reading;
    if (!jobs.isEmpty()) reading = StartReading(jobs.first().input, options.maxMegapixels);

    // Declared before the module: the tool window is shut down while the pictures it was lent live.
    HostSession session;
    const QString modulePath = LocateModule(options.module, &error);
    if (modulePath.isEmpty()) {
        Fail(error);
        return kExitModule;
    }
    std::unique_ptr<EffectModule> module = EffectModule::Load(modulePath, &error);
    if (!module) {
        Fail(error);
        return kExitModule;
    }
    if (!module->VersionMatches() && options.workerJobs.isEmpty())
        Print(QStringLiteral("morvalen-host: warning: %1 reports protocol version %2, this host speaks %3")
                  .arg(module->Path()).arg(module->Version()).arg(kPlugInVersion));
    if (!options.quiet && options.batch && options.workerJobs.isEmpty())
        Print(QStringLiteral("morvalen-host: module %1 (%2)").arg(module->Name(), module->Path()));

    session.SetKeepHistory(false);  // no undo in a batch: results go straight into the decoded pixels
    session.SetContours(options.contours);
    if (!options.tile.isEmpty()) {
        const QImage tile = ReadPicture(options.tile, options.maxMegapixels, &error);
        if (tile.isNull()) {
            Fail(QStringLiteral("tile ") + error);
            return kExitInput;
        }
        session.SetTile(tile);
    }

    const QList<QWidget *> before = QApplication::topLevelWidgets();
    module->Execute(0, &HostSession::Callback, session.Context(), 1);
    // Let the window be shown and exposed as under an editor's event loop, so that the panel's
    // own repaints during a run reach the screen (and the stage echo below).
    QApplication::processEvents();
    PanelAutomation panel(PanelAutomation::FindToolWindow(before));
    if (!panel.HasWindow()) {
        Fail(QStringLiteral("module %1 opened no tool window named %2").arg(module->Path(), QLatin1String(PanelAutomation::kWindowName)));
        return kExitModule;
    }
    const QList<PanelSetting> defaults = ReadSettings(panel.Window());
    if (const int code = ApplySettingOptions(panel, options, presets, defaults, &error); code != kExitOk) {
        Fail(error);
        return code;
    }
    if (options.listControls) {
        for (const QString &line : panel.DescribeControls(defaults)) std::printf("%s\n", qPrintable(line));
        return kExitOk;
    }
    if (!options.batch) return kExitOk;
    if (options.seed && !panel.SetSeed(*options.seed, &error)) {
        Fail(error);
        return kExitUsage;
    }
    // The settings are known to be sound: now the pictures may go to worker processes.
    if (UsesWorkers(options, jobs.size())) {
        QList<WorkerJob> work;
        for (qsizetype i = 0; i < jobs.size(); ++i)
            work.append({jobs[i].input, jobs[i].output, QStringLiteral("[%1/%2] %3").arg(i + 1).arg(jobs.size()).arg(jobs[i].input)});
        return RunInWorkers(options, module->Path(), work);
    }
    QApplication::processEvents();

    StageEcho echo(panel.Window(), QString(), options.quiet);
    const HostSession::Listener listener{[&](int32_t request) {
                                             // The stage label still shows the last run's end when a run starts.
                                             if (request == RequestOutputImage) echo.Skip();
                                             else echo.Check();
                                         },
                                         {}, {}};
    session.SetListener(listener);

    int result = kExitOk;
    int pictureResult = kExitOk;
    const auto note = [&](int code) {
        if (result == kExitOk) result = code;
        pictureResult = code;
    };
    // The result still being written, with what its report needs. Settled before anything of
    // the next picture is reported, so that messages and the exit code keep the pictures' order.
    struct PendingWrite {
        std::future<WriteOutcome> outcome;
        QString name, input, output;
        QSize size;
        std::chrono::nanoseconds decode{}, convert{}, serving{}, moduleRun{}, prepare{};
    } pending;
    const auto settle = [&] {
        if (!pending.outcome.valid()) return;
        const WriteOutcome outcome = pending.outcome.get();
        if (!outcome.written) {
            Fail(outcome.error);
            note(kExitOutput);
            return;
        }
        if (!options.quiet) Print(QStringLiteral("%1: wrote %2").arg(pending.name, pending.output));
        if (options.timings) {
            const auto hostWork = pending.convert + pending.serving;
            const auto encode = pending.prepare + outcome.time;
            const auto total = pending.decode + hostWork + pending.moduleRun + encode;
            Print(QStringLiteral("timings %1 (%2 x %3): decode %4 ms, host %5 ms (%6 %; picture %7 ms, requests %8 ms), "
                                 "module %9 ms, encode %10 ms, total %11 ms")
                      .arg(pending.input).arg(pending.size.width()).arg(pending.size.height())
                      .arg(Milliseconds(pending.decode), 0, 'f', 1).arg(Milliseconds(hostWork), 0, 'f', 1)
                      .arg(100.0 * Milliseconds(hostWork) / Milliseconds(total), 0, 'f', 2)
                      .arg(Milliseconds(pending.convert), 0, 'f', 1).arg(Milliseconds(pending.serving), 0, 'f', 1)
                      .arg(Milliseconds(pending.moduleRun), 0, 'f', 1).arg(Milliseconds(encode), 0, 'f', 1)
                      .arg(Milliseconds(total), 0, 'f', 1));
        }
    };
    const bool worker = !labels.isEmpty();
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const Job &job = jobs[i];
        const QString name = worker ? labels[i]
                             : jobs.size() > 1 ? QStringLiteral("[%1/%2] %3").arg(i + 1).arg(jobs.size()).arg(job.input) : job.input;
        pictureResult = kExitOk;
        // A worker tells the main process where each picture's messages end, whichever way it ends.
        const WorkerPictureDone done(worker, i, pictureResult);
        echo.SetPrefix(name);
        echo.Reset();

        if (!reading.valid()) reading = StartReading(job.input, options.maxMegapixels);
        ReadResult read = reading.get();
        QImage picture = std::exchange(read.picture, QImage());
        const auto decode = read.time;
        if (i + 1 < jobs.size() && static_cast<double>(picture.width()) * picture.height() <= kReadAheadPixels)
            reading = StartReading(jobs[i + 1].input, options.maxMegapixels);
        if (picture.isNull()) {
            settle();
            Fail(read.error);
            note(kExitInput);
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        const QSize size = picture.size();
        if (!HostWorkImage::Fits(size.width(), size.height(), HostWorkImage::Kind::Color)) {
            settle();
            Fail(QStringLiteral("%1: %2 x %3 pixels is too large for a working image").arg(job.input).arg(size.width()).arg(size.height()));
            note(kExitInput);
            continue;
        }

        // The effect paints colour; the alpha channel goes back as it came.
        const QImage alpha = AlphaChannel(picture);
        clock.restart();
        // Three bytes a pixel rather than four: less memory beside the working images, and rows
        // that go to and from them by plain copies.
        if (picture.format() == QImage::Format_RGB32) picture = picture.convertToFormat(QImage::Format_BGR888);
        // Handed over, not shared: the result is then written into the same pixels.
        const bool recordGrowth = !options.animation.isEmpty() || !options.framesFolder.isEmpty();
        const QImage original = recordGrowth ? picture.copy() : QImage();
        session.SetPicture(std::exchange(picture, QImage()));
        const auto convert = std::chrono::nanoseconds(clock.nsecsElapsed());
        session.ResetServingTime();
        const int runsBefore = session.CompletedRuns();
        clock.restart();
        const bool ran = panel.ClickRun(&error);
        const auto click = std::chrono::nanoseconds(clock.nsecsElapsed());
        settle();  // the result before, written meanwhile
        if (!ran) {
            Fail(error);
            note(kExitModule);
            return kExitModule;
        }
        const auto serving = session.ServingTime();
        session.ReleaseRunImages();
        echo.Check();
        if (session.CompletedRuns() == runsBefore) {
            const QString stage = panel.StageText();
            Fail(QStringLiteral("%1: the run handed back no picture%2").arg(job.input, stage.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(stage)));
            note(kExitNoResult);
            continue;
        }

        clock.restart();
        QImage result = session.Picture();
        WriteOptions write = options.write;
        if (!alpha.isNull()) {
            const QString format = WriteFormatFor(job.output);
            if (FormatKeepsAlpha(format)) {
                result = WithAlpha(result, alpha);
                // Lossy WebP changes alpha too; its lossless mode keeps it exactly.
                if (format == QLatin1String("webp")) write.quality = 100;
            } else {
                Print(QStringLiteral("morvalen-host: warning: %1: %2 has no alpha channel; the transparency of %3 is left out")
                          .arg(job.output, format.toUpper(), job.input));
            }
        }
        pending.prepare = std::chrono::nanoseconds(clock.nsecsElapsed());
        pending.outcome = StartWriting(std::move(result), job.output, write);
        pending.name = name;
        pending.input = job.input;
        pending.output = job.output;
        pending.size = size;
        pending.decode = decode;
        pending.convert = convert;
        pending.serving = serving;
        pending.moduleRun = click - serving;
        if (recordGrowth) {
            settle();  // the result's report comes before the growth's
            echo.SetQuiet(true);
            const int code = WriteGrowth(panel, session, original, options, name, &error);
            echo.SetQuiet(options.quiet);
            session.SetListener(listener);
            if (code != kExitOk) {
                Fail(error);
                note(code);
                continue;
            }
        }
        // Beside a large picture the result is written before the next one comes in; a worker
        // reports each picture whole before it marks the picture's end.
        if (worker || i + 1 == jobs.size() || static_cast<double>(size.width()) * size.height() > kReadAheadPixels) settle();
    }
    settle();
    session.SetListener({});
    return result;
}

}  // namespace host
