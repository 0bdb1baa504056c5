// The headless main job.
#include "BatchJob.h"

#include "EffectModule.h"
#include "HostSession.h"
#include "PanelAutomation.h"
#include "PictureFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace host {

namespace {

void Print(const QString &text) {
    std::fputs(qPrintable(text), stderr);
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

// Pairs every input with its output; false and `error` when an output is not possible.
int PlanOutputs(const HostOptions &options, QList<Job> *jobs, QString *error) {
    const QFileInfo out(options.output);
    const bool folder = options.inputs.size() > 1 || out.isDir() || options.output.endsWith(QLatin1Char('/'));
    if (folder) {
        if (!QDir().mkpath(options.output)) {
            *error = QStringLiteral("%1: cannot make the output folder").arg(options.output);
            return kExitOutput;
        }
        for (const QString &input : options.inputs) {
            QString name = QFileInfo(input).fileName();
            if (WriteFormatFor(name).isEmpty()) name = QFileInfo(input).completeBaseName() + QStringLiteral(".png");
            jobs->append({input, QDir(options.output).filePath(name)});
        }
    } else {
        if (WriteFormatFor(options.output).isEmpty()) {
            *error = QStringLiteral("%1: cannot write pictures of this kind; use one of: %2")
                         .arg(options.output, WritableSuffixes().join(QStringLiteral(", ")));
            return kExitUsage;
        }
        jobs->append({options.inputs.first(), options.output});
    }
    for (const Job &job : *jobs) {
        const QFileInfo target(job.output);
        const QFileInfo folderInfo(target.absolutePath());
        if (!folderInfo.isDir() || !folderInfo.isWritable()) {
            *error = QStringLiteral("%1: cannot write into %2").arg(job.output, target.absolutePath());
            return kExitOutput;
        }
        if (target.exists() && (target.isDir() || !target.isWritable())) {
            *error = QStringLiteral("%1: cannot be replaced").arg(job.output);
            return kExitOutput;
        }
        if (options.overwrite) continue;
        for (const QString &input : options.inputs) {
            const QFileInfo source(input);
            if (source.exists() && target.exists() && source.canonicalFilePath() == target.canonicalFilePath()) {
                *error = QStringLiteral("%1 would replace the input %2; pass --overwrite to allow it").arg(job.output, input);
                return kExitOutput;
            }
        }
    }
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
    QList<Job> jobs;
    QString error;
    if (options.batch) {
        if (const int code = PlanOutputs(options, &jobs, &error); code != kExitOk) {
            Fail(error);
            return code;
        }
    }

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
    if (!module->VersionMatches())
        Print(QStringLiteral("morvalen-host: warning: %1 reports protocol version %2, this host speaks %3")
                  .arg(module->Path()).arg(module->Version()).arg(kPlugInVersion));
    if (!options.quiet && options.batch) Print(QStringLiteral("morvalen-host: module %1 (%2)").arg(module->Name(), module->Path()));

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
    if (options.listControls) {
        for (const QString &line : panel.DescribeControls()) std::printf("%s\n", qPrintable(line));
        return kExitOk;
    }
    if (options.seed && !panel.SetSeed(*options.seed, &error)) {
        Fail(error);
        return kExitUsage;
    }
    for (const QString &assignment : options.assignments) {
        if (!panel.Set(assignment, &error)) {
            Fail(error);
            return kExitUsage;
        }
    }
    QApplication::processEvents();

    StageEcho echo(panel.Window(), QString(), options.quiet);
    session.SetListener({[&](int32_t request) {
                             // The stage label still shows the last run's end when a run starts.
                             if (request == RequestOutputImage) echo.Skip();
                             else echo.Check();
                         },
                         {}, {}});

    int result = kExitOk;
    const auto note = [&](int code) {
        if (result == kExitOk) result = code;
    };
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const Job &job = jobs[i];
        const QString name = jobs.size() > 1 ? QStringLiteral("[%1/%2] %3").arg(i + 1).arg(jobs.size()).arg(job.input) : job.input;
        echo.SetPrefix(name);
        echo.Reset();

        QElapsedTimer clock;
        clock.start();
        QImage picture = ReadPicture(job.input, options.maxMegapixels, &error);
        const auto decode = std::chrono::nanoseconds(clock.nsecsElapsed());
        if (picture.isNull()) {
            Fail(error);
            note(kExitInput);
            continue;
        }
        const QSize size = picture.size();
        if (!HostWorkImage::Fits(size.width(), size.height(), HostWorkImage::Kind::Color)) {
            Fail(QStringLiteral("%1: %2 x %3 pixels is too large for a working image").arg(job.input).arg(size.width()).arg(size.height()));
            note(kExitInput);
            continue;
        }

        clock.restart();
        // Handed over, not shared: the result is then written into the same pixels.
        session.SetPicture(std::exchange(picture, QImage()));
        const auto convert = std::chrono::nanoseconds(clock.nsecsElapsed());
        session.ResetServingTime();
        const int runsBefore = session.CompletedRuns();
        clock.restart();
        if (!panel.ClickRun(&error)) {
            Fail(error);
            return kExitModule;
        }
        const auto click = std::chrono::nanoseconds(clock.nsecsElapsed());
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
        if (!WritePicture(session.Picture(), job.output, options.write, &error)) {
            Fail(error);
            note(kExitOutput);
            continue;
        }
        const auto encode = std::chrono::nanoseconds(clock.nsecsElapsed());
        if (!options.quiet) Print(QStringLiteral("%1: wrote %2").arg(name, job.output));
        if (options.timings) {
            const auto hostWork = convert + serving;
            const auto moduleRun = click - serving;
            const auto total = decode + hostWork + moduleRun + encode;
            Print(QStringLiteral("timings %1 (%2 x %3): decode %4 ms, host %5 ms (%6 %; picture %7 ms, requests %8 ms), "
                                 "module %9 ms, encode %10 ms, total %11 ms")
                      .arg(job.input).arg(size.width()).arg(size.height())
                      .arg(Milliseconds(decode), 0, 'f', 1).arg(Milliseconds(hostWork), 0, 'f', 1)
                      .arg(100.0 * Milliseconds(hostWork) / Milliseconds(total), 0, 'f', 2)
                      .arg(Milliseconds(convert), 0, 'f', 1).arg(Milliseconds(serving), 0, 'f', 1)
                      .arg(Milliseconds(moduleRun), 0, 'f', 1).arg(Milliseconds(encode), 0, 'f', 1).arg(Milliseconds(total), 0, 'f', 1));
        }
    }
    session.SetListener({});
    return result;
}

}  // namespace host
