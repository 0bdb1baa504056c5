// The parallel PNG encoder: every file it makes is a valid PNG by a strict reading of its own
// (every chunk's CRC, one zlib stream whose checksum holds, nothing after the end chunk), and
// decodes to exactly the pixels it was given, whatever the format, size, band count, level
// or number of threads.
#include "HostFixtures.h"
#include "PictureFiles.h"
#include "PngEncoder.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Reads a four-byte big-endian number, the byte order PNG uses for chunk lengths and CRCs; four
// bytes must remain from at. Bytes 00 00 00 0D give 13.
uint32_t ReadU32(const QByteArray &bytes, qsizetype at) {
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Walks the file chunk by chunk, checking each CRC, and inflates the IDAT data as one zlib
// stream (zlib checks the Adler-32 at its end). Returns the inflated bytes, or a failure
// through gtest.
QByteArray StrictlyInflated(const QByteArray &file) {
    // The eight-byte signature must open the file, so the chunk walk starts at offset 8.
    if (!file.startsWith("\x89PNG\r\n\x1a\n")) {
        ADD_FAILURE() << "no PNG signature";
        return {};
    }
    QByteArray stream;
    bool ended = false;
    qsizetype at = 8;
    while (at < file.size() && !ended) {
        // Each chunk needs at least 12 bytes: four for the length, four for the type and four for
        // the CRC, with the data between type and CRC.
        if (file.size() - at < 12) {
            ADD_FAILURE() << "a chunk is cut at " << at;
            return {};
        }
        const uint32_t length = ReadU32(file, at);
        // Compared unsigned, after the 12-byte frame is taken off, so a huge length is caught here
        // before any offset past the end is formed.
        if (length > static_cast<uint32_t>(file.size() - at - 12)) {
            ADD_FAILURE() << "a chunk runs past the end at " << at;
            return {};
        }
        const QByteArray type = file.mid(at + 4, 4);
        // The CRC covers the four type bytes and the data but not the length, and it sits 8 +
        // length bytes after the chunk's start.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(file.constData() + at + 4), 4 + length);
        EXPECT_EQ(crc, ReadU32(file, at + 8 + length)) << type.constData() << " chunk at " << at;
        // Every IDAT chunk is joined in file order, so the encoder may split its one zlib stream
        // over as many chunks as it likes.
        if (type == "IDAT") stream += file.mid(at + 8, length);
        // The walk stops at the first IEND; the check after the loop then fails if any bytes
        // follow it.
        ended = type == "IEND";
        at += 12 + length;
    }
    EXPECT_TRUE(ended) << "no IEND chunk";
    EXPECT_EQ(at, file.size()) << "bytes after IEND";

    QByteArray raw;
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int result = Z_OK;
    // Output is taken in 64 KiB steps. Inflate returns Z_OK while it makes progress and
    // Z_STREAM_END at the stream's end. Any other code, such as an error on cut input, also ends
    // the loop and fails the check below.
    char out[1 << 16];
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        result = inflate(&z, Z_NO_FLUSH);
        raw.append(out, static_cast<qsizetype>(sizeof out - z.avail_out));
    }
    EXPECT_EQ(result, Z_STREAM_END) << "the IDAT data is not one whole zlib stream";
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
    inflateEnd(&z);
    return raw;
}

QByteArray Joined(const std::vector<QByteArray> &pieces) {
    QByteArray file;
    for (const QByteArray &piece : pieces) file += piece;
    return file;
}

QImage Decoded(const QByteArray &file) { return host_testing::ReadByQt(file, "png"); }

// Noise in the upper half, flat stripes below: rows take both filters.
QImage MixedPicture(int width, int height, QImage::Format format) {
    // Seed 11 keeps the noise the same on every run, and ARGB32 lets setPixel store alpha before
    // the final conversion.
    QImage picture = host_testing::NoisePicture(width, height, 11).convertToFormat(QImage::Format_ARGB32);
    // From row height / 2 down, stripes are 7 pixels wide: x = 15 gives red 15 / 7 * 40 = 80.
    for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgba(x / 7 * 40 % 256, y % 256, 90, 255));
    // Every third column gets alpha (x * 13 + y) % 256, e.g. x = 3, y = 1 gives 40; formats
    // without alpha lose it in the last conversion.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 3) {
            const QRgb p = picture.pixel(x, y);
            picture.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), (x * 13 + y) % 256));
        }
    return picture.convertToFormat(format);
}

