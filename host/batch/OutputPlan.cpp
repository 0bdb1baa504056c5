// Where the files of a headless job go.
#include "OutputPlan.h"

#include "BatchJob.h"
#include "FileNames.h"
#include "GrowthAnimation.h"
#include "SafeWriter.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace host {

namespace {

// ::stat follows symbolic links, so a link to a folder counts as a folder; a path that does not
// exist gives false.
bool IsFolder(const QString &path) {
    struct stat status {};
    return ::stat(NativeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Everything the job reads, which no output may replace without --overwrite.
void AddInputs(const HostOptions &options, TargetSet &targets) {
    // Registering the inputs first lets every later AddFile refuse a target that is one of them.
    for (const QString &input : options.inputs) targets.AddInput(input);
    if (!options.tile.isEmpty()) targets.AddInput(options.tile);
    // The bundled looks are built into the program: only preset files can be inputs.
    for (const QString &preset : options.presets) targets.AddInput(preset);
    // A module that cannot be located adds nothing here, and its error text is dropped.
    QString ignored;
    if (const QString module = LocateModule(options.module, &ignored); !module.isEmpty()) targets.AddInput(module);
}

// Pairs every input with its result; kExitOk, or the exit code with `error`.
int PairResults(const HostOptions &options, bool folder, QList<PictureJob> *jobs, QString *error) {
    // Single-file mode requires a writable suffix on the output, since no name is derived.
    if (!folder) {
        if (WriteFormatFor(options.output).isEmpty()) {
            *error = QStringLiteral("%1: cannot write pictures of this kind; use one of: %2")
                         .arg(options.output, WritableSuffixes().join(QStringLiteral(", ")));
            return kExitUsage;
        }
        // `folder` is false only with at most one input, and this takes the first, so `inputs`
        // must not be empty here.
        jobs->append({options.inputs.first(), options.output});
        return kExitOk;
    }
    // The output folder is made before any result is paired or checked.
    if (!MakeFolders(options.output, error)) return kExitOutput;
    for (const QString &input : options.inputs) {
        QString name = QFileInfo(input).fileName();
        // An input whose suffix cannot be written becomes PNG. Example: "scan.v2.xyz" gives
        // "scan.v2.png", because completeBaseName drops only the last suffix.
        if (WriteFormatFor(name).isEmpty()) name = QFileInfo(input).completeBaseName() + QStringLiteral(".png");
        // The separator is added only when missing, so "out/" and "out" both give "out/a.png".
        jobs->append({input, options.output.endsWith(QLatin1Char('/')) ? options.output + name
                                                                       : options.output + QLatin1Char('/') + name});
    }
    return kExitOk;
}

}  // namespace

int PlanOutputs(const HostOptions &options, QList<PictureJob> *jobs, QString *error) {
    TargetSet targets(options.overwrite);
    AddInputs(options, targets);
    if (options.batch) {
        // Folder mode applies with several inputs, with an existing folder, or with a trailing
        // slash. Example: "res/" that does not exist yet is a folder and is made in PairResults.
        const bool folder =
            options.inputs.size() > 1 || IsFolder(options.output) || options.output.endsWith(QLatin1Char('/'));
        if (const int code = PairResults(options, folder, jobs, error); code != kExitOk) return code;
        for (const PictureJob &job : *jobs)
            if (!targets.AddFile(job.output, QStringLiteral("the result of %1").arg(job.input), !folder, error))
                return kExitOutput;
    }
    // The animation, frames and preset targets are checked with or without --batch.
    if (!options.animation.isEmpty() &&
        !targets.AddFile(options.animation, QStringLiteral("the animation"), true, error))
        return kExitOutput;
    if (!options.framesFolder.isEmpty() &&
        !targets.AddFolder(options.framesFolder, FrameFileNames(), QStringLiteral("the frames"), error))
        return kExitOutput;
    if (!options.savePreset.isEmpty() &&
        !targets.AddFile(options.savePreset, QStringLiteral("the preset"), true, error))
        return kExitOutput;
    return kExitOk;
}

}  // namespace host
