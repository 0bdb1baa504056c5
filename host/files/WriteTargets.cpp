// The targets of one job, checked against each other and against its inputs before it runs.
#include "SafeWriter.h"

#include "FileNames.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// QFileInfo gives an empty folder only for an empty path; "." is used instead so that the stat and
// access calls that follow always get a folder to look at.
QString FolderOf(const QString &path) {
    const QString folder = QFileInfo(path).path();
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// Why no file can be made in the folder (an errno value), or 0.
int FolderProblem(const QString &folder) {
    // stat runs before access so that a missing folder (ENOENT) or a file standing where the
    // folder should be (ENOTDIR) is told apart from a folder without write permission. AddFolder
    // relies on ENOENT to climb to the nearest existing parent.
    const QByteArray name = NativeName(folder);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return ::access(name.constData(), W_OK) == 0 ? 0 : errno;
}

// An empty result means realpath failed, most often because the path does not exist. Callers treat
// empty as "not resolvable" and fall back to CanonicalOfMissing.
QString RealPath(const QByteArray &name) {
    char resolved[PATH_MAX];
    return ::realpath(name.constData(), resolved) != nullptr ? NameFromNative(QByteArray(resolved)) : QString();
}

// A relative path is put under the working folder so that QDir::cleanPath in CanonicalOfMissing
// can resolve ".." against real parent folders.
QString Absolute(const QString &path) {
    if (path.startsWith(QLatin1Char('/'))) return path;
    char here[PATH_MAX];
    const QString folder = ::getcwd(here, sizeof here) != nullptr ? NameFromNative(QByteArray(here)) : QString();
    return folder + QLatin1Char('/') + path;
}

// The canonical path of a file that may not exist: its deepest existing folder resolved, the
// rest of the names added as they are ("." and ".." taken away).
QString CanonicalOfMissing(const QString &path) {
    QStringList rest;
    QString existing = QDir::cleanPath(Absolute(path));
    QString real;
    // Names are stripped from the end until realpath succeeds or "/" is reached. For example, with
    // only /home/u existing, "/home/u/new/out.png" leaves rest = ["new", "out.png"] and real =
    // "/home/u", which gives "/home/u/new/out.png".
    while (real.isEmpty()) {
        real = RealPath(NativeName(existing));
        if (!real.isEmpty() || existing == QLatin1String("/")) break;
        rest.prepend(QFileInfo(existing).fileName());
        existing = FolderOf(existing);
    }
    // If nothing resolves, not even "/", the cleaned absolute path itself is used.
    if (real.isEmpty()) real = existing;
    // The slash check avoids "//name" when the resolved part is "/".
    for (const QString &name : rest) real += (real.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    return real;
}

// NameIn and FolderIn split a canonical path at its last slash, so "/out/frame-001.png" gives
// "frame-001.png" and "/out". FolderIn keeps at least one character, so "/a" gives "/" rather than
// an empty string.
QString NameIn(const QString &canonical) { return canonical.mid(canonical.lastIndexOf(QLatin1Char('/')) + 1); }
QString FolderIn(const QString &canonical) {
    return canonical.left(std::max<qsizetype>(1, canonical.lastIndexOf(QLatin1Char('/'))));
}

}  // namespace

// When both files exist, device and inode are compared, which also matches hard links and paths
// spelled differently. Otherwise the canonical strings are compared, which catches two targets
// that do not exist yet.
bool TargetSet::Identity::Same(const Identity &other) const {
    if (exists && other.exists) return device == other.device && inode == other.inode;
    return canonical == other.canonical;
}

// stat follows symlinks, so a link to an input has the same identity as the input. The canonical
// name falls back to CanonicalOfMissing when the file is missing or realpath fails.
TargetSet::Identity TargetSet::IdentityOf(const QString &path) {
    Identity identity;
    const QByteArray name = NativeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        identity.canonical = RealPath(name);
    }
    if (identity.canonical.isEmpty()) identity.canonical = CanonicalOfMissing(path);
    return identity;
}

// Missing inputs are skipped. inputs_ and inputPaths_ are appended together, so index i names the
// same file in both; Clash relies on this to report the input's path.
void TargetSet::AddInput(const QString &path) {
    const Identity identity = IdentityOf(path);
    if (!identity.exists) return;
    inputs_ << identity;
    inputPaths_ << path;
}

// A clash with another file target, or with a folder target whose pattern takes the same name, is
// an error even with --overwrite. The overwrite flag only waives the check against inputs.
QString TargetSet::Clash(const Identity &identity, const QString &path, const QString &what) const {
    for (const Target &target : targets_)
        if (target.identity.Same(identity))
            return QStringLiteral("%1 and %2 would both be written to %3; only one would be left")
                .arg(target.what, what, path);
    for (const Folder &folder : folders_)
        if (FolderIn(identity.canonical) == folder.canonical &&
            folder.files.match(NameIn(identity.canonical)).hasMatch())
            return QStringLiteral("%1 and %2 would both be written to %3; only one would be left")
                .arg(folder.what, what, path);
    if (overwrite_) return {};
    for (qsizetype i = 0; i < inputs_.size(); ++i)
        if (inputs_[i].Same(identity))
            return QStringLiteral("%1 would replace the input %2; pass --overwrite to allow it")
                .arg(path, inputPaths_[i]);
    return {};
}

