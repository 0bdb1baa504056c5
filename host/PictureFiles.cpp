// Picture files: reading whole files into memory and writing complete files only, with POSIX
// calls on the names' own bytes so that every failure has the system's reason.
#include "PictureFiles.h"

#include "FileNames.h"
#include "PngEncoder.h"
#include "PpmDecoding.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

QStringList Candidates() {
    return {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("bmp"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp")};
}

// Closes a descriptor it owns when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now and reports the result (a late write error can surface here).
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

QString ReadFailure(const QString &path, int error) {
    return QStringLiteral("%1: cannot read: %2").arg(path, SystemReason(error));
}
QString WriteFailure(const QString &path, int error) {
    return QStringLiteral("%1: cannot write: %2").arg(path, SystemReason(error));
}

// The kind of file at `mode`, for messages.
QString NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("is a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("not a regular file (a fifo)");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("not a regular file (a device)");
    if (S_ISSOCK(mode)) return QStringLiteral("not a regular file (a socket)");
    return QStringLiteral("not a regular file");
}

// Writes all of `bytes`; false with errno set when the system refuses part of it.
bool WriteAll(int fd, const QByteArray &bytes) {
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

QString FolderOf(const QString &path) {
    const QString folder = QFileInfo(path).path();
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Reads a binary PPM file straight into the picture, as DecodePicture would decode it whole: true
// when that settles the outcome (`picture` decoded, or `error` set for a picture over the budget);
// false leaves the file to be read whole and decoded as any other.
bool ReadPpmStraight(const QString &path, int fd, qint64 size, double maxMegapixels, QImage *picture, QString *error) {
    // The suffix by which DecodePicture asks Qt's PPM reader first.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("ppm")) return false;
    char head[4096];
    ssize_t got = 0;
    do {
        got = ::pread(fd, head, static_cast<size_t>(std::min<qint64>(size, sizeof head)), 0);
    } while (got < 0 && errno == EINTR);
    const std::optional<PpmLayout> layout = ReadPpmHeader(head, std::max<ssize_t>(got, 0));
    if (!layout) return false;
    if (static_cast<double>(layout->width) * layout->height > maxMegapixels * 1e6) {
        *error = QStringLiteral("%1: %2").arg(path, OverBudgetProblem(layout->width, layout->height, maxMegapixels));
        return true;
    }
    *picture = ReadPpmDirectly(fd, size, *layout);
    return !picture->isNull();
}

}  // namespace

QImage ReadPicture(const QString &path, double maxMegapixels, QString *error) {
    const QByteArray name = NativeName(path);
    struct stat status {};
    // Looked at before opening, so that opening a device or fifo never happens.
    if (::stat(name.constData(), &status) != 0) {
        *error = ReadFailure(path, errno);
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        *error = QStringLiteral("%1: %2, not a picture").arg(path, NotRegularReason(status.st_mode));
        return {};
    }
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0) {
        *error = ReadFailure(path, errno);
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        *error = QStringLiteral("%1: %2, not a picture").arg(path, NotRegularReason(status.st_mode));
        return {};
    }
    if (status.st_size == 0) {
        *error = QStringLiteral("%1: empty file").arg(path);
        return {};
    }
    if (static_cast<unsigned long long>(status.st_size) >
        static_cast<unsigned long long>(std::numeric_limits<qsizetype>::max() / 2)) {
        *error = QStringLiteral("%1: the file is too large to read").arg(path);
        return {};
    }
    if (QImage picture; ReadPpmStraight(path, file.Get(), status.st_size, maxMegapixels, &picture, error))
        return picture;
    QByteArray bytes(static_cast<qsizetype>(status.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + filled,
                                   static_cast<size_t>(std::min<qsizetype>(bytes.size() - filled, 1 << 30)));
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = ReadFailure(path, errno);
            return {};
        }
        if (got == 0) break;  // the file shrank while being read: decode what is there
        filled += got;
    }
    bytes.truncate(filled);
    const DecodedPicture decoded = DecodePicture(bytes, path, maxMegapixels);
    if (decoded.outcome != DecodeOutcome::kDecoded) *error = QStringLiteral("%1: %2").arg(path, decoded.problem);
    return decoded.picture;
}

QStringList WritableSuffixes() {
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    QStringList suffixes;
    for (const QString &suffix : Candidates())
        if (formats.contains(suffix.toLatin1())) suffixes << suffix;
    return suffixes;
}

QStringList ReadableSuffixes() {
    QStringList suffixes;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) suffixes << QString::fromLatin1(format);
    return suffixes;
}

