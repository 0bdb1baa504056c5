// Worker processes for --jobs.
#include "WorkerPool.h"

#include "FileNames.h"
#include "SafeWriter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// The command line of one worker: the job's settings, each argument as the hex of its bytes (a
// file name that is not valid UTF-8 would not pass through the process launcher otherwise).
QStringList WorkerArguments(const HostOptions &o, const QString &modulePath) {
    // "--jobs 1" and the filled workerJobs keep a worker from starting workers of its own. The
    // inputs and outputs are not passed as arguments; they travel through standard input.
    QStringList a{QStringLiteral("--batch"), QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--module"),
                  modulePath};
    for (const QString &preset : o.presets) a << QStringLiteral("--preset") << preset;
    for (const QString &assignment : o.assignments) a << QStringLiteral("--set") << assignment;
    if (o.seed) a << QStringLiteral("--seed") << QString::number(*o.seed);
    if (o.contours) a << QStringLiteral("--contours");
    if (!o.tile.isEmpty()) a << QStringLiteral("--tile") << o.tile;
    // Seventeen significant digits make the double round-trip exactly.
    a << QStringLiteral("--max-megapixels") << QString::number(o.maxMegapixels, 'g', 17);
    a << QStringLiteral("--png-level") << QString::number(o.write.pngLevel) << QStringLiteral("--quality")
      << QString::number(o.write.quality);
    if (o.overwrite) a << QStringLiteral("--overwrite");
    if (o.timings) a << QStringLiteral("--timings");
    if (o.quiet) a << QStringLiteral("--quiet");
    // Only the marker and the process id stay plain. Every other argument is hex, e.g. "a b"
    // becomes "612062".
    QStringList hex{QString::fromLatin1(kWorkerArgumentsMarker), QString::number(QCoreApplication::applicationPid())};
    for (const QString &argument : a) hex << QString::fromLatin1(NativeName(argument).toHex());
    return hex;
}

// A worker's pictures for its standard input: a line each, the hex of label, input and output.
QByteArray WorkerInput(const QList<WorkerJob> &jobs, const QList<qsizetype> &mine) {
    // Hex has no spaces or newlines, so space and newline separate the fields and lines
    // unambiguously.
    QByteArray text;
    for (qsizetype job : mine)
        text += NativeName(jobs[job].label).toHex() + ' ' + NativeName(jobs[job].input).toHex() + ' ' +
                NativeName(jobs[job].output).toHex() + '\n';
    return text;
}

