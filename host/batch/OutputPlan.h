// Where the files of a headless job go: every input picture paired with its result, and every
// file the job writes (results, animation, frames, preset) checked before the first run.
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

// Pairs every input with its output (with --batch): the output file for one input, else a file
// of the input's name in the output folder (made if missing). Checks every target of the job as
// SafeWriter.h says, against the job's inputs (pictures, tile, presets, module): the results (in
// folder mode, where the user named no file, an existing one only with --overwrite), the
// animation, the frames folder (one that holds anything only with --overwrite) and the preset.
// Returns kExitOk, or the exit code with `error`.
int PlanOutputs(const HostOptions &options, QList<PictureJob> *jobs, QString *error);

}  // namespace host

#endif
