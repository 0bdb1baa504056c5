// Picture files: reading whole files into memory and writing complete files only, with POSIX
// calls on the names' own bytes so that every failure has the system's reason.
#include "PictureFiles.h"

#include "FileNames.h"
#include "PngEncoder.h"
#include "PpmDecoding.h"
#include "SafeWriter.h"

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

private:
    int fd_;
};

QString ReadFailure(const QString &path, int error) {
    return QStringLiteral("%1: cannot read: %2").arg(path, SystemReason(error));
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

    AtomicFile file;
    if (!file.Open(path, error)) return false;
    if (!ownPng) return file.Append(encoded, error) && file.Commit(error);
    bool written = true;
    const auto writePiece = [&](const QByteArray &piece) { return written = file.Append(piece, error); };
    if (!EncodePngTo(picture, std::clamp(options.pngLevel, 0, 9), writePiece)) {
        if (written) *error = QStringLiteral("%1: cannot encode the picture as PNG (out of memory)").arg(path);
        return false;
    }
    return file.Commit(error);
}

}  // namespace host
