// Where the results of a batch go: every input picture paired with its output file, and all of
// them checked before the first run.
#ifndef MORVALEN_HOST_OUTPUT_PLAN_H
#define MORVALEN_HOST_OUTPUT_PLAN_H

#include "CommandLine.h"

#include <QList>
#include <QString>

namespace host {

struct PictureJob {
    QString input;
    QString output;
};

// Pairs every input with its output: the output file for one input, else a file of the input's
// name in the output folder (made if missing). Checks them all: every folder is writable, no two
// results share a file, nothing but a regular file is replaced, an input only with --overwrite,
// and in folder mode (where the user named no file) no existing file either. Returns kExitOk, or
// the exit code with `error`.
int PlanOutputs(const HostOptions &options, QList<PictureJob> *jobs, QString *error);

}  // namespace host

#endif
