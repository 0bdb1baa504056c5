// Picture files in process: names kept as their bytes, damaged files refused in every format,
// and writes that replace only regular files and never leave a broken one behind.
#include "FileNames.h"
#include "HostFixtures.h"
#include "PictureFiles.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using host::DecodeOutcome;

QByteArray Encode(const QImage &picture, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return QImageWriter(&buffer, format).write(picture) ? bytes : QByteArray();
}

TEST(FileNames, EveryByteSequenceComesBackAsItWas) {
    QList<QByteArray> names = {"plain.png",
                               "caf\xc3\xa9.png",
                               "bad\xff.png",
                               "\xc0\x80overlong",
                               "\xed\xa0\x80surrogate",
                               "\xf4\x90\x80\x80"
                               "above",
                               "cut\xe2\x82",
                               "\xf0\x9f\x8e\xa8"
                               "emoji"};
    for (int first = 0x80; first < 0x100; ++first)
        for (int second = 0; second < 0x100; second += 7)
            names << QByteArray(1, static_cast<char>(first)) + static_cast<char>(second) + 'x';
    for (const QByteArray &name : names) {
        const QString decoded = host::NameFromNative(name);
        EXPECT_EQ(host::NativeName(decoded), name) << name.toHex().constData();
        if (QString::fromUtf8(name).toUtf8() == name) {
            EXPECT_EQ(decoded, QString::fromUtf8(name)) << "valid UTF-8 reads as Qt reads it";
        }
    }
}

// Files that each picture format's reader gets: the whole file and cuts of it.
struct FormatSample {
    const char *name;
    QByteArray bytes;
};

