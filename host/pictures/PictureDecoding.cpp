// Decoding a picture held in memory so that a damaged file never yields a picture.
//
// The common PNG and binary PPM files go to direct decoders (PngDecoding.h, PpmDecoding.h) that
// take only what Qt's reader reads the same way and leave the rest to it. For the rest, three
// guards, since Qt's readers differ in how they meet damage. The reader's own failure; a look at
// the file's structure for the formats whose readers go on silently (PictureChecks.h); and for
// every format, the pixels themselves: the picture is decoded into memory filled with a known
// pattern, and where the pattern survives, a second decode into another pattern tells whether the
// decoder wrote those bytes (it writes the same value both times) or never did.
#include "PictureFiles.h"

#include "PictureChecks.h"
#include "PngDecoding.h"
#include "PpmDecoding.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace host {

namespace {

// Decoder messages that mean the file ended early or holds damaged data. Qt's JPEG reader only
// warns about them and hands back a picture padded with grey.
bool IsDamageWarning(const QString &message) {
    return message.contains(QLatin1String("Premature end"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("Corrupt JPEG"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("truncated"), Qt::CaseInsensitive);
}

// Decodes run one at a time (the handler and Qt's allocation limit are process-wide); the
// collector takes only the decoding thread's warnings, so that another thread's go on as before.
std::mutex decoding;
QStringList damageWarnings;
QtMessageHandler previousHandler = nullptr;
std::atomic<std::thread::id> decodingThread;

void CollectDamageWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && std::this_thread::get_id() == decodingThread.load() && IsDamageWarning(message)) {
        damageWarnings << message;
        return;
    }
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

// Installs the collector for the lifetime of one decode.
class DamageWatch {
public:
    DamageWatch() {
        damageWarnings.clear();
        decodingThread = std::this_thread::get_id();
        previousHandler = qInstallMessageHandler(CollectDamageWarnings);
    }
    ~DamageWatch() {
        qInstallMessageHandler(previousHandler);
        decodingThread = std::thread::id();
    }
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;
};

// Lowers Qt's allocation limit for one decode.
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : previous_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }
    AllocationLimit(const AllocationLimit &) = delete;
    AllocationLimit &operator=(const AllocationLimit &) = delete;

private:
    int previous_;
};

QString Megapixels(double pixels) { return QString::number(pixels / 1e6, 'g', 3); }

// Two fill patterns that differ in every byte. Read as 32-bit pixels both have alpha 0 under
// non-zero colour, which no decoder of an opaque or premultiplied format writes, so the second
// decode is rarely needed.
constexpr unsigned char kFirstFill[4] = {0xC3, 0xA5, 0x5A, 0x00};
constexpr unsigned char kSecondFill[4] = {0x3C, 0x5A, 0xA5, 0x01};

// Every row starts at a multiple of 4 bytes, so the pattern's phase is the same in every row.
void Fill(QImage &image, const unsigned char (&pattern)[4]) {
    uchar *first = image.scanLine(0);
    for (qsizetype i = 0; i < image.bytesPerLine(); ++i) first[i] = pattern[i % 4];
    for (int y = 1; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), first, static_cast<size_t>(image.bytesPerLine()));
}

// Bytes of pixels in a row (row padding is never written).
qsizetype RowBytes(const QImage &image) { return static_cast<qsizetype>(image.width()) * image.depth() / 8; }

// Whether any byte still holds the first pattern (whole 4-byte words for formats of 32 or 64 bits
// a pixel, where a decoder writes whole pixels).
bool PatternSurvives(const QImage &image) {
    const qsizetype rowBytes = RowBytes(image);
    if (image.depth() % 32 == 0) {
        quint32 word = 0;
        std::memcpy(&word, kFirstFill, sizeof word);
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            bool found = false;
            for (qsizetype i = 0; i < rowBytes / 4; ++i) found |= row[i] == word;
            if (found) return true;
        }
        return false;
    }
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (qsizetype i = 0; i < rowBytes; ++i)
            if (row[i] == kFirstFill[i % 4]) return true;
    }
    return false;
}

// Whether a byte held each pattern after its decode: one the decoder never wrote.
bool HasUnwrittenBytes(const QImage &first, const QImage &second) {
    if (first.size() != second.size() || first.format() != second.format() ||
        first.bytesPerLine() != second.bytesPerLine())
        return false;
    const qsizetype rowBytes = RowBytes(first);
    for (int y = 0; y < first.height(); ++y) {
        const uchar *a = first.constScanLine(y);
        const uchar *b = second.constScanLine(y);
        for (qsizetype i = 0; i < rowBytes; ++i)
            if (a[i] == kFirstFill[i % 4] && b[i] == kSecondFill[i % 4]) return true;
    }
    return false;
}

struct Attempt {
    QImage picture;
    QString failure;  // the reader's error text when it read nothing
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QStringList damage;
};

// Why a reader that took the content read nothing. Qt's readers say "Unable to read image data"
// or "Unknown error" whatever went wrong: the format and what it means are named instead, and a
// reason of the reader's own is kept.
QString ReaderFailure(const QByteArray &format, const Attempt &attempt) {
    const QString what = QStringLiteral("its content starts as %1 but the rest is damaged or is no %1 data")
                             .arg(QString::fromLatin1(format).toUpper());
    if (attempt.error == QImageReader::InvalidDataError || attempt.error == QImageReader::UnknownError ||
        attempt.failure.isEmpty())
        return what;
    return QStringLiteral("%1 (%2)").arg(what, attempt.failure);
}