// The checks run in order: InspectOutput's problem, whether the folder is writable, clashes, then
// an existing file. An existing file is refused only when `named` is false and --overwrite is
// absent.
bool TargetSet::AddFile(const QString &path, const QString &what, bool named, QString *error) {
    const OutputTarget target = InspectOutput(path);
    if (!target.problem.isEmpty()) {
        *error = target.problem;
        return false;
    }
    const QString folder = FolderOf(target.path);
    // The folder checked comes from target.path as InspectOutput returned it, while the identity
    // below comes from the path as given.
    if (const int reason = FolderProblem(folder); reason != 0) {
        *error = QStringLiteral("%1: cannot write into %2: %3").arg(path, folder, SystemReason(reason));
        return false;
    }
    const Identity identity = IdentityOf(path);
    if (const QString clash = Clash(identity, path, what); !clash.isEmpty()) {
        *error = clash;
        return false;
    }
    if (target.exists && !named && !overwrite_) {
        *error = QStringLiteral("%1 already exists and would be replaced; pass --overwrite to allow it").arg(path);
        return false;
    }
    // The target is recorded only after every check has passed, so a failed AddFile leaves the set
    // unchanged.
    targets_.append({identity, path, what});
    return true;
}

bool TargetSet::AddFolder(const QString &folder, const QRegularExpression &files, const QString &what, QString *error) {
    const QByteArray name = NativeName(folder);
    struct stat status {};
    const bool exists = ::stat(name.constData(), &status) == 0;
    // Any stat failure other than "does not exist" means the folder cannot be used at all.
    if (!exists && errno != ENOENT) {
        *error = QStringLiteral("%1: cannot write into it: %2").arg(folder, SystemReason(errno));
        return false;
    }
    if (exists && !S_ISDIR(status.st_mode)) {
        *error = QStringLiteral("%1: not a folder, and only a folder takes %2").arg(folder, what);
        return false;
    }
    // A folder still to be made needs a place where it can be.
    QString writable = folder;
    // The loop climbs to the nearest existing ancestor. For "out/a/b" with only "out" existing, it
    // moves from b to "out/a" to "out", and "out" must be writable. It stops where FolderOf
    // returns its own argument ("." or "/").
    while (!exists && FolderProblem(writable) == ENOENT && writable != FolderOf(writable))
        writable = FolderOf(writable);
    if (const int reason = FolderProblem(writable); reason != 0) {
        *error = QStringLiteral("%1: cannot write into %2: %3").arg(folder, writable, SystemReason(reason));
        return false;
    }
    // For a folder not yet made, the canonical name comes from CanonicalOfMissing.
    const Folder added{IdentityOf(folder).canonical, folder, what, files};
    // Earlier file targets are checked here against the new folder's pattern; Clash does the
    // reverse for files added later.
    for (const Target &target : targets_)
        if (FolderIn(target.identity.canonical) == added.canonical &&
            files.match(NameIn(target.identity.canonical)).hasMatch()) {
            *error = QStringLiteral("%1 and %2 would both be written to %3; only one would be left")
                         .arg(target.what, what, target.path);
            return false;
        }
    if (exists) {
        // The deleter closes the directory on every return path below.
        const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(name.constData()), ::closedir);
        if (!dir) {
            *error = QStringLiteral("%1: cannot read the folder: %2").arg(folder, SystemReason(errno));
            return false;
        }
        bool empty = true;
        while (const dirent *entry = ::readdir(dir.get())) {
            const QString file = NameFromNative(QByteArray(entry->d_name));
            if (file == QLatin1String(".") || file == QLatin1String("..")) continue;
            empty = false;
            // Any entry other than "." and ".." makes the folder non-empty, but only entries
            // matching the pattern are inspected and checked for clashes.
            if (!files.match(file).hasMatch()) continue;
            const QString path = QDir(folder).filePath(file);
            if (const OutputTarget target = InspectOutput(path); !target.problem.isEmpty()) {
                *error = target.problem;
                return false;
            }
            if (const QString clash = Clash(IdentityOf(path), path, what); !clash.isEmpty()) {
                *error = clash;
                return false;
            }
        }
        // A non-empty folder needs --overwrite even when none of its files match the pattern.
        if (!empty && !overwrite_) {
            *error = QStringLiteral("%1 holds files already; pass --overwrite to put %2 there (replacing earlier ones)")
                         .arg(folder, what);
            return false;
        }
    }
    folders_.append(added);
    return true;
}

}  // namespace host
