// host/batch/ (morvalen_host_batch): the headless program: the command line and its exit codes
// (CommandLine.h), this job, the output names (OutputPlan.h), the worker processes
// (WorkerPool.h) and presets on the command line (Looks.h). It uses hostkit/, host/growth/,
// host/pictures/ and host/files/, never the editor.
//
// The headless main job: load the module, open its tool window offscreen, set its controls, then
// for every input picture click "Run" and save the result. Messages, progress and the module's
// stage texts go to standard error.
#ifndef MORVALEN_HOST_BATCH_JOB_H
#define MORVALEN_HOST_BATCH_JOB_H

#include "CommandLine.h"

namespace host {

// Runs --batch (or --list-controls) and returns the exit code: the first failure's code, or
// kExitOk. Needs a QApplication.
int RunBatch(const HostOptions &options);

// Finds the module to load: --module, else the first default location that exists. Sets `error`
// (naming every place looked at) and returns empty when there is none.
QString LocateModule(const QString &requested, QString *error);

}  // namespace host

#endif
