// The headless main job.
#include "BatchJob.h"

#include "ControlList.h"
#include "EffectModule.h"
#include "FileNames.h"
#include "GrowthAnimation.h"
#include "HostSession.h"
#include "Looks.h"
#include "OutputPlan.h"
#include "PanelAutomation.h"
#include "PictureFiles.h"
#include "WorkerPool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <utility>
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
    StageEcho(QWidget *window, QString prefix, bool quiet)
        : prefix_(std::move(prefix)), quiet_(quiet), terminal_(isatty(2) != 0) {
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

// The next picture is read, or the last result written, during a run only beside a picture up to this size: a run holds
// some 8 bytes a pixel, and the largest pictures keep the memory to themselves.
constexpr double kReadAheadPixels = 25e6;

class WorkerPictureDone {
public:
    WorkerPictureDone(bool worker, qsizetype picture, const int &result)
        : worker_(worker), picture_(picture), result_(result) {}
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
int WriteGrowth(PanelAutomation &panel, HostSession &session, const QImage &original, const HostOptions &options,
                const QString &name, QString *error) {
    if (!options.animation.isEmpty() && !CanWriteAnimation()) {
        *error = QStringLiteral("%1: this morvalen-host was built without libwebp (Debian: libwebp-dev)")
                     .arg(options.animation);
        return kExitOutput;
    }
    const QImage finished = session.Picture();
    QElapsedTimer clock;
    clock.start();
    // Each frame goes to the writers as it is painted, so no more than one is kept.
    FrameFiles files(options.framesFolder, options.write);
    AnimationWriter animation(options.animation, options.write.quality);
    QList<GrowthSink *> sinks;
    if (!options.framesFolder.isEmpty()) sinks << &files;
    if (!options.animation.isEmpty()) sinks << &animation;
    FramePipe pipe(sinks);
    const GrowthSummary growth = RecordGrowth(panel, session, original, finished, options.frameCount, pipe, error);
    if (growth.frames == 0) return pipe.Failed() ? kExitOutput : kExitNoResult;
    const qint64 recorded = clock.restart();
    if (!pipe.Finish(error)) return kExitOutput;
    if (!options.quiet) {
        const QStringList targets =
            QStringList{options.animation, options.framesFolder}.filter(QRegularExpression(QStringLiteral(".")));
        Print(QStringLiteral("%1: wrote %2 frames of the growth (sweeps 0 to %3, seed %4) to %5")
                  .arg(name)
                  .arg(growth.frames)
                  .arg(growth.sweeps)
                  .arg(panel.Window()->property("randomSeed").toLongLong())
                  .arg(targets.join(QStringLiteral(" and "))));
    }
    if (options.timings)
        Print(QStringLiteral("timings growth %1: recording and encoding %2 ms, writing %3 ms")
                  .arg(name)
                  .arg(recorded)
                  .arg(clock.elapsed()));
    return kExitOk;
}

// A click on a disabled Run does nothing, and the stage label would still show how the last run
// ended: the job says so before it clicks.
bool RunDisabled(PanelAutomation &panel) {
    const auto *run = panel.Window()->findChild<QAbstractButton *>(QStringLiteral("btnRun"));
    return run != nullptr && !run->isEnabled();
}

double Pixels(QSize size) { return static_cast<double>(size.width()) * size.height(); }

// Where a picture's time went, for --timings.
struct PictureTimes {
    std::chrono::nanoseconds decode{}, convert{}, serving{}, moduleRun{}, prepare{};
};

// One --batch (or --list-controls) run, in its steps: plan the jobs, load the module, open its
// tool window, apply the settings, then paint the pictures one by one. Every step reports its own
// failure and returns its exit code, or kExitOk.
class BatchRun {
public:
    explicit BatchRun(const HostOptions &options) : options_(options) {}
    // The listener refers to the stage echo, which goes before the module.
    ~BatchRun() { session_.SetListener({}); }
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    int Run();

private:
    int PlanJobs();
    int LoadModule();
    int PrepareSession();
    int OpenToolWindow();
    int ApplySettings();
    int PaintPictures();

    // One picture: false when the module cannot run at all and no further picture is tried.
    bool PaintPicture(qsizetype index);
    QImage NextPicture(qsizetype index, PictureTimes *times);
    int RunModule(QImage picture, const PictureJob &job, QImage *original, PictureTimes *times);
    void StartWrite(const PictureJob &job, const QString &name, QSize size, const QImage &alpha,
                    const PictureTimes &times);
    bool SaveGrowth(const QImage &original, const QString &name);
    void ReportWrite();

    // The first failure sets the exit code; every failure sets the picture's own.
    void Note(int code) {
        if (result_ == kExitOk) result_ = code;
        pictureResult_ = code;
    }
    bool IsWorker() const { return !labels_.isEmpty(); }
    QString PictureName(qsizetype index) const;

    const HostOptions &options_;
    QList<PictureJob> jobs_;
    QStringList labels_;  // a worker's names for its pictures
    QList<Preset> presets_;
    QString error_;
    std::future<ReadResult> reading_;
    // Declared before the module: the tool window is shut down while the pictures it was lent live.
    HostSession session_;
    std::unique_ptr<EffectModule> module_;
    PanelAutomation panel_{nullptr};
    morvalen::effect::Settings settings_;  // what --preset and --set make of the window's defaults
    std::optional<StageEcho> echo_;
    HostSession::Listener listener_;
    int result_ = kExitOk;
    int pictureResult_ = kExitOk;
    // The result still being written, with what its report needs. Settled before anything of
    // the next picture is reported, so that messages and the exit code keep the pictures' order.
    struct PendingWrite {
        std::future<WriteOutcome> outcome;
        QString name, input, output;
        QSize size;
        PictureTimes times;
    } pending_;
};

int BatchRun::Run() {
    if (int code = PlanJobs(); code != kExitOk) return code;
    if (!jobs_.isEmpty()) reading_ = StartReading(jobs_.first().input, options_.maxMegapixels);
    for (const auto step :
         {&BatchRun::LoadModule, &BatchRun::PrepareSession, &BatchRun::OpenToolWindow, &BatchRun::ApplySettings})
        if (const int code = (this->*step)(); code != kExitOk) return code;
    if (options_.listControls) {
        for (const QString &line : DescribeControls(settings_, morvalen::effect::Settings()))
            std::printf("%s\n", qPrintable(line));
        return kExitOk;
    }
    if (!options_.batch) return kExitOk;
    // The frames of a growth are runs of their own, states of the result's run only under the
    // same seed: a growth without --seed gets one, which its message names.
    const bool growth = !options_.animation.isEmpty() || !options_.framesFolder.isEmpty();
    const std::optional<qint64> seed = options_.seed || !growth ? options_.seed : RandomGrowthSeed();
    if (seed && !panel_.SetSeed(*seed, &error_)) {
        Fail(error_);
        return kExitUsage;
    }
    // The settings are known to be sound: now the pictures may go to worker processes.
    if (UsesWorkers(options_, jobs_.size())) {
        QList<WorkerJob> work;
        for (qsizetype i = 0; i < jobs_.size(); ++i)
            work.append({jobs_[i].input, jobs_[i].output,
                         QStringLiteral("[%1/%2] %3").arg(i + 1).arg(jobs_.size()).arg(jobs_[i].input)});
        return RunInWorkers(options_, module_->Path(), work);
    }
    return PaintPictures();
}

// The presets, and every input paired with its output: a worker's from its command line, the
// main process's planned and checked before anything runs.
int BatchRun::PlanJobs() {
    if (!ReadPresetOptions(options_, &presets_, &error_)) {
        Fail(error_);
        return kExitUsage;
    }
    for (const QString &job : options_.workerJobs) {
        const QStringList parts = job.split(QLatin1Char('\n'));
        labels_ << parts[0];
        jobs_.append({parts[1], parts[2]});
    }
    if (options_.workerJobs.isEmpty() && (options_.batch || !options_.savePreset.isEmpty())) {
        if (const int code = PlanOutputs(options_, &jobs_, &error_); code != kExitOk) {
            Fail(error_);
            return code;
        }
    }
    return kExitOk;
}

int BatchRun::LoadModule() {
    const QString modulePath = LocateModule(options_.module, &error_);
    if (modulePath.isEmpty()) {
        Fail(error_);
        return kExitModule;
    }
    module_ = EffectModule::Load(modulePath, &error_);
    if (!module_) {
        Fail(error_);
        return kExitModule;
    }
    if (!module_->VersionMatches() && options_.workerJobs.isEmpty())
        Print(QStringLiteral("morvalen-host: warning: %1 reports protocol version %2, this host speaks %3")
                  .arg(module_->Path())
                  .arg(module_->Version())
                  .arg(kPlugInVersion));
    if (!options_.quiet && options_.batch && options_.workerJobs.isEmpty())
        Print(QStringLiteral("morvalen-host: module %1 (%2)").arg(module_->Name(), module_->Path()));
    return kExitOk;
}

// What the host answers besides the picture: contours and the background tile.
int BatchRun::PrepareSession() {
    session_.SetKeepHistory(false);  // no undo in a batch: results go straight into the decoded pixels
    session_.SetContours(options_.contours);
    if (!options_.tile.isEmpty()) {
        const QImage tile = ReadPicture(options_.tile, options_.maxMegapixels, &error_);
        if (tile.isNull()) {
            Fail(QStringLiteral("tile ") + error_);
            return kExitInput;
        }
        session_.SetTile(tile);
    }
    return kExitOk;
}

int BatchRun::OpenToolWindow() {
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    module_->Execute(0, &HostSession::Callback, session_.Context(), 1);
    // Let the window be shown and exposed as under an editor's event loop, so that the panel's
    // own repaints during a run reach the screen (and the stage echo).
    QApplication::processEvents();
    panel_ = PanelAutomation(PanelAutomation::FindToolWindow(before));
    if (!panel_.HasWindow()) {
        Fail(QStringLiteral("module %1 opened no tool window named %2")
                 .arg(module_->Path(), QLatin1String(PanelAutomation::kWindowName)));
        return kExitModule;
    }
    return kExitOk;
}

// --preset and --set, checked by the effect library from the window's defaults, then handed to the window.
int BatchRun::ApplySettings() {
    if (const int code = ApplySettingOptions(panel_, options_, presets_, &settings_, &error_); code != kExitOk) {
        Fail(error_);
        return code;
    }
    return kExitOk;
}

int BatchRun::PaintPictures() {
    QApplication::processEvents();
    echo_.emplace(panel_.Window(), QString(), options_.quiet);
    listener_.requestServed = [this](int32_t request) {
        // The stage label still shows the last run's end when a run starts.
        if (request == RequestOutputImage)
            echo_->Skip();
        else
            echo_->Check();
    };
    session_.SetListener(listener_);
    for (qsizetype i = 0; i < jobs_.size(); ++i)
        if (!PaintPicture(i)) return kExitModule;
    ReportWrite();
    session_.SetListener({});
    return result_;
}

QString BatchRun::PictureName(qsizetype index) const {
    if (IsWorker()) return labels_[index];
    const QString &input = jobs_[index].input;
    return jobs_.size() > 1 ? QStringLiteral("[%1/%2] %3").arg(index + 1).arg(jobs_.size()).arg(input) : input;
}

bool BatchRun::PaintPicture(qsizetype index) {
    const PictureJob &job = jobs_[index];
    const QString name = PictureName(index);
    pictureResult_ = kExitOk;
    // A worker tells the main process where each picture's messages end, whichever way it ends.
    const WorkerPictureDone done(IsWorker(), index, pictureResult_);
    echo_->SetPrefix(name);
    echo_->Reset();

    PictureTimes times;
    QImage picture = NextPicture(index, &times);
    if (picture.isNull()) return true;
    const QSize size = picture.size();
    // The effect paints colour; the alpha channel goes back as it came.
    const QImage alpha = AlphaChannel(picture);
    const bool recordGrowth = !options_.animation.isEmpty() || !options_.framesFolder.isEmpty();
    QImage original;
    const int ran = RunModule(std::move(picture), job, recordGrowth ? &original : nullptr, &times);
    // The run's images go once the result is on its way to the writer: freeing them overlaps the encoding.
    if (ran == kExitOk) StartWrite(job, name, size, alpha, times);
    session_.ReleaseRunImages();
    if (ran == kExitModule) return false;
    if (ran != kExitOk) return true;
    if (recordGrowth && !SaveGrowth(original, name)) return true;
    // Beside a large picture the result is written before the next one comes in; a worker
    // reports each picture whole before it marks the picture's end.
    if (IsWorker() || index + 1 == jobs_.size() || Pixels(size) > kReadAheadPixels) ReportWrite();
    return true;
}

// The picture of job `index` once it is read, with the next one's reading started beside a
// picture small enough. Null when it cannot be painted, which is reported.
QImage BatchRun::NextPicture(qsizetype index, PictureTimes *times) {
    if (!reading_.valid()) reading_ = StartReading(jobs_[index].input, options_.maxMegapixels);
    ReadResult read = reading_.get();
    QImage picture = std::exchange(read.picture, QImage());
    times->decode = read.time;
    if (index + 1 < jobs_.size() && Pixels(picture.size()) <= kReadAheadPixels)
        reading_ = StartReading(jobs_[index + 1].input, options_.maxMegapixels);
    if (picture.isNull()) {
        ReportWrite();
        Fail(read.error);
        Note(kExitInput);
        return {};
    }
    const QSize size = picture.size();
    if (!HostWorkImage::Fits(size.width(), size.height(), HostWorkImage::Kind::Color)) {
        ReportWrite();
        Fail(QStringLiteral("%1: %2 x %3 pixels is too large for a working image")
                 .arg(jobs_[index].input)
                 .arg(size.width())
                 .arg(size.height()));
        Note(kExitInput);
        return {};
    }
    return picture;
}

// Hands the picture over (not shared: the result is then written into the same pixels) and clicks
// "Run". kExitOk when the session holds a result; kExitModule when the module cannot run at all.
// `original`, when asked for, is the picture as the module got it.
int BatchRun::RunModule(QImage picture, const PictureJob &job, QImage *original, PictureTimes *times) {
    QElapsedTimer clock;
    clock.start();
    // Three bytes a pixel rather than four: less memory beside the working images, and rows
    // that go to and from them by plain copies. Converted in place: no second picture in memory.
    if (picture.format() == QImage::Format_RGB32) picture.convertTo(QImage::Format_BGR888);
    if (original != nullptr) *original = picture.copy();
    session_.SetPicture(std::exchange(picture, QImage()));
    times->convert = std::chrono::nanoseconds(clock.nsecsElapsed());
    if (RunDisabled(panel_)) {
        ReportWrite();
        Fail(QStringLiteral("%1: the tool window's Run button (btnRun) is disabled; nothing ran").arg(job.input));
        Note(kExitNoResult);
        return kExitNoResult;
    }
    session_.ResetServingTime();
    const int runsBefore = session_.CompletedRuns();
    clock.restart();
    const bool ran = panel_.ClickRun(&error_);
    const auto click = std::chrono::nanoseconds(clock.nsecsElapsed());
    ReportWrite();  // the result before, written meanwhile
    if (!ran) {
        Fail(error_);
        Note(kExitModule);
        return kExitModule;
    }
    times->serving = session_.ServingTime();
    times->moduleRun = click - times->serving;
    echo_->Check();
    if (session_.CompletedRuns() == runsBefore) {
        const QString stage = panel_.StageText();
        Fail(QStringLiteral("%1: the run handed back no picture%2")
                 .arg(job.input, stage.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(stage)));
        Note(kExitNoResult);
        return kExitNoResult;
    }
    return kExitOk;
}

// The session's result, with the picture's alpha channel where the output keeps one, goes to a
// writer thread; ReportWrite waits for it.
void BatchRun::StartWrite(const PictureJob &job, const QString &name, QSize size, const QImage &alpha,
                          const PictureTimes &times) {
    QElapsedTimer clock;
    clock.start();
    QImage result = session_.Picture();
    WriteOptions write = options_.write;
    if (!alpha.isNull()) {
        const QString format = WriteFormatFor(job.output);
        if (FormatKeepsAlpha(format)) {
            result = WithAlpha(result, alpha);
            // Lossy WebP changes alpha too; its lossless mode keeps it exactly.
            if (format == QLatin1String("webp")) write.quality = 100;
        } else {
            Print(QStringLiteral(
                      "morvalen-host: warning: %1: %2 has no alpha channel; the transparency of %3 is left out")
                      .arg(job.output, format.toUpper(), job.input));
        }
    }
    pending_.times = times;
    pending_.times.prepare = std::chrono::nanoseconds(clock.nsecsElapsed());
    pending_.outcome = StartWriting(std::move(result), job.output, write);
    pending_.name = name;
    pending_.input = job.input;
    pending_.output = job.output;
    pending_.size = size;
}

// The growth of the picture just painted, reported after its result. False when it failed.
bool BatchRun::SaveGrowth(const QImage &original, const QString &name) {
    ReportWrite();
    echo_->SetQuiet(true);
    const int code = WriteGrowth(panel_, session_, original, options_, name, &error_);
    echo_->SetQuiet(options_.quiet);
    session_.SetListener(listener_);
    if (code == kExitOk) return true;
    Fail(error_);
    Note(code);
    return false;
}

// Waits for the result being written, if any, and reports it.
void BatchRun::ReportWrite() {
    if (!pending_.outcome.valid()) return;
    const WriteOutcome outcome = pending_.outcome.get();
    if (!outcome.written) {
        Fail(outcome.error);
        Note(kExitOutput);
        return;
    }
    if (!options_.quiet) Print(QStringLiteral("%1: wrote %2").arg(pending_.name, pending_.output));
    if (!options_.timings) return;
    const PictureTimes &t = pending_.times;
    const auto hostWork = t.convert + t.serving;
    const auto encode = t.prepare + outcome.time;
    const auto total = t.decode + hostWork + t.moduleRun + encode;
    Print(QStringLiteral("timings %1 (%2 x %3): decode %4 ms, host %5 ms (%6 %; picture %7 ms, requests %8 ms), "
                         "module %9 ms, encode %10 ms, total %11 ms")
              .arg(pending_.input)
              .arg(pending_.size.width())
              .arg(pending_.size.height())
              .arg(Milliseconds(t.decode), 0, 'f', 1)
              .arg(Milliseconds(hostWork), 0, 'f', 1)
              .arg(100.0 * Milliseconds(hostWork) / Milliseconds(total), 0, 'f', 2)
              .arg(Milliseconds(t.convert), 0, 'f', 1)
              .arg(Milliseconds(t.serving), 0, 'f', 1)
              .arg(Milliseconds(t.moduleRun), 0, 'f', 1)
              .arg(Milliseconds(encode), 0, 'f', 1)
              .arg(Milliseconds(total), 0, 'f', 1));
}

}  // namespace

QString LocateModule(const QString &requested, QString *error) {
    if (!requested.isEmpty()) return requested;
    const QStringList places = EffectModule::DefaultLocations();
    for (const QString &place : places)
        if (QFileInfo::exists(place)) return place;
    *error = QStringLiteral("no module found; looked for %1; name one with --module PATH")
                 .arg(places.join(QStringLiteral(" and ")));
    return QString();
}

int RunBatch(const HostOptions &options) {
    if (options.listLooks) return ListLooks();
    return BatchRun(options).Run();
}

}  // namespace host
