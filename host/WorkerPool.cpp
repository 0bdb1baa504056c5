// Worker processes for --jobs.
#include "WorkerPool.h"

#include "FileNames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <cstdio>
#include <algorithm>

namespace host {

namespace {

// The command line of one worker: the job's settings, one picture, one output.
QStringList WorkerArguments(const HostOptions &o, const QString &modulePath, const WorkerJob &job) {
    QStringList a{QStringLiteral("--batch"), QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--module"), modulePath,
                  QStringLiteral("--worker-label"), job.label};
    for (const QString &preset : o.presets) a << QStringLiteral("--preset") << preset;
    for (const QString &assignment : o.assignments) a << QStringLiteral("--set") << assignment;
    if (o.seed) a << QStringLiteral("--seed") << QString::number(*o.seed);
    if (o.contours) a << QStringLiteral("--contours");
    if (!o.tile.isEmpty()) a << QStringLiteral("--tile") << o.tile;
    a << QStringLiteral("--max-megapixels") << QString::number(o.maxMegapixels, 'g', 17);
    a << QStringLiteral("--png-level") << QString::number(o.write.pngLevel) << QStringLiteral("--quality") << QString::number(o.write.quality);
    if (o.overwrite) a << QStringLiteral("--overwrite");
    if (o.timings) a << QStringLiteral("--timings");
    if (o.quiet) a << QStringLiteral("--quiet");
    a << QStringLiteral("-o") << job.output << QStringLiteral("--") << job.input;
    QStringList hex{QString::fromLatin1(kWorkerArgumentsMarker)};
    for (const QString &argument : a) hex << QString::fromLatin1(NativeName(argument).toHex());
    return hex;
}

}  // namespace

bool UsesWorkers(const HostOptions &options, qsizetype pictures) {
    return options.batch && options.jobs > 1 && pictures > 1 && options.savePreset.isEmpty() && options.workerLabel.isEmpty();
}

namespace {

// Keeps up to N workers busy; each finished worker's output goes out as one block.
class Pool {
public:
    Pool(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs)
        : options_(options), modulePath_(modulePath), jobs_(jobs), codes_(jobs.size(), kExitOk) {}

    int Run() {
        const qsizetype width = std::min<qsizetype>(options_.jobs, jobs_.size());
        for (qsizetype i = 0; i < width; ++i) StartNext();
        if (running_ > 0) loop_.exec();
        for (int code : codes_)
            if (code != kExitOk) return code;
        return kExitOk;
    }

private:
    void StartNext() {
        if (next_ >= jobs_.size()) return;
        const qsizetype job = next_++;
        auto *process = new QProcess(&loop_);
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments(WorkerArguments(options_, modulePath_, jobs_[job]));
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, &loop_, [this, process, job](int exitCode, QProcess::ExitStatus status) {
            Finish(process, job, status == QProcess::NormalExit ? exitCode : -1, QString());
        });
        QObject::connect(process, &QProcess::errorOccurred, &loop_, [this, process, job](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) Finish(process, job, -1, process->errorString());
        });
        ++running_;
        process->start();
    }

    void Finish(QProcess *process, qsizetype job, int exitCode, const QString &startError) {
        const QByteArray text = process->readAll();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
        if (exitCode < 0) {
            const QByteArray input = NativeName(jobs_[job].input);
            if (startError.isEmpty()) std::fprintf(stderr, "morvalen-host: error: %s: the worker process ended abnormally\n", input.constData());
            else std::fprintf(stderr, "morvalen-host: error: %s: cannot start a worker process: %s\n", input.constData(), qPrintable(startError));
        }
        std::fflush(stderr);
        codes_[job] = exitCode < 0 ? kExitModule : exitCode;
        process->deleteLater();
        --running_;
        StartNext();
        if (running_ == 0) loop_.quit();
    }

    const HostOptions &options_;
    const QString &modulePath_;
    const QList<WorkerJob> &jobs_;
    QList<int> codes_;
    qsizetype next_ = 0;
    qsizetype running_ = 0;
    QEventLoop loop_;
};

}  // namespace

int RunInWorkers(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs) {
    return Pool(options, modulePath, jobs).Run();
}

}  // namespace host
