// Writing whole files, with POSIX calls on the names' own bytes so that every failure has the
// system's reason.
#include "SafeWriter.h"

#include "FileNames.h"
#include "TemporaryFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// The message form of every AtomicFile failure: the path as the caller gave it and the system's
// text.
QString WriteFailure(const QString &path, int error) {
    return QStringLiteral("%1: cannot write: %2").arg(path, SystemReason(error));
}

QString FolderOf(const QString &path) {
    const QString folder = QFileInfo(path).path();
    // TemporaryName joins folder and name with '/', so an empty folder would put the temporary
    // file at the root.
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// The permissions of a new file: 0666 less the process's mask, read where the system shows it
// so that no thread ever sees the mask changed.
mode_t NewFileMode() {
    // The mask is read once per process; only when /proc gives no Umask line is umask set and set
    // back.
    static const mode_t mask = [] {
        if (FILE *status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status) != nullptr)
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(status);
            if (found) return static_cast<mode_t>(value);
        }
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    // E.g. a mask of 022 gives 0644.
    return 0666 & ~mask;
}

}  // namespace

OutputTarget InspectOutput(const QString &path) {
    OutputTarget target;
    target.path = path;
    struct stat status {};
    // lstat looks at the name itself, so a link is seen as a link; a missing file (ENOENT) is no
    // problem, and exists stays false.
    if (::lstat(NativeName(path).constData(), &status) != 0) {
        if (errno != ENOENT)
            target.problem = QStringLiteral("%1: cannot be replaced: %2").arg(path, SystemReason(errno));
        return target;
    }
    if (S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(NativeName(path).constData(), resolved) == nullptr) {
            target.problem = QStringLiteral("%1: a symbolic link that leads nowhere (%2); it is not replaced")
                                 .arg(path, SystemReason(errno));
            return target;
        }
        // The resolved path becomes the target, so the rename replaces the file the link names and
        // the link stays as it is.
        target.path = NameFromNative(QByteArray(resolved));
        if (::stat(resolved, &status) != 0) {
            target.problem = QStringLiteral("%1: cannot be replaced: %2").arg(path, SystemReason(errno));
            return target;
        }
    }
    if (!S_ISREG(status.st_mode)) {
        target.problem =
            QStringLiteral("%1: %2; only regular files are replaced").arg(path, NotRegularReason(status.st_mode));
        return target;
    }
    target.exists = true;
    return target;
}

bool MakeFolders(const QString &path, QString *error) {
    const QByteArray name = NativeName(path);
    for (qsizetype slash = 0;;) {
        // Each prefix up to a slash is made in turn, the search starting at index 1 so a leading
        // slash gives no empty part; e.g. "a/b/c" makes "a", then "a/b", then the whole name.
        slash = name.indexOf('/', slash + 1);
        const QByteArray part = slash < 0 ? name : name.left(slash);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
            *error = QStringLiteral("%1: cannot make the folder: %2").arg(path, SystemReason(errno));
            return false;
        }
        if (slash < 0) break;
    }
    struct stat status {};
    // EEXIST is passed over for every part, so this stat checks that the whole path is a folder; a
    // file in its place reports ENOTDIR.
    if (::stat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        *error = QStringLiteral("%1: cannot make the folder: %2").arg(path, SystemReason(ENOTDIR));
        return false;
    }
    return true;
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    // The name leaves the signal list only after the file is unlinked, so a signal in between
    // still removes it.
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
    temporary_.clear();
    ReleaseTemporary(std::exchange(slot_, -1));
    written_ = 0;
}

bool AtomicFile::Fail(int reason, QString *error) {
    *error = WriteFailure(path_, reason);
    Discard();
    return false;
}

bool AtomicFile::Open(const QString &path, QString *error) {
    Discard();
    path_ = path;
    const OutputTarget target = InspectOutput(path);
    if (!target.problem.isEmpty()) {
        *error = target.problem;
        return false;
    }
    target_ = NativeName(target.path);
    folder_ = NativeName(FolderOf(target.path));
    mode_t mode = NewFileMode();
    // A file being replaced keeps its permission bits; a new one gets NewFileMode.
    if (struct stat status{}; target.exists && ::stat(target_.constData(), &status) == 0) mode = status.st_mode & 07777;
    RemoveStaleTemporariesOnce(folder_);
    // The name is on the signal handler's list before the file exists, so that no signal finds a
    // file it does not know.
    for (int tries = 0; fd_ < 0; ++tries) {
        temporary_ = TemporaryName(folder_);
        slot_ = RegisterTemporary(temporary_);
        // O_EXCL makes an existing name fail with EEXIST, and the loop draws a new random name, up
        // to 100 more times.
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd_ >= 0) break;
        const int reason = errno;
        temporary_.clear();
        ReleaseTemporary(std::exchange(slot_, -1));
        if (reason != EEXIST || tries >= 100) return Fail(reason, error);
    }
    if (::fchmod(fd_, mode) != 0) return Fail(errno, error);
    return true;
}

bool AtomicFile::Append(const char *data, qsizetype size, QString *error) {
    if (fd_ < 0) return Fail(EBADF, error);
    const off_t start = written_;
    while (size > 0) {
        // Each write is capped at 1 GiB; a short write advances data and loops on the rest.
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(std::min<qsizetype>(size, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, error);
        }
        // A write of zero bytes would loop forever, so it is reported as EIO.
        if (written == 0) return Fail(EIO, error);
        data += written;
        size -= written;
        written_ += written;
    }
    ::sync_file_range(fd_, start, written_ - start, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool AtomicFile::Commit(QString *error) {
    if (fd_ < 0) return Fail(EBADF, error);
    if (::fsync(fd_) != 0) return Fail(errno, error);
    // A late write error can surface at close.
    if (::close(std::exchange(fd_, -1)) != 0) return Fail(errno, error);
    // After the rename the temporary name is gone, so it is cleared and released before any later
    // Discard or signal could unlink that name.
    if (::rename(temporary_.constData(), target_.constData()) != 0) return Fail(errno, error);
    temporary_.clear();
    ReleaseTemporary(std::exchange(slot_, -1));
    const int folder = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened does not undo the write, which is already synced and in
    // place.
    if (folder < 0) return true;
    // Some file systems cannot sync a folder; the file itself is synced and in place by then.
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int reason = errno;
    ::close(folder);
    if (!synced) {
        *error = QStringLiteral("%1: written, but its folder could not be synced: %2").arg(path_, SystemReason(reason));
        return false;
    }
    return true;
}

bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error) {
    AtomicFile file;
    // Each step runs only after the one before succeeds; a failing step has already discarded the
    // temporary file through Fail.
    return file.Open(path, error) && file.Append(bytes, error) && file.Commit(error);
}

}  // namespace host