TEST(PngEncoder, FilesAreStrictlyValidAndDecodeToTheSamePixels) {
    struct Case {
        int width, height;
        QImage::Format format;
        int level;
        unsigned threads;
    };
    // The cases cover a single pixel, odd widths, levels 0, 1, 6 and 9, and 0 to 3 threads; only
    // ARGB32 keeps alpha.
    const Case cases[] = {
        {1, 1, QImage::Format_RGB32, 1, 0},      {37, 23, QImage::Format_RGB32, 1, 2},
        {37, 23, QImage::Format_ARGB32, 6, 2},   {38, 5, QImage::Format_RGB888, 9, 1},
        {39, 6, QImage::Format_BGR888, 0, 3},    {700, 700, QImage::Format_RGB32, 1, 3},    // several bands
        {600, 500, QImage::Format_ARGB32, 1, 2}, {400000, 2, QImage::Format_BGR888, 1, 2},  // rows longer than a band
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " level "
                                        << c.level);
        const QImage picture = MixedPicture(c.width, c.height, c.format);
        // The encoder must take each of these formats, or the checks below would not exercise it.
        ASSERT_TRUE(host::PngEncoderTakes(picture));
        const QByteArray file = Joined(host::EncodePng(picture, c.level, c.threads));
        const QByteArray raw = StrictlyInflated(file);
        // Only ARGB32 is written with alpha; the RGB and BGR formats are written as three
        // channels.
        const int channels = c.format == QImage::Format_ARGB32 ? 4 : 3;
        // Each row is one filter byte and then the pixel bytes: 37 x 23 at 3 channels inflates to
        // 23 * (1 + 111) = 2576 bytes, at 4 channels to 23 * 149 = 3427.
        EXPECT_EQ(raw.size(), static_cast<qsizetype>(c.height) * (1 + c.width * channels));
        const QImage decoded = Decoded(file);
        ASSERT_FALSE(decoded.isNull());
        // Both sides are brought to one format, so RGB888 and BGR888 input compare with what Qt
        // decodes.
        const QImage::Format compared = channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        EXPECT_EQ(decoded.convertToFormat(compared), picture.convertToFormat(compared));
        // Bands are cut by rows, not by threads: the bytes do not depend on the thread count.
        EXPECT_EQ(Joined(host::EncodePng(picture, c.level, 1)), file);
    }
}

TEST(PngEncoder, HandsThePiecesOverInFileOrderAndStopsWhenAWriteFails) {
    const QImage picture = MixedPicture(1000, 1000, QImage::Format_RGB32);  // 3 bands
    const std::vector<QByteArray> whole = host::EncodePng(picture, 1, 2);
    // With two threads this picture gives five pieces; the refusal points below are indices 0, 2
    // and 4 of them.
    ASSERT_EQ(whole.size(), 5u);
    for (const qsizetype refusedAt : {0, 2, 4}) {
        std::vector<QByteArray> handed;
        const bool encoded = host::EncodePngTo(
            picture, 1,
            [&](const QByteArray &piece) {
                handed.push_back(piece);
                // Accepts while the count stays within refusedAt: refusedAt 2 accepts pieces 0 and
                // 1 and refuses piece 2, the third one handed over.
                return static_cast<qsizetype>(handed.size()) <= refusedAt;
            },
            2);
        EXPECT_FALSE(encoded) << "refused at " << refusedAt;
        // The refused piece is still recorded, so exactly refusedAt + 1 pieces arrive, and each
        // must equal the piece at the same index of the whole encoding.
        ASSERT_EQ(static_cast<qsizetype>(handed.size()), refusedAt + 1) << "nothing after the refused piece";
        for (size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(handed[i], whole[i]) << "piece " << i;
    }
}

TEST(PngEncoder, KeepsResolutionOffsetColourSpaceAndTexts) {
    QImage picture = MixedPicture(20, 10, QImage::Format_RGB32);
    picture.setDotsPerMeterX(5000);
    picture.setDotsPerMeterY(4000);
    picture.setOffset(QPoint(-3, 7));
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // The texts hold non-ASCII characters, which must come back unchanged.
    picture.setText(QStringLiteral("Title"), QStringLiteral("Café"));
    picture.setText(QStringLiteral("Comment"), QStringLiteral("brush \u2192 stroke"));
    // Encodes at level 1 and decodes through Qt, so each value below must survive the round trip.
    const QImage decoded = Decoded(Joined(host::EncodePng(picture, 1)));
    EXPECT_EQ(decoded.dotsPerMeterX(), 5000);
    EXPECT_EQ(decoded.dotsPerMeterY(), 4000);
    EXPECT_EQ(decoded.offset(), QPoint(-3, 7));
    EXPECT_EQ(decoded.colorSpace(), picture.colorSpace());
    EXPECT_EQ(decoded.text(QStringLiteral("Title")), QStringLiteral("Café"));
    EXPECT_EQ(decoded.text(QStringLiteral("Comment")), QStringLiteral("brush \u2192 stroke"));
}

TEST(PngEncoder, OtherFormatsAreLeftToQtAndWrittenAsBefore) {
    for (const QImage::Format format :
         {QImage::Format_Grayscale8, QImage::Format_RGBA64, QImage::Format_ARGB32_Premultiplied}) {
        const QImage picture = MixedPicture(17, 9, format);
        // These formats are refused: EncodePng gives no pieces, and WritePicture must still write
        // a PNG through Qt.
        EXPECT_FALSE(host::PngEncoderTakes(picture));
        EXPECT_TRUE(host::EncodePng(picture, 1).empty());
        QTemporaryDir folder;
        QString error;
        const QString path = folder.filePath(QStringLiteral("out.png"));
        ASSERT_TRUE(host::WritePicture(picture, path, {}, &error)) << error.toStdString();
        // Read back and converted to the source format, the file must give the picture exactly.
        EXPECT_EQ(QImage(path).convertToFormat(format), picture);
    }
}

}  // namespace