QString WriteFormatFor(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // PNG is written here or by Qt's own writer, which needs no plug-in: asking Qt for its formats loads every
    // image plug-in with the libraries behind it, a few milliseconds before a job can start reading.
    if (suffix == QLatin1String("png")) return suffix;
    return WritableSuffixes().contains(suffix) ? suffix : QString();
}

bool FormatKeepsAlpha(const QString &format) {
    return format == QLatin1String("png") || format == QLatin1String("tif") || format == QLatin1String("tiff") ||
           format == QLatin1String("webp");
}

OutputTarget InspectOutput(const QString &path) {
    OutputTarget target;
    target.path = path;
    struct stat status {};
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

bool WritePicture(const QImage &picture, const QString &path, const WriteOptions &options, QString *error) {
    const QString format = WriteFormatFor(path);
    if (format.isEmpty()) {
        *error = QStringLiteral("%1: cannot write pictures of this kind; use one of: %2")
                     .arg(path, WritableSuffixes().join(QStringLiteral(", ")));
        return false;
    }
    // Pictures this host encodes itself go to the file band by band as they are deflated; others are encoded
    // whole by Qt's writers first.
    const bool ownPng = format == QLatin1String("png") && PngEncoderTakes(picture);
    QByteArray encoded;
    if (!ownPng) {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format.toLatin1());
        if (format == QLatin1String("png")) {
            // Qt's PNG writer turns a quality q into the zlib level (100 - q) * 9 / 91.
            writer.setQuality(100 - (std::clamp(options.pngLevel, 0, 9) * 91 + 8) / 9);
        } else {
            writer.setQuality(std::clamp(options.quality, 0, 100));
        }
        if (!writer.write(picture) || encoded.isEmpty()) {
            *error = QStringLiteral("%1: cannot encode the picture as %2 (%3)")
                         .arg(path, format.toUpper(), writer.errorString());
            return false;
        }
    }

    const OutputTarget target = InspectOutput(path);
    if (!target.problem.isEmpty()) {
        *error = target.problem;
        return false;
    }
    const QByteArray targetName = NativeName(target.path);
    const QByteArray folder = NativeName(FolderOf(target.path));
    mode_t mode = NewFileMode();
    if (struct stat status{}; target.exists && ::stat(targetName.constData(), &status) == 0)
        mode = status.st_mode & 07777;

    QByteArray temporary = folder + "/.morvalen-host-XXXXXX";
    FileDescriptor file(::mkstemp(temporary.data()));
    if (!file.Valid()) {
        *error = WriteFailure(path, errno);
        return false;
    }
    const auto fail = [&](int reason) {
        *error = WriteFailure(path, reason);
        ::unlink(temporary.constData());
        return false;
    };
    if (::fchmod(file.Get(), mode) != 0) return fail(errno);
    if (ownPng) {
        // Each piece's write-back starts at once, so that little is left for the sync at the end.
        off_t written = 0;
        int writeError = 0;
        const auto writePiece = [&](const QByteArray &piece) {
            if (!WriteAll(file.Get(), piece)) {
                writeError = errno;
                return false;
            }
            ::sync_file_range(file.Get(), written, piece.size(), SYNC_FILE_RANGE_WRITE);
            written += piece.size();
            return true;
        };
        if (!EncodePngTo(picture, std::clamp(options.pngLevel, 0, 9), writePiece)) {
            if (writeError != 0) return fail(writeError);
            *error = QStringLiteral("%1: cannot encode the picture as PNG (out of memory)").arg(path);
            ::unlink(temporary.constData());
            return false;
        }
    } else if (!WriteAll(file.Get(), encoded)) {
        return fail(errno);
    }
    if (::fsync(file.Get()) != 0) return fail(errno);
    if (!file.Close()) return fail(errno);
    if (::rename(temporary.constData(), targetName.constData()) != 0) return fail(errno);
    FileDescriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems cannot sync a folder; the file itself is synced and in place by then.
    if (directory.Valid() && ::fsync(directory.Get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        *error = QStringLiteral("%1: written, but its folder could not be synced: %2").arg(path, SystemReason(errno));
        return false;
    }
    return true;
}

}  // namespace host
