// --jobs N: a batch of several pictures in N worker processes of this program, each with its own
// module and tool window. The pictures are dealt out in turn (picture i to worker i mod N); a
// worker runs its pictures with the job's settings and marks the end of each picture's messages
// with a line of its own, so that the main process passes them on as one block per picture once
// that picture is done: each picture's messages stay together and in their order. The exit code
// is that of the first picture, in input order, that failed, as in one process.
#ifndef MORVALEN_HOST_WORKER_POOL_H
#define MORVALEN_HOST_WORKER_POOL_H

#include "CommandLine.h"

#include <QList>
#include <QString>

namespace host {

// The first argument of a worker: every argument after it is the hex of the argument's bytes.
inline constexpr const char *kWorkerArgumentsMarker = "--worker-arguments-in-hex";

// The line a worker prints after each picture: the marker, the picture's index and its exit code.
inline constexpr const char *kWorkerDoneMarker =
    "\x1e"
    "morvalen-worker-done";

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
