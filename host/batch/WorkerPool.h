// --jobs N: a batch of several pictures in N worker processes of this program, each with its own
// module and tool window. The pictures are dealt out in turn (picture i to worker i mod N); a
// worker runs its pictures with the job's settings and marks the end of each picture's messages
// with a line of its own, so that the main process passes them on as one block per picture once
// that picture is done: each picture's messages stay together and in their order. The exit code
// is that of the first picture, in input order, that failed, as in one process.
//
// A worker is this program file started by the main process with a marker as its first argument
// and the main process's id as its second; the job's settings follow as arguments and its
// pictures come through its standard input, a pipe the main process closes once they are sent.
// A process started any other way is refused, so no user option reaches a worker's ways. A
// worker ends with the main process: the system sends it SIGTERM when the main process ends,
// and its temporary files go with it (SafeWriter.h); those of a worker that was killed are
// removed by the main process.
#ifndef MORVALEN_HOST_WORKER_POOL_H
#define MORVALEN_HOST_WORKER_POOL_H

#include "CommandLine.h"

#include <QList>
#include <QString>

namespace host {

// The first argument of a worker; the second is the main process's id, and every argument after
// them is the hex of the argument's bytes.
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

enum class WorkerRole {
    kNone,     // not started as a worker: the arguments are the user's
    kWorker,   // a worker of a running main process: `arguments` and `jobs` hold what it sent
    kRefused,  // started with the worker's marker by anything but a main process: `error` says so
};

// The first thing main does with its arguments. A worker's jobs are each "LABEL\nINPUT\nOUTPUT",
// as HostOptions::workerJobs holds them.
WorkerRole TakeWorkerRole(int argc, char **argv, QStringList *arguments, QStringList *jobs, QString *error);

}  // namespace host

#endif
