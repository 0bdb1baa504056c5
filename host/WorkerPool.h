// --jobs N: a batch of several pictures in N worker processes of this program, each with its own
// module and tool window. Every worker runs one picture as `morvalen-host --batch IN -o OUT`
// with the job's settings; what it prints is passed on as one block per picture once that
// picture is done, so each picture's messages stay together and in their order. The exit code is
// that of the first picture, in input order, that failed, as in one process.
#ifndef MORVALEN_HOST_WORKER_POOL_H
#define MORVALEN_HOST_WORKER_POOL_H

#include "CommandLine.h"

#include <QList>
#include <QString>

namespace host {

// The first argument of a worker: every argument after it is the hex of the argument's bytes.
inline constexpr const char *kWorkerArgumentsMarker = "--worker-arguments-in-hex";

struct WorkerJob {
    QString input;
    QString output;
    QString label;  // the name messages give the picture ("[2/24] a.png")
};

// Whether the job goes to worker processes: several pictures, more than one job allowed, and
// nothing that needs the one tool window across pictures (--save-preset).
bool UsesWorkers(const HostOptions &options, qsizetype pictures);

// Runs the pictures in at most options.jobs workers at a time and returns the exit code.
int RunInWorkers(const HostOptions &options, const QString &modulePath, const QList<WorkerJob> &jobs);

}  // namespace host

#endif
