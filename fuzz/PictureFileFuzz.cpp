// A picture file read as the batch host reads its inputs and its tile: host::ReadPicture on a file
// whose suffix is picked by the input's first byte and whose bytes are the rest of the input. The
// content decides the reader, whatever the suffix. A PNG file the host takes is one libpng reads
// whole, to its end chunk; PNG and binary PPM files the direct decoders take are checked against
// Qt's reader.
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

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace {

// Small enough that a fuzzed header cannot make the decoder allocate much.
constexpr double kMaxMegapixels = 4.0;

const char *const kSuffixes[] = {"png", "jpg", "bmp", "gif", "tif", "webp", "ppm", "pgm", "pbm", "xpm", "ico", "tga"};

std::unique_ptr<QTemporaryDir> folder;

// The decoders' complaints about broken files are expected by the thousand.
void QuietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// The bytes of a PNG file for libpng's reads, with their position.
struct PngSource {
    const QByteArray &bytes;
    qsizetype at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, size_t size) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (size > static_cast<size_t>(source->bytes.size() - source->at)) png_error(png, "the file ends early");
    std::memcpy(out, source->bytes.constData() + source->at, size);
    source->at += static_cast<qsizetype>(size);
}

void IgnoreWarning(png_structp, png_const_charp) {}
[[noreturn]] void Refuse(png_structp png, png_const_charp) { png_longjmp(png, 1); }

enum class LibpngVerdict { kAccepted, kRefused, kOverBudget };

// Whether libpng reads the file whole, as a program reading a PNG does: the header, every row,
// and the chunks to the end. Warnings (a damaged ancillary chunk, data after the stream) are not
// refusals. Pictures over the budget are not decoded.
LibpngVerdict LibpngReads(const QByteArray &bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Refuse, IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) std::abort();
    PngSource source{bytes};
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    volatile LibpngVerdict verdict = LibpngVerdict::kRefused;
    // Nothing with a destructor is made between here and the reads that may jump back.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, ReadFromSource);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        if (static_cast<double>(width) * height > kMaxMegapixels * 1e6) {
            verdict = LibpngVerdict::kOverBudget;
        } else {
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
            const size_t rowBytes = png_get_rowbytes(png, info);
            pixels.resize(rowBytes * height);
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
            png_read_image(png, rows.data());
            png_read_end(png, info);
            verdict = LibpngVerdict::kAccepted;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return verdict;
}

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
    // A PNG file, whatever its suffix, is no more welcome to the host than to libpng.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (!picture.isNull() && bytes.startsWith("\x89PNG\r\n\x1a\n") && LibpngReads(bytes) == LibpngVerdict::kRefused)
        std::abort();
    // A file a direct decoder takes is one Qt's reader reads too, to the same picture (pixels, colour
    // space, resolution, offset, texts): no laxer about damage than the reader it stands in for. The
    // host reads a binary PPM file straight from the file, to the same picture again.
    if (!picture.isNull()) {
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