// An uncompressed TGA file of 24-bit pixels, bottom row first, with the footer Qt's reader asks
// for.
QByteArray TgaFile(const QImage &picture) {
    QByteArray file(18, '\0');
    file[2] = 2;
    file[12] = static_cast<char>(picture.width());
    file[13] = static_cast<char>(picture.width() >> 8);
    file[14] = static_cast<char>(picture.height());
    file[15] = static_cast<char>(picture.height() >> 8);
    file[16] = 24;
    for (int y = picture.height() - 1; y >= 0; --y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            for (const int channel : {qBlue(pixel), qGreen(pixel), qRed(pixel)}) file += static_cast<char>(channel);
        }
    return file + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

QList<FormatSample> WholeFiles() {
    const QImage picture = host_testing::NoisePicture(37, 23, 3);
    QList<FormatSample> samples;
    for (const char *format :
         {"bmp", "png", "jpg", "tif", "webp", "ppm", "pgm", "pbm", "xbm", "xpm", "ico", "cur", "wbmp", "icns"}) {
        if (!QImageWriter::supportedImageFormats().contains(format) ||
            !QImageReader::supportedImageFormats().contains(format))
            continue;
        samples.append({format, Encode(picture, format)});
    }
    samples.append({"bmp, 8 bits", Encode(picture.convertToFormat(QImage::Format_Indexed8), "bmp")});
    samples.append({"tif, 8 bits", Encode(picture.convertToFormat(QImage::Format_Indexed8), "tif")});
    samples.append({"gif", host_testing::GifFile(picture)});
    if (QImageReader::supportedImageFormats().contains("tga")) samples.append({"tga", TgaFile(picture)});
    return samples;
}

TEST(PictureDecoding, EveryFormatDecodesWholeAndRefusesEveryCut) {
    for (const FormatSample &sample : WholeFiles()) {
        ASSERT_FALSE(sample.bytes.isEmpty()) << sample.name;
        // Named as files are: TGA has no signature, and content alone may suggest another reader.
        const QString name =
            QStringLiteral("picture.") + QString::fromLatin1(sample.name).section(QLatin1Char(','), 0, 0);
        const host::DecodedPicture whole = host::DecodePicture(sample.bytes, name, 100);
        EXPECT_EQ(whole.outcome, DecodeOutcome::kDecoded) << sample.name << ": " << whole.problem.toStdString();
        for (const qsizetype cut : {sample.bytes.size() / 10, sample.bytes.size() / 2, sample.bytes.size() * 9 / 10,
                                    sample.bytes.size() - 2}) {
            const host::DecodedPicture decoded = host::DecodePicture(sample.bytes.left(cut), name, 100);
            EXPECT_NE(decoded.outcome, DecodeOutcome::kDecoded)
                << sample.name << " cut to " << cut << " of " << sample.bytes.size();
            EXPECT_TRUE(decoded.picture.isNull()) << sample.name;
            EXPECT_FALSE(decoded.problem.isEmpty()) << sample.name;
        }
    }
}

// The content decides which reader takes a file, whatever its suffix says; content that no reader
// recognises is refused with the formats tried. (TGA, which has no signature, is known by its
// suffix alone.)
TEST(PictureDecoding, TheContentDecidesWhateverTheSuffixSays) {
    for (const FormatSample &sample : WholeFiles()) {
        if (QByteArray(sample.name) == "tga") continue;
        for (const char *name :
             {"picture.jpg", "picture.png", "picture.gif", "picture.ppm", "picture.bmp", "picture"}) {
            const host::DecodedPicture decoded = host::DecodePicture(sample.bytes, QString::fromLatin1(name), 100);
            EXPECT_EQ(decoded.outcome, DecodeOutcome::kDecoded)
                << sample.name << " as " << name << ": " << decoded.problem.toStdString();
        }
    }
    const host::DecodedPicture unknown = host::DecodePicture("not a picture\n", QStringLiteral("notes.png"), 100);
    EXPECT_EQ(unknown.outcome, DecodeOutcome::kNotAPicture);
    EXPECT_TRUE(unknown.problem.contains(QLatin1String("its content is none of")) &&
                unknown.problem.contains(QLatin1String("png")) && unknown.problem.contains(QLatin1String("jpeg")))
        << unknown.problem.toStdString();
}

TEST(PictureDecoding, GifPixelsComeThroughExactly) {
    const QImage picture = host_testing::NoisePicture(300, 7, 4).convertToFormat(QImage::Format_Grayscale8);
    const host::DecodedPicture decoded = host::DecodePicture(host_testing::GifFile(picture), QString(), 100);
    ASSERT_EQ(decoded.outcome, DecodeOutcome::kDecoded) << decoded.problem.toStdString();
    EXPECT_EQ(decoded.picture.convertToFormat(QImage::Format_Grayscale8), picture);
}

// Little-endian numbers patched into a file.
QByteArray Patched(QByteArray bytes, qsizetype at, quint32 value, int width = 4) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

// A BMP of 8-bit grey pixels coded as runs (`runs`, the bytes after the palette).
QByteArray RunLengthBmp(int width, int height, const QByteArray &runs) {
    QByteArray file = "BM" + QByteArray(52, '\0');
    file = Patched(file, 2, static_cast<quint32>(54 + 1024 + runs.size()));
    file = Patched(file, 10, 54 + 1024);
    file = Patched(Patched(Patched(file, 14, 40), 18, static_cast<quint32>(width)), 22, static_cast<quint32>(height));
    file = Patched(Patched(Patched(file, 26, 1, 2), 28, 8, 2), 30, 1);
    file = Patched(Patched(file, 34, static_cast<quint32>(runs.size())), 46, 256);
    for (int level = 0; level < 256; ++level) file += QByteArray(3, static_cast<char>(level)) + '\0';
    return file + runs;
}

TEST(PictureDecoding, CorruptFilesAreRefusedWithTheProblemNamed) {
    const QImage picture = host_testing::NoisePicture(37, 23, 5);
    const QByteArray bmp = Encode(picture, "bmp");
    const QByteArray gif = host_testing::GifFile(picture);
    const QByteArray tga = TgaFile(picture);
    const qsizetype gifData = 13 + 768 + 10 + 1;  // the first sub-block's length byte
    // Two pixels with an image descriptor that claims 37 x 23.
    QByteArray shortGif = host_testing::GifFile(QImage(2, 1, QImage::Format_Grayscale8));
    shortGif =
        Patched(Patched(Patched(Patched(shortGif, 6, 37, 2), 8, 23, 2), 13 + 768 + 5, 37, 2), 13 + 768 + 7, 23, 2);
    const struct {
        const char *name;
        QByteArray bytes;
        const char *problem;
    } cases[] = {
        {"BMP pixels past the end", Patched(bmp, 10, static_cast<quint32>(bmp.size() + 10)),
         "past the end of the file"},
        {"BMP rows past the end", Patched(bmp, 22, 40), "past the end of the file"},
        {"BMP run-length data without an end mark",
         RunLengthBmp(2, 2,
                      QByteArray::fromHex("02010000"
                                          "0201")),
         "end mark"},
        {"GIF with an undefined code", Patched(gif, gifData + 1 + 10, 0x1FF, 2), "not defined"},
        {"GIF ending its data early", shortGif, "ends after 2 of its 851 pixels"},
        {"GIF with an unknown block", gif.left(gif.size() - 1) + "\x99;", "unknown block"},
        {"GIF without a trailer", gif.left(gif.size() - 1), "trailer"},
        {"TGA pixels cut short before the footer", tga.left(18 + 37 * 23 * 3 / 2) + tga.right(26), "past its footer"},
        // A reader that takes the start of the content and then reads nothing is named with its format.
        {"JPEG markers followed by text", QByteArray("\xff\xd8\xff\xe0") + QByteArray(200, 'x'),
         "cannot decode the picture: its content starts as JPEG but the rest is damaged or is no JPEG data"},
        {"PPM header followed by text", QByteArray("P3\n2 2\n255\nnot numbers"),
         "its content starts as PPM but the rest is damaged"},
    };
    for (const auto &c : cases) {
        const host::DecodedPicture decoded = host::DecodePicture(
            c.bytes, QStringLiteral("picture.") + QString::fromLatin1(c.name).section(QLatin1Char(' '), 0, 0).toLower(),
            100);
        EXPECT_EQ(decoded.outcome, DecodeOutcome::kDamaged) << c.name;
        EXPECT_TRUE(decoded.problem.contains(QLatin1String(c.problem)))
            << c.name << ": " << decoded.problem.toStdString();
    }
}

// Pixels a decoder skips (a run-length BMP that ends at once) are either refused or decoded the
// same whatever the memory held before: never taken from memory the decoder did not write.
TEST(PictureDecoding, SkippedPixelsNeverComeFromStaleMemory) {
    const QByteArray rle = RunLengthBmp(64, 64,
                                        QByteArray::fromHex("0201"
                                                            "0001"));  // two pixels, then the end of the bitmap
    QList<QImage> results;
    for (int round = 0; round < 3; ++round) {
        // Leave freed memory full of a different pattern each round.
        {
            QImage litter(64, 64, QImage::Format_ARGB32);
            litter.fill(QColor(round * 80, 255 - round * 80, 17));
        }
        const host::DecodedPicture decoded = host::DecodePicture(rle, QString(), 100);
        if (decoded.outcome == DecodeOutcome::kDecoded)
            results << decoded.picture.convertToFormat(QImage::Format_ARGB32);
        else
            EXPECT_EQ(decoded.outcome, DecodeOutcome::kDamaged);
    }
    for (const QImage &result : results) EXPECT_EQ(result, results.first());
}

// A 450-byte PNG whose text chunk says it is a gigabyte long is refused before any reader takes
// that length at its word: the process never grows by the gigabyte.
TEST(PictureDecoding, AChunkLongerThanTheFileAllocatesNothing) {
    const QByteArray header = QByteArray::fromHex(
        "0000000d"
        "49484452"
        "00000040"
        "00000030"
        "0802000000"
        "2e29eb48");
    const QByteArray text = QByteArray::fromHex(
                                "47868c00"
                                "74455874") +
                            "Comment" + QByteArray(1, '\0') + QByteArray(400, 'x');
    const QByteArray png =
        QByteArray::fromHex("89504e470d0a1a0a") + header + text;  // IHDR 64 x 48 RGB, then tEXt of 1.2 GB
    const host::DecodedPicture decoded = host::DecodePicture(png, QStringLiteral("picture.png"), 100);
    EXPECT_EQ(decoded.outcome, DecodeOutcome::kDamaged);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak kilobytes";
}

// A binary PPM file of the picture's pixels after `header` (which names its size and maximum).
QByteArray PpmFile(const QByteArray &header, const QImage &picture) {
    QByteArray file = header;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            for (const int channel : {qRed(pixel), qGreen(pixel), qBlue(pixel)}) file += static_cast<char>(channel);
        }
    return file;
}