// One decode into memory prefilled with `pattern` (when the reader tells size and format up front).
Attempt Decode(const QByteArray &bytes, const QByteArray &hint, const unsigned char (&pattern)[4]) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, hint);
    reader.setAutoTransform(true);
    Attempt attempt;
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && format != QImage::Format_Invalid) {
        attempt.picture = QImage(size, format);
        if (!attempt.picture.isNull()) Fill(attempt.picture, pattern);
    }
    DamageWatch watch;
    if (!reader.read(&attempt.picture)) {
        attempt.picture = QImage();
        attempt.failure = reader.errorString();
        attempt.error = reader.error();
    }
    attempt.damage = damageWarnings;
    return attempt;
}

// The format whose reader takes the content: the suffix's (`hint`) when its reader recognises the
// content, which settles formats without a signature of their own, else the one the content
// shows. Empty when no reader recognises it.
QByteArray FormatOf(const QByteArray &bytes, const QByteArray &hint) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!hint.isEmpty()) {
        QImageReader reader(&buffer, hint);
        reader.setAutoDetectImageFormat(false);
        if (reader.canRead()) return reader.format();
        buffer.seek(0);
    }
    return QImageReader::imageFormat(&buffer);
}

}  // namespace

QString OverBudgetProblem(int width, int height, double maxMegapixels) {
    return QStringLiteral("%1 x %2 pixels (%3 megapixels) is more than the budget of %4 megapixels (--max-megapixels)")
        .arg(width)
        .arg(height)
        .arg(Megapixels(static_cast<double>(width) * height), QString::number(maxMegapixels));
}

DecodedPicture DecodePicture(const QByteArray &bytes, const QString &nameHint, double maxMegapixels) {
    const std::lock_guard<std::mutex> oneAtATime(decoding);
    DecodedPicture result;
    const auto refuse = [&](DecodeOutcome outcome, const QString &problem) {
        result.outcome = outcome;
        result.problem = problem;
        return result;
    };
    if (bytes.isEmpty()) return refuse(DecodeOutcome::kNotAPicture, QStringLiteral("empty file"));
    const QByteArray format = FormatOf(bytes, QFileInfo(nameHint).suffix().toLower().toLatin1());
    if (format.isEmpty()) {
        QStringList tried;
        for (const QByteArray &known : QImageReader::supportedImageFormats()) tried << QString::fromLatin1(known);
        return refuse(DecodeOutcome::kNotAPicture,
                      QStringLiteral("not a picture this host can read: its content is none of %1")
                          .arg(tried.join(QStringLiteral(", "))));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The structure first: reading the size walks the chunks before the pixels, and a reader told
    // by a damaged file that a chunk is a gigabyte long allocates that gigabyte.
    if (const QString damage = FindStructuralDamage(format, bytes); !damage.isEmpty())
        return refuse(DecodeOutcome::kDamaged, QStringLiteral("the picture is truncated or corrupt (%1)").arg(damage));
    const double budget = maxMegapixels * 1e6;
    const QSize size = reader.size();
    if (size.isValid() && static_cast<double>(size.width()) * size.height() > budget)
        return refuse(DecodeOutcome::kOverBudget, OverBudgetProblem(size.width(), size.height(), maxMegapixels));
    // The direct decoders' own checks leave nothing unwritten; whatever they do not take goes the
    // long way below.
    QImage direct;
    if (format == "png") direct = DecodePngDirectly(bytes, budget);
    if (format == "ppm") direct = DecodePpmDirectly(bytes, budget);
    if (!direct.isNull()) {
        result.picture = std::move(direct);
        result.outcome = DecodeOutcome::kDecoded;
        return result;
    }

    // Formats that do not tell their size up front still may not allocate past the budget
    // (8 bytes a pixel covers 16-bit formats).
    const AllocationLimit limit(static_cast<int>(std::min(std::ceil(budget * 8 / (1024.0 * 1024.0)) + 1, 2047.0)));
    Attempt first = Decode(bytes, format, kFirstFill);
    if (first.picture.isNull())
        return refuse(DecodeOutcome::kDamaged,
                      QStringLiteral("cannot decode the picture: %1").arg(ReaderFailure(format, first)));
    if (!first.damage.isEmpty())
        return refuse(DecodeOutcome::kDamaged,
                      QStringLiteral("the picture is truncated or corrupt (%1)").arg(first.damage.first().trimmed()));
    if (static_cast<double>(first.picture.width()) * first.picture.height() > budget)
        return refuse(DecodeOutcome::kOverBudget,
                      QStringLiteral("%1 megapixels is more than the budget of %2 megapixels (--max-megapixels)")
                          .arg(Megapixels(static_cast<double>(first.picture.width()) * first.picture.height()),
                               QString::number(maxMegapixels)));
    if (PatternSurvives(first.picture)) {
        const Attempt second = Decode(bytes, format, kSecondFill);
        if (second.picture.isNull() || HasUnwrittenBytes(first.picture, second.picture))
            return refuse(
                DecodeOutcome::kDamaged,
                QStringLiteral("the picture is truncated or corrupt (its data ends before every pixel is decoded)"));
    }
    result.picture = std::move(first.picture);
    result.outcome = DecodeOutcome::kDecoded;
    return result;
}

}  // namespace host
