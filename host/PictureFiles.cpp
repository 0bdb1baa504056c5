// Picture files through Qt's image readers and writers.
#include "PictureFiles.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Decoder messages that mean the file ended early or holds damaged data. Qt's JPEG reader only
// warns about them and hands back a picture padded with grey.
bool IsDamageWarning(const QString &message) {
    return message.contains(QLatin1String("Premature end"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("Corrupt JPEG"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("truncated"), Qt::CaseInsensitive);
}

QStringList damageWarnings;
QtMessageHandler previousHandler = nullptr;

void CollectDamageWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && IsDamageWarning(message)) {
        damageWarnings << message;
        return;
    }
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

// Installs the collector for the lifetime of one read.
class DamageWatch {
public:
    DamageWatch() {
        damageWarnings.clear();
        previousHandler = qInstallMessageHandler(CollectDamageWarnings);
    }
    ~DamageWatch() { qInstallMessageHandler(previousHandler); }
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;
};

QString Megapixels(double pixels) { return QString::number(pixels / 1e6, 'g', 3); }

QStringList Candidates() {
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp")};
}

}  // namespace

QImage ReadPicture(const QString &path, double maxMegapixels, QString *error) {
    const QFileInfo file(path);
    if (!file.exists()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return {};
    }
    if (file.isDir()) {
        *error = QStringLiteral("%1: is a folder, not a picture").arg(path);
        return {};
    }
    if (file.size() == 0) {
        *error = QStringLiteral("%1: empty file").arg(path);
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        *error = QStringLiteral("%1: not a picture this host can read (%2)").arg(path, reader.errorString());
        return {};
    }
    const double budget = maxMegapixels * 1e6;
    const QSize size = reader.size();
    if (size.isValid() && static_cast<double>(size.width()) * size.height() > budget) {
        *error = QStringLiteral("%1: %2 x %3 pixels (%4 megapixels) is more than the budget of %5 megapixels (--max-megapixels)")
                     .arg(path).arg(size.width()).arg(size.height())
                     .arg(Megapixels(static_cast<double>(size.width()) * size.height()), QString::number(maxMegapixels));
        return {};
    }
    // Formats that do not tell their size up front still may not allocate past the budget
    // (8 bytes a pixel covers 16-bit formats).
    const int previousLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(static_cast<int>(std::min(std::ceil(budget * 8 / (1024.0 * 1024.0)) + 1, 2047.0)));
    QImage picture;
    QStringList damage;
    {
        DamageWatch watch;
        picture = reader.read();
        damage = damageWarnings;
    }
    QImageReader::setAllocationLimit(previousLimit);
    if (picture.isNull()) {
        *error = QStringLiteral("%1: cannot decode the picture (%2)").arg(path, reader.errorString());
        return {};
    }
    if (!damage.isEmpty()) {
        *error = QStringLiteral("%1: the picture is truncated or corrupt (%2)").arg(path, damage.first().trimmed());
        return {};
    }
    if (static_cast<double>(picture.width()) * picture.height() > budget) {
        *error = QStringLiteral("%1: %2 megapixels is more than the budget of %3 megapixels (--max-megapixels)")
                     .arg(path, Megapixels(static_cast<double>(picture.width()) * picture.height()), QString::number(maxMegapixels));
        return {};
    }
    return picture;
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
    return WritableSuffixes().contains(suffix) ? suffix : QString();
}

bool WritePicture(const QImage &picture, const QString &path, const WriteOptions &options, QString *error) {
    const QString format = WriteFormatFor(path);
    if (format.isEmpty()) {
        *error = QStringLiteral("%1: cannot write pictures of this kind; use one of: %2").arg(path, WritableSuffixes().join(QStringLiteral(", ")));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: cannot write (%2)").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, format.toLatin1());
    if (format == QLatin1String("png")) {
        // Qt's PNG writer turns a quality q into the zlib level (100 - q) * 9 / 91.
        writer.setQuality(100 - (std::clamp(options.pngLevel, 0, 9) * 91 + 8) / 9);
    } else {
        writer.setQuality(std::clamp(options.quality, 0, 100));
    }
    if (!writer.write(picture)) {
        *error = QStringLiteral("%1: cannot write (%2)").arg(path, writer.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("%1: cannot write (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace host