// Binary PPM files of 8 bits a sample come out as Qt's reader gives them, whether decoded from
// memory or read straight from the file; the rest goes to Qt's reader, and what it refuses (data
// that ends early, a header that claims more than the file holds, too many pixels) is refused the
// same way with the same problem named.
TEST(PictureDecoding, BinaryPpmAsQtsReaderGivesIt) {
    const QImage odd = host_testing::NoisePicture(37, 23, 6);  // rows of 111 bytes: padded in the picture
    const QImage even = host_testing::NoisePicture(64, 40, 7);
    const QByteArray plain = PpmFile("P6\n37 23\n255\n", odd);
    const struct {
        const char *name;
        QByteArray bytes;
        DecodeOutcome outcome;
        bool direct;  // taken by the direct decoder
    } cases[] = {
        {"plain", plain, DecodeOutcome::kDecoded, true},
        {"rows without padding", PpmFile("P6 64 40 255 ", even), DecodeOutcome::kDecoded, true},
        {"comments and every kind of white space", PpmFile("P6\t# made by hand\r\n#\n37\v\f23 # size\n\r0255\r", odd),
         DecodeOutcome::kDecoded, true},
        {"one pixel", PpmFile("P6\n1 1\n255\n", odd.copy(0, 0, 1, 1)), DecodeOutcome::kDecoded, true},
        {"bytes after the pixels", plain + "P6\n1 1\n255\nxyz", DecodeOutcome::kDecoded, true},
        {"comment right after the maximum", PpmFile("P6\n37 23\n255# here\n", odd), DecodeOutcome::kDecoded, false},
        {"16 bits a sample", PpmFile("P6\n37 23\n65535\n", odd.scaled(74, 23)), DecodeOutcome::kDecoded, false},
        {"pixels cut short", plain.left(plain.size() - 1), DecodeOutcome::kDamaged, false},
        {"a header that claims more rows", PpmFile("P6\n37 24\n255\n", odd), DecodeOutcome::kDamaged, false},
        {"a side above 32767", PpmFile("P6\n32768 1\n255\n", odd), DecodeOutcome::kDamaged, false},
        {"over the budget", PpmFile("P6\n3000 3000\n255\n", odd), DecodeOutcome::kOverBudget, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.ppm"));
    for (const auto &c : cases) {
        const host::DecodedPicture decoded = host::DecodePicture(c.bytes, path, 1);
        EXPECT_EQ(decoded.outcome, c.outcome) << c.name << ": " << decoded.problem.toStdString();
        ASSERT_TRUE(host_testing::WriteFile(path, c.bytes));
        QString error;
        const QImage read = host::ReadPicture(path, 1, &error);
        if (c.outcome != DecodeOutcome::kDecoded) {
            EXPECT_TRUE(read.isNull()) << c.name;
            EXPECT_EQ(error, path + QStringLiteral(": ") + decoded.problem) << c.name;
            continue;
        }
        const QImage expected = host_testing::ReadByQt(c.bytes, "ppm");
        ASSERT_FALSE(expected.isNull()) << c.name;
        for (const QImage &picture : {decoded.picture, read}) {
            EXPECT_EQ(picture.format() == QImage::Format_BGR888, c.direct) << c.name;
            EXPECT_EQ(picture.convertToFormat(expected.format()), expected) << c.name;
            EXPECT_EQ(picture.dotsPerMeterX(), expected.dotsPerMeterX()) << c.name;
            EXPECT_EQ(picture.colorSpace(), expected.colorSpace()) << c.name;
            EXPECT_EQ(picture.textKeys(), expected.textKeys()) << c.name;
        }
    }
}

class PictureWriting : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList Leftovers() const {
        return QDir(dir.path()).entryList(QStringList{QStringLiteral(".morvalen-host-*")}, QDir::Hidden | QDir::Files);
    }

    QTemporaryDir dir;
    QImage picture = host_testing::NoisePicture(64, 64, 9);
};

TEST_F(PictureWriting, OnlyRegularFilesAreReplaced) {
    ASSERT_EQ(::mkfifo(Path("fifo.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", Path("null.png").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(Path("fifo.png").toLocal8Bit().constData(), Path("to-fifo.png").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(Path("nowhere.png").toLocal8Bit().constData(), Path("dangling.png").toLocal8Bit().constData()),
              0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    const struct {
        const char *name;
        const char *problem;
    } cases[] = {
        {"fifo.png", "not a regular file (a fifo)"},
        {"null.png", "not a regular file (a device)"},
        {"to-fifo.png", "not a regular file (a fifo)"},
        {"dangling.png", "leads nowhere"},
        {"folder.png", "is a folder"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(host::WritePicture(picture, Path(c.name), {}, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.problem)) && error.contains(Path(c.name)))
            << c.name << ": " << error.toStdString();
    }
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null is still the device";
    ASSERT_EQ(::lstat(Path("fifo.png").toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(PictureWriting, ALinkToARegularFileReplacesThatFile) {
    ASSERT_TRUE(host_testing::WriteFile(Path("real.png"), "old"));
    ASSERT_EQ(::symlink("real.png", Path("link.png").toLocal8Bit().constData()), 0);
    QString error;
    ASSERT_TRUE(host::WritePicture(picture, Path("link.png"), {}, &error)) << error.toStdString();
    EXPECT_EQ(QImage(Path("real.png")).convertToFormat(QImage::Format_RGB32), picture);
    struct stat status {};
    ASSERT_EQ(::lstat(Path("link.png").toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
}

// A file size limit makes every write past it fail, as a full disk does, without privileges.
TEST_F(PictureWriting, AFailedWriteKeepsTheOldFileAndNamesTheReason) {
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const QString &suffix : host::WritableSuffixes()) {
        const QString path = Path("out.") + suffix;
        ASSERT_TRUE(host_testing::WriteFile(path, "the old file"));
        struct rlimit small = before;
        small.rlim_cur = 600;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = host::WritePicture(picture, path, {}, &error);
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(written) << suffix.toStdString();
        EXPECT_TRUE(error.contains(path) && error.contains(QLatin1String("File too large"))) << error.toStdString();
        EXPECT_EQ(host_testing::ReadFile(path), QByteArray("the old file")) << suffix.toStdString();
    }
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
}

}  // namespace
