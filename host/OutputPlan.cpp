// Where the results of a batch go.
#include "OutputPlan.h"

#include "FileNames.h"
#include "PictureFiles.h"

#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// True only when the path exists and is a directory, following links; a missing path gives false
// rather than an error.
bool IsFolder(const QString &path) {
    struct stat status {};
    return ::stat(NativeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes a folder and the folders above it; false with errno set.
bool MakeFolders(const QString &path) {
    const QByteArray name = NativeName(path);
    // Starts the search after position 0 so that an absolute path's leading '/' never yields an
    // empty prefix. For "out/a/b" it makes "out", then "out/a", then "out/a/b"; existing levels
    // (EEXIST) are passed over.
    for (qsizetype slash = 0;;) {
        slash = name.indexOf('/', slash + 1);
        const QByteArray part = slash < 0 ? name : name.left(slash);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
    }
    // EEXIST is also reported when a plain file holds the name, so the result is checked to be a
    // folder.
    if (IsFolder(path)) return true;
    errno = ENOTDIR;
    return false;
}

// Why no file can be made in the folder (an errno value), or 0.
int FolderProblem(const QString &folder) {
    const QByteArray name = NativeName(folder);
    struct stat status {};
    // Checked in order (exists, is a folder, writable), so the errno returned names the first
    // failing step.
    if (::stat(name.constData(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return ::access(name.constData(), W_OK) == 0 ? 0 : errno;
}

// The file's own path with every link resolved; empty when it does not exist.
QString RealPath(const QString &path) {
    char resolved[PATH_MAX];
    // realpath needs the path to exist, so a result not yet written has no real path of its own.
    return ::realpath(NativeName(path).constData(), resolved) != nullptr ? NameFromNative(QByteArray(resolved))
                                                                         : QString();
}

QString FolderOf(const QString &path) {
    const QString folder = QFileInfo(path).path();
    // Falls back to "." so stat and realpath never get an empty name.
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

}  // namespace

int PlanOutputs(const HostOptions &options, QList<PictureJob> *jobs, QString *error) {
    // Folder mode applies when there are several inputs, the output is an existing folder, or it
    // ends in '/'.
    const bool folder =
        options.inputs.size() > 1 || IsFolder(options.output) || options.output.endsWith(QLatin1Char('/'));
    if (folder) {
        if (!MakeFolders(options.output)) {
            *error = QStringLiteral("%1: cannot make the output folder: %2").arg(options.output, SystemReason(errno));
            return kExitOutput;
        }
        for (const QString &input : options.inputs) {
            QString name = QFileInfo(input).fileName();
            // A name whose suffix cannot be written becomes a PNG: "a.b.pgm" gives "a.b.png",
            // since completeBaseName keeps every dot but the last.
            if (WriteFormatFor(name).isEmpty()) name = QFileInfo(input).completeBaseName() + QStringLiteral(".png");
            jobs->append({input, options.output.endsWith(QLatin1Char('/')) ? options.output + name
                                                                           : options.output + QLatin1Char('/') + name});
        }
    } else {
        if (WriteFormatFor(options.output).isEmpty()) {
            *error = QStringLiteral("%1: cannot write pictures of this kind; use one of: %2")
                         .arg(options.output, WritableSuffixes().join(QStringLiteral(", ")));
            return kExitUsage;
        }
        jobs->append({options.inputs.first(), options.output});
    }
    QStringList inputs;
    // Holds one entry per input, in the same order, so an index found here also indexes
    // options.inputs.
    for (const QString &input : options.inputs) inputs << RealPath(input);
    QHash<QString, QString> planned;  // the real path of every result, to the input it comes from
    for (const PictureJob &job : *jobs) {
        const OutputTarget target = InspectOutput(job.output);
        if (!target.problem.isEmpty()) {
            *error = target.problem;
            return kExitOutput;
        }
        const QString folderPath = FolderOf(target.path);
        if (const int reason = FolderProblem(folderPath); reason != 0) {
            *error = QStringLiteral("%1: cannot write into %2: %3").arg(job.output, folderPath, SystemReason(reason));
            return kExitOutput;
        }
        // A missing result is keyed by its folder's real path plus its file name, so "out/x.png"
        // and "./out/x.png" collide even before either exists.
        const QString key = target.exists ? RealPath(target.path)
                                          : RealPath(folderPath) + QLatin1Char('/') + QFileInfo(target.path).fileName();
        // Two results sharing a file are refused even with --overwrite.
        if (const auto other = planned.constFind(key); other != planned.constEnd()) {
            *error = QStringLiteral("%1 and %2 would both be written to %3; only one result would be left")
                         .arg(other.value(), job.input, job.output);
            return kExitOutput;
        }
        planned.insert(key, job.input);
        // The rules after this point concern only replacing an existing file, which --overwrite
        // allows in every case.
        if (!target.exists || options.overwrite) continue;
        const qsizetype input = inputs.indexOf(key);
        if (input >= 0) {
            *error = QStringLiteral("%1 would replace the input %2; pass --overwrite to allow it")
                         .arg(job.output, options.inputs[input]);
            return kExitOutput;
        }
        // A single named output may replace an existing file that is not an input. In folder mode
        // the user named no file, so any existing file is refused.
        if (folder) {
            *error =
                QStringLiteral("%1 already exists and would be replaced; pass --overwrite to allow it").arg(job.output);
            return kExitOutput;
        }
    }
    return kExitOk;
}

}  // namespace host