void Write(const QByteArray &text) {
    // Each block goes out in a single write and is flushed at once, so blocks from different
    // workers follow one another whole.
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// The workers and what each has printed since its last finished picture.
class Pool {
public:
    Pool(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs)
        : options_(options), modulePath_(modulePath), jobs_(jobs), codes_(jobs.size(), -1) {}

    int Run() {
        // Example: --jobs 4 with 10 pictures gives worker 0 the pictures 0, 4 and 8, worker 1 gets
        // 1, 5 and 9, worker 2 gets 2 and 6, and worker 3 gets 3 and 7. --jobs 8 with 3 pictures
        // starts only 3 workers.
        const qsizetype count = std::min<qsizetype>(options_.jobs, jobs_.size());
        for (qsizetype w = 0; w < count; ++w) {
            QList<qsizetype> mine;
            for (qsizetype job = w; job < jobs_.size(); job += count) mine << job;
            Start(mine);
        }
        // The loop returns when the last End quits it. Before that, End has given every picture a
        // code.
        if (running_ > 0) loop_.exec();
        // Scanning in picture order returns the failure of the earliest failed input, not the one
        // that failed first in time.
        for (int code : codes_)
            if (code != kExitOk) return code;
        return kExitOk;
    }

private:
    // `over` makes End run once per worker even if both the finished and the error handler call
    // it. `jobs` holds indices into jobs_, in the order the worker receives them.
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
        process->setArguments(WorkerArguments(options_, modulePath_));
        // With merged channels, the worker's standard output and error arrive together through
        // readAll.
        process->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(process, &QProcess::readyRead, &loop_, [this, process, worker] { Take(process, *worker); });
        QObject::connect(process, &QProcess::finished, &loop_,
                         [this, process, worker](int exitCode, QProcess::ExitStatus status) {
                             // An abnormal exit maps to -1, which End turns into kExitModule for
                             // every unreported picture.
                             End(process, *worker, status == QProcess::NormalExit ? exitCode : -1, QString());
                         });
        QObject::connect(process, &QProcess::errorOccurred, &loop_,
                         [this, process, worker](QProcess::ProcessError error) {
                             // Only a failed start ends the worker here; other errors are left to
                             // the finished handler.
                             if (error == QProcess::FailedToStart) End(process, *worker, -1, process->errorString());
                         });
        ++running_;
        process->start();
        // Closing the write channel gives the worker end-of-file, which ReadWorkerInput waits for.
        process->write(WorkerInput(jobs_, mine));
        process->closeWriteChannel();
    }

    // Passes on every picture the worker has finished, as one block each.
    void Take(QProcess *process, Worker &worker) {
        worker.pending += process->readAll();
        const QByteArray marker(kWorkerDoneMarker);
        for (;;) {
            const qsizetype at = worker.pending.indexOf(marker);
            const qsizetype end = at < 0 ? -1 : worker.pending.indexOf('\n', at);
            if (end < 0) return;
            // The fields are the index into this worker's own list and the exit code. Example:
            // worker 0 (pictures 0, 4, 8) reports index 1 with code 0, which sets codes_[4] to 0.
            const QList<QByteArray> fields =
                worker.pending.mid(at + marker.size(), end - at - marker.size()).trimmed().split(' ');
            // Everything before the marker is that picture's messages, written as one block.
            Write(worker.pending.left(at));
            worker.pending.remove(0, end + 1);
            if (fields.size() == 2) {
                const qsizetype job = fields[0].toLongLong();
                // An index outside the worker's list is ignored, so the picture stays at -1.
                if (job >= 0 && job < worker.jobs.size()) codes_[worker.jobs[job]] = fields[1].toInt();
            }
        }
    }

    void End(QProcess *process, Worker &worker, int exitCode, const QString &startError) {
        if (worker.over) return;
        worker.over = true;
        // Reports still buffered are taken first; text left without a marker is written as is.
        Take(process, worker);
        Write(worker.pending);
        // A worker that was killed leaves its temporary files beside its results.
        QStringList folders;
        for (qsizetype job : worker.jobs) folders << QFileInfo(jobs_[job].output).path();
        folders.removeDuplicates();
        RemoveTemporariesOfEndedProcesses(folders);
        for (qsizetype job : worker.jobs) {
            // Pictures already reported keep the code they reported.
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
        process->deleteLater();
        // Only the last worker to end stops the loop.
        if (--running_ == 0) loop_.quit();
    }

    // References only: the options, module path and jobs must outlive the Pool, which RunInWorkers
    // ensures by running it to the end within the call.
    const HostOptions &options_;
    const QString &modulePath_;
    const QList<WorkerJob> &jobs_;
    QList<int> codes_;  // per picture; -1 until its worker reports it
    qsizetype running_ = 0;
    QEventLoop loop_;
};

// Whether the process `parent` runs the program file this process runs.
bool SameProgram(pid_t parent) {
    struct stat self {};
    struct stat other {};
    const QByteArray parentProgram = "/proc/" + QByteArray::number(parent) + "/exe";
    return ::stat("/proc/self/exe", &self) == 0 && ::stat(parentProgram.constData(), &other) == 0 &&
           self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

// Reads the worker's pictures from its standard input, to its end.
bool ReadWorkerInput(QStringList *jobs) {
    QByteArray text;
    char buffer[4096];
    for (;;) {
        // This reads the raw descriptor 0 until end-of-file and retries a read cut short by a
        // signal.
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        text.append(buffer, got);
    }
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split(' ');
        // A single line without exactly three fields refuses the whole input.
        if (fields.size() != 3) return false;
        QStringList parts;
        for (const QByteArray &field : fields) parts << NameFromNative(QByteArray::fromHex(field));
        *jobs << parts.join(QLatin1Char('\n'));
    }
    // An input with no pictures is refused as well.
    return !jobs->isEmpty();
}

}  // namespace

bool UsesWorkers(const HostOptions &options, qsizetype pictures) {
    // A non-empty workerJobs means this process already is a worker.
    return options.batch && options.jobs > 1 && pictures > 1 && options.savePreset.isEmpty() &&
           options.workerJobs.isEmpty();
}

int RunInWorkers(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs) {
    return Pool(options, modulePath, jobs).Run();
}

WorkerRole TakeWorkerRole(int argc, char **argv, QStringList *arguments, QStringList *jobs, QString *error) {
    // The marker counts only as the very first argument; anywhere else the arguments stay the
    // user's.
    if (argc < 2 || QByteArray(argv[1]) != kWorkerArgumentsMarker) return WorkerRole::kNone;
    *error = QStringLiteral("%1 is for the worker processes morvalen-host starts itself (see --jobs)")
                 .arg(QLatin1String(kWorkerArgumentsMarker));
    bool numeric = false;
    // Non-numeric ids, 0 and 1 are refused.
    const pid_t parent = argc > 2 ? static_cast<pid_t>(QByteArray(argv[2]).toInt(&numeric)) : 0;
    if (!numeric || parent <= 1) return WorkerRole::kRefused;
    // From here on the system ends this process when its parent ends; a parent that ended before
    // is no longer its parent.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct stat input {};
    // Standard input must be a pipe, so a terminal or a file given as input is refused.
    if (::getppid() != parent || !SameProgram(parent) || ::fstat(0, &input) != 0 || !S_ISFIFO(input.st_mode))
        return WorkerRole::kRefused;
    // Decoding starts after the marker and the process id.
    for (int i = 3; i < argc; ++i) *arguments << NameFromNative(QByteArray::fromHex(QByteArray(argv[i])));
    if (!ReadWorkerInput(jobs)) {
        *error = QStringLiteral("the worker's pictures did not come through its standard input");
        return WorkerRole::kRefused;
    }
    // The refusal text set earlier is cleared only when every check has passed.
    error->clear();
    return WorkerRole::kWorker;
}

}  // namespace host
