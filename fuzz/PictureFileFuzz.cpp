// A picture file read as the batch host reads its inputs and its tile: host::ReadPicture on a file
// whose suffix is picked by the input's first byte and whose bytes are the rest of the input; PNG
// and binary PPM files the direct decoders take are checked against Qt's reader.
#include "PictureFiles.h"
#include "PngDecoding.h"
#include "PpmDecoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Small enough that a fuzzed header cannot make the decoder allocate much.
constexpr double kMaxMegapixels = 4.0;

const char *const kSuffixes[] = {"png", "jpg", "bmp", "gif", "tif", "webp", "ppm", "pgm", "pbm", "xpm", "ico", "tga"};

std::unique_ptr<QTemporaryDir> folder;

// The decoders' complaints about broken files are expected by the thousand.
void QuietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    // Image plug-ins are found through the application object. Never destroyed: at exit the
    // toolkit's own globals go first, and an application torn down after them may crash.
    static QGuiApplication *const application = new QGuiApplication(*argc, *argv);
    folder = std::make_unique<QTemporaryDir>();
    return application != nullptr && folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return -1;
    const QString path =
        folder->filePath(QStringLiteral("input.") + QLatin1String(kSuffixes[data[0] % std::size(kSuffixes)]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    file.close();

    QString error;
    const QImage picture = host::ReadPicture(path, kMaxMegapixels, &error);
    // No picture without a reason, and never one larger than the budget.
    if (picture.isNull() && error.isEmpty()) std::abort();
    if (!picture.isNull() && static_cast<double>(picture.width()) * picture.height() > kMaxMegapixels * 1e6)
        std::abort();
    // A file a direct decoder takes is one Qt's reader reads too, to the same picture (pixels, colour
    // space, resolution, offset, texts): no laxer about damage than the reader it stands in for. The
    // host reads a binary PPM file straight from the file, to the same picture again.
    if (!picture.isNull()) {
        const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
        const bool png = path.endsWith(QLatin1String(".png"));
        const bool ppm = path.endsWith(QLatin1String(".ppm"));
        const QImage direct = png   ? host::DecodePngDirectly(bytes, kMaxMegapixels * 1e6)
                              : ppm ? host::DecodePpmDirectly(bytes, kMaxMegapixels * 1e6)
                                    : QImage();
        if (!direct.isNull()) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            const QImage read = QImageReader(&buffer, png ? "png" : "ppm").read();
            if (read.isNull() || direct.convertToFormat(read.format()) != read ||
                direct.dotsPerMeterX() != read.dotsPerMeterX() || direct.dotsPerMeterY() != read.dotsPerMeterY() ||
                direct.offset() != read.offset() || direct.colorSpace() != read.colorSpace() ||
                direct.textKeys() != read.textKeys())
                std::abort();
            for (const QString &key : read.textKeys())
                if (direct.text(key) != read.text(key)) std::abort();
            if (picture.format() != direct.format() || picture != direct) std::abort();
        }
    }
    return 0;
}
