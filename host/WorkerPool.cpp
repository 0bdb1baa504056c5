// Worker processes for --jobs.
#include "WorkerPool.h"

#include "FileNames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace host {

namespace {

// The command line of one worker: the job's settings and its pictures.
QStringList WorkerArguments(const HostOptions &o, const QString &modulePath, const QList<WorkerJob> &jobs,
                            const QList<qsizetype> &mine) {
    // With --jobs 1 and its --worker-job entries, UsesWorkers is false in the worker, so it paints
    // its pictures itself rather than starting workers of its own.
    QStringList a{QStringLiteral("--batch"), QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--module"),
                  modulePath};
    for (const QString &preset : o.presets) a << QStringLiteral("--preset") << preset;
    for (const QString &assignment : o.assignments) a << QStringLiteral("--set") << assignment;
    if (o.seed) a << QStringLiteral("--seed") << QString::number(*o.seed);
    if (o.contours) a << QStringLiteral("--contours");
    if (!o.tile.isEmpty()) a << QStringLiteral("--tile") << o.tile;
    // Seventeen significant digits, so the worker gets exactly the same double.
    a << QStringLiteral("--max-megapixels") << QString::number(o.maxMegapixels, 'g', 17);
    a << QStringLiteral("--png-level") << QString::number(o.write.pngLevel) << QStringLiteral("--quality")
      << QString::number(o.write.quality);
    if (o.overwrite) a << QStringLiteral("--overwrite");
    if (o.timings) a << QStringLiteral("--timings");
    if (o.quiet) a << QStringLiteral("--quiet");
    // Each picture is one argument: its label, input and output joined by newlines. The worker
    // numbers them from 0 in this order, and that number is what its done line reports.
    for (qsizetype job : mine)
        a << QStringLiteral("--worker-job")
          << jobs[job].label + QLatin1Char('\n') + jobs[job].input + QLatin1Char('\n') + jobs[job].output;
    // Each argument is hex of its native bytes, so names with any bytes, newlines included, pass
    // as plain ASCII.
    QStringList hex{QString::fromLatin1(kWorkerArgumentsMarker)};
    for (const QString &argument : a) hex << QString::fromLatin1(NativeName(argument).toHex());
    return hex;
}

// Flushed at once, so that a block is out before anything printed after it.
void Write(const QByteArray &text) {
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// The workers and what each has printed since its last finished picture.
class Pool {
public:
    Pool(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs)
        : options_(options), modulePath_(modulePath), jobs_(jobs), codes_(jobs.size(), -1) {}

    int Run() {
        // Dealt in turn: with 5 pictures and 2 workers, worker 0 gets pictures 0, 2 and 4, and
        // worker 1 gets 1 and 3.
        const qsizetype count = std::min<qsizetype>(options_.jobs, jobs_.size());
        for (qsizetype w = 0; w < count; ++w) {
            QList<qsizetype> mine;
            for (qsizetype job = w; job < jobs_.size(); job += count) mine << job;
            Start(mine);
        }
        // The loop ends when End has counted the last worker out.
        if (running_ > 0) loop_.exec();
        // codes_ is in input order, so the first picture that failed gives the exit code.
        for (int code : codes_)
            if (code != kExitOk) return code;
        return kExitOk;
    }

private:
    // Shared by the process's three handlers. pending holds the output since the last done line,
    // and over stops End from running a second time.
    struct Worker {
        QList<qsizetype> jobs;
        QByteArray pending;
        bool over = false;
    };

    void Start(const QList<qsizetype> &mine) {
        auto *process = new QProcess(&loop_);
        auto worker = std::make_shared<Worker>();
        worker->jobs = mine;
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments(WorkerArguments(options_, modulePath_, jobs_, mine));
        // stdout and stderr are one stream, so messages and done lines keep their order.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::readyRead, &loop_, [this, process, worker] { Take(process, *worker); });
        QObject::connect(process, &QProcess::finished, &loop_,
                         [this, process, worker](int exitCode, QProcess::ExitStatus status) {
                             // A crash counts as -1, like a worker that died.
                             End(process, *worker, status == QProcess::NormalExit ? exitCode : -1, QString());
                         });
        QObject::connect(process, &QProcess::errorOccurred, &loop_,
                         [this, process, worker](QProcess::ProcessError error) {
                             // Other errors leave the ending to finished.
                             if (error == QProcess::FailedToStart) End(process, *worker, -1, process->errorString());
                         });
        ++running_;
        process->start();
    }

    // Passes on every picture the worker has finished, as one block each.
    void Take(QProcess *process, Worker &worker) {
        worker.pending += process->readAll();
        const QByteArray marker(kWorkerDoneMarker);
        for (;;) {
            const qsizetype at = worker.pending.indexOf(marker);
            // A done line counts only once its newline has arrived; a partial line waits for the
            // next read.
            const qsizetype end = at < 0 ? -1 : worker.pending.indexOf('\n', at);
            if (end < 0) return;
            const QList<QByteArray> fields =
                worker.pending.mid(at + marker.size(), end - at - marker.size()).trimmed().split(' ');
            // Everything before the marker is that picture's messages, passed on as one block.
            Write(worker.pending.left(at));
            worker.pending.remove(0, end + 1);
            if (fields.size() == 2) {
                const qsizetype job = fields[0].toLongLong();
                if (job >= 0 && job < worker.jobs.size()) codes_[worker.jobs[job]] = fields[1].toInt();
            }
        }
    }

    void End(QProcess *process, Worker &worker, int exitCode, const QString &startError) {
        if (worker.over) return;
        worker.over = true;
        // A last read takes what came with the end; output without a done line is passed on as it
        // stands.
        Take(process, worker);
        Write(worker.pending);
        for (qsizetype job : worker.jobs) {
            if (codes_[job] >= 0) continue;
            // A worker that stopped before a picture: its own message says why, or it died.
            codes_[job] = exitCode > 0 ? exitCode : kExitModule;
            if (exitCode > 0) continue;
            const QByteArray input = NativeName(jobs_[job].input);
            if (startError.isEmpty())
                std::fprintf(stderr, "morvalen-host: error: %s: the worker process ended abnormally\n",
                             input.constData());
            else
                std::fprintf(stderr, "morvalen-host: error: %s: cannot start a worker process: %s\n", input.constData(),
                             qPrintable(startError));
        }
        // Deleted later, because End runs inside the process's own signal.
        process->deleteLater();
        if (--running_ == 0) loop_.quit();
    }

    // These are references: the caller's objects must outlive the Pool, as they do within
    // RunInWorkers.
    const HostOptions &options_;
    const QString &modulePath_;
    const QList<WorkerJob> &jobs_;
    QList<int> codes_;  // per picture; -1 until its worker reports it
    qsizetype running_ = 0;
    // The processes are children of the loop, so any still alive go with the Pool.
    QEventLoop loop_;
};

}  // namespace

bool UsesWorkers(const HostOptions &options, qsizetype pictures) {
    // Non-empty workerJobs means this process is itself a worker.
    return options.batch && options.jobs > 1 && pictures > 1 && options.savePreset.isEmpty() &&
           options.workerJobs.isEmpty();
}

int RunInWorkers(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs) {
    return Pool(options, modulePath, jobs).Run();
}

}  // namespace host
