// PNG files through the host's decoding: the files the direct decoder takes come out as Qt's
// reader gives them (pixels and what the file says about them), the others go to Qt's reader, and
// what Qt's reader refuses is refused.
#include "HostFixtures.h"
#include "PictureFiles.h"
#include "PngDecoding.h"
#include "PngEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

namespace {

using host::DecodeOutcome;

QByteArray WrittenByQt(const QImage &picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return QImageWriter(&buffer, "png").write(picture) ? bytes : QByteArray();
}

QByteArray Joined(const std::vector<QByteArray> &pieces) {
    QByteArray file;
    for (const QByteArray &piece : pieces) file += piece;
    return file;
}

QByteArray BigEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

QByteArray Chunk(const char *type, const QByteArray &data) {
    const QByteArray body = QByteArray(type, 4) + data;
    const auto crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef *>(body.constData()), static_cast<uInt>(body.size())));
    return BigEndian(static_cast<quint32>(data.size())) + body + BigEndian(crc);
}

// Where the first chunk of `type` starts.
qsizetype ChunkAt(const QByteArray &png, const char *type) { return png.indexOf(QByteArray(type, 4)) - 4; }

// The file with a chunk added after its header, or (atEnd) just before its end chunk.
QByteArray WithChunk(const QByteArray &png, const QByteArray &chunk, bool atEnd = false) {
    QByteArray file = png;
    return file.insert(atEnd ? ChunkAt(png, "IEND") : 8 + 25, chunk);
}

QByteArray WithoutChunk(const QByteArray &png, const char *type) {
    const qsizetype at = ChunkAt(png, type);
    return QByteArray(png).remove(at, 12 + static_cast<qsizetype>(png.mid(at, 4).toHex().toUInt(nullptr, 16)));
}

// The file with the checksum of its first chunk of `type` broken.
QByteArray WithBadChecksum(const QByteArray &png, const char *type) {
    QByteArray file = png;
    const qsizetype at = ChunkAt(png, type);
    const qsizetype crc = at + 8 + static_cast<qsizetype>(png.mid(at, 4).toHex().toUInt(nullptr, 16));
    file[crc] = static_cast<char>(file[crc] ^ 1);
    return file;
}

TEST(PngDecoding, GivesWhatQtsReaderGives) {
    const QImage noise = host_testing::NoisePicture(37, 23, 8);
    QImage described = noise;
    described.setDotsPerMeterX(5000);
    described.setDotsPerMeterY(4000);
    described.setOffset(QPoint(-3, 7));
    described.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    described.setText(QStringLiteral("Title"), QStringLiteral("Café"));
    described.setText(QStringLiteral("Comment"), QStringLiteral("brush \u2192 stroke"));
    const QByteArray plain = WrittenByQt(noise);
    const QByteArray full = WrittenByQt(described);
    const QByteArray texts = Chunk("tEXt", QByteArray("Author\0Someone", 14)) +
                             Chunk("zTXt", QByteArray("Note\0\0", 6) + qCompress("squeezed").mid(4));
    const struct {
        const char *name;
        QByteArray bytes;
        bool direct;  // taken by the direct decoder
    } cases[] = {
        {"plain", plain, true},
        {"colour space, resolution, offset and texts", full, true},
        {"one pixel", WrittenByQt(host_testing::NoisePicture(1, 1, 2)), true},
        {"rows of every filter",
         Joined(host::EncodePng(host_testing::NoisePicture(301, 40, 9).convertToFormat(QImage::Format_BGR888), 6, 1)),
         true},
        {"sRGB chunk", WithChunk(plain, Chunk("sRGB", QByteArray(1, '\0'))), true},
        {"texts, one compressed", WithChunk(plain, texts), true},
        {"no resolution", WithoutChunk(plain, "pHYs"), true},
        {"resolution of 0 across",
         WithChunk(WithoutChunk(plain, "pHYs"), Chunk("pHYs", BigEndian(0) + BigEndian(300) + '\1')), true},
        {"resolution in no unit",
         WithChunk(WithoutChunk(plain, "pHYs"), Chunk("pHYs", BigEndian(200) + BigEndian(300) + '\0')), true},
        {"two resolutions", WithChunk(plain, Chunk("pHYs", BigEndian(200) + BigEndian(300) + '\1')), false},
        {"texts after the pixels", WithChunk(plain, texts, true), false},
        {"colour profile with a failing checksum", WithBadChecksum(full, "iCCP"), false},
        {"resolution with a failing checksum", WithBadChecksum(full, "pHYs"), false},
        {"text with a failing checksum", WithBadChecksum(full, "iTXt"), false},
        {"gamma", WithChunk(plain, Chunk("gAMA", BigEndian(45455))), false},
        {"transparent colour", WithChunk(plain, Chunk("tRNS", QByteArray(6, '\0'))), false},
        {"alpha", WrittenByQt(noise.convertToFormat(QImage::Format_ARGB32)), false},
        {"16 bits", WrittenByQt(noise.convertToFormat(QImage::Format_RGBX64)), false},
        {"grey", WrittenByQt(noise.convertToFormat(QImage::Format_Grayscale8)), false},
        {"palette", WrittenByQt(noise.convertToFormat(QImage::Format_Indexed8)), false},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const QImage expected = host_testing::ReadByQt(c.bytes, "png");
        ASSERT_FALSE(expected.isNull()) << c.name;
        const host::DecodedPicture decoded = host::DecodePicture(c.bytes, QStringLiteral("picture.png"), 100);
        ASSERT_EQ(decoded.outcome, DecodeOutcome::kDecoded) << c.name << ": " << decoded.problem.toStdString();
        const QImage &picture = decoded.picture;
        EXPECT_EQ(picture.format() == QImage::Format_BGR888, c.direct && host::HasDirectPngDecoding()) << c.name;
        EXPECT_EQ(picture.convertToFormat(expected.format()), expected) << c.name;
        EXPECT_EQ(picture.dotsPerMeterX(), expected.dotsPerMeterX()) << c.name;
        EXPECT_EQ(picture.dotsPerMeterY(), expected.dotsPerMeterY()) << c.name;
        EXPECT_EQ(picture.offset(), expected.offset()) << c.name;
        EXPECT_EQ(picture.colorSpace(), expected.colorSpace()) << c.name;
        EXPECT_EQ(picture.colorSpace().description(), expected.colorSpace().description()) << c.name;
        EXPECT_EQ(picture.textKeys(), expected.textKeys()) << c.name;
        for (const QString &key : expected.textKeys())
            EXPECT_EQ(picture.text(key), expected.text(key)) << c.name << " " << key.toStdString();
    }
}

// Filtered rows of `width` pixels: row y has filter type filters[y % size] and repeatable noise
// (any bytes are valid filtered data).
QByteArray FilteredRows(int width, int height, const QList<int> &filters) {
    QByteArray rows;
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        rows += static_cast<char>(filters[y % filters.size()]);
        for (int i = 0; i < width * 3; ++i) {
            noise = noise * 1103515245u + 12345u;
            rows += static_cast<char>(noise >> 23);
        }
    }
    return rows;
}

// An 8-bit RGB PNG of the (filtered) rows, compressed as one zlib stream cut into pixel data
// chunks of `chunkBytes`, with `between` (whole chunks) after the first of them.
QByteArray PngOfRows(int width, int height, const QByteArray &stream, int chunkBytes = 1 << 20,
                     const QByteArray &between = {}) {
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) +
                     Chunk("IHDR", BigEndian(static_cast<quint32>(width)) + BigEndian(static_cast<quint32>(height)) +
                                       QByteArray::fromHex("0802000000"));
    for (qsizetype at = 0; at < stream.size(); at += chunkBytes) {
        png += Chunk("IDAT", stream.mid(at, chunkBytes));
        if (at == 0) png += between;
    }
    return png + Chunk("IEND", {});
}

QByteArray Zlib(const QByteArray &data) { return qCompress(data, 6).mid(4); }

// Pixel data in every shape the decoder meets: every filter, on the first row too; rows whose
// padding in the picture is 0 to 3 bytes; the stream cut into many chunks. Where the data is not
// as it should be (an unknown filter, more or fewer rows than the header says, data after the
// stream, chunks in the way), the file is decoded or refused as Qt's reader does.
TEST(PngDecoding, PixelDataAsQtsReaderReadsIt) {
    const QByteArray rows = FilteredRows(37, 12, {0, 1, 2, 3, 4, 4, 3, 2, 1});
    const QByteArray stream = Zlib(rows);
    const struct {
        const char *name;
        QByteArray bytes;
        bool direct;  // taken by the direct decoder (in one of its two ways)
    } cases[] = {
        {"every filter", PngOfRows(37, 12, stream), true},
        {"every filter, 38 wide", PngOfRows(38, 9, Zlib(FilteredRows(38, 9, {4, 3, 2, 1, 0}))), true},
        {"every filter, 39 wide", PngOfRows(39, 9, Zlib(FilteredRows(39, 9, {3, 4, 0, 1, 2}))), true},
        {"every filter, 40 wide", PngOfRows(40, 9, Zlib(FilteredRows(40, 9, {2, 3, 4, 0, 1}))), true},
        {"one row of Paeth", PngOfRows(5, 1, Zlib(FilteredRows(5, 1, {4}))), true},
        {"chunks of 7 bytes", PngOfRows(37, 12, stream, 7), true},
        {"an unknown filter", PngOfRows(37, 12, Zlib(FilteredRows(37, 12, {1, 2, 5}))), false},
        {"a row short", PngOfRows(37, 12, Zlib(rows.chopped(1))), false},
        {"a row more", PngOfRows(37, 11, stream), true},
        {"bytes after the stream", PngOfRows(37, 12, stream + "xyz"), true},
        {"an empty chunk of pixel data", PngOfRows(37, 12, stream, 100, Chunk("IDAT", {})), true},
        {"a chunk among the pixel data", PngOfRows(37, 12, stream, 100, Chunk("abCd", "x")), false},
    };
    for (const auto &c : cases) {
        const QImage expected = host_testing::ReadByQt(c.bytes, "png");
        const host::DecodedPicture decoded = host::DecodePicture(c.bytes, QStringLiteral("picture.png"), 100);
        if (expected.isNull()) {
            EXPECT_NE(decoded.outcome, DecodeOutcome::kDecoded) << c.name;
            continue;
        }
        ASSERT_EQ(decoded.outcome, DecodeOutcome::kDecoded) << c.name << ": " << decoded.problem.toStdString();
        EXPECT_EQ(decoded.picture.format() == QImage::Format_BGR888, c.direct && host::HasDirectPngDecoding())
            << c.name;
        EXPECT_EQ(decoded.picture.convertToFormat(expected.format()), expected) << c.name;
    }
}

// The filtered rows of a PNG deflated again, ending with a sync flush instead of the stream's last
// block and checksum.
QByteArray Unfinished(const QByteArray &png) {
    const qsizetype data = ChunkAt(png, "IDAT") + 8;
    const QByteArray compressed = png.mid(data, png.mid(data - 8, 4).toHex().toUInt(nullptr, 16));
    const auto width = png.mid(16, 4).toHex().toUInt(nullptr, 16), height = png.mid(20, 4).toHex().toUInt(nullptr, 16);
    QByteArray rows(static_cast<qsizetype>(height * (width * 3 + 1)), '\0');
    uLongf rowBytes = static_cast<uLongf>(rows.size());
    if (uncompress(reinterpret_cast<Bytef *>(rows.data()), &rowBytes,
                   reinterpret_cast<const Bytef *>(compressed.constData()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        rowBytes != static_cast<uLongf>(rows.size()))
        return {};
    z_stream stream{};
    deflateInit(&stream, 6);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(rows.size())) + 64), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(rows.constData()));
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_SYNC_FLUSH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(PngDecoding, DamageIsRefusedAsByQtsReader) {
    const QByteArray png = WrittenByQt(host_testing::NoisePicture(40, 30, 4));
    const qsizetype data = ChunkAt(png, "IDAT") + 8;
    ASSERT_EQ(png.indexOf("IDAT", data), -1) << "one chunk of pixel data, the last one";
    const qsizetype length = static_cast<qsizetype>(png.mid(data - 8, 4).toHex().toUInt(nullptr, 16));
    QByteArray flipped = png;
    flipped[data + length / 2] = static_cast<char>(flipped[data + length / 2] ^ 0x40);
    // The same flipped byte with the chunk's checksum made to fit: now the inflating must fail.
    QByteArray resealed = flipped;
    resealed.replace(data - 8, length + 12, Chunk("IDAT", flipped.mid(data, length)));
    QByteArray cutStream = png;
    cutStream.replace(data - 8, length + 12, Chunk("IDAT", png.mid(data, length / 2)));
    const auto withStream = [&](const QByteArray &stream) {
        return QByteArray(png).replace(data - 8, length + 12, Chunk("IDAT", stream));
    };
    std::vector<std::pair<std::string, QByteArray>> zlibDamage;
    // Cut short by up to 6 bytes: the checksum of the stream (4 bytes) and the end of its last block.
    for (int cut = 1; cut <= 6; ++cut)
        zlibDamage.emplace_back("a stream cut " + std::to_string(cut) + " bytes short",
                                withStream(png.mid(data, length - cut)));
    QByteArray wrongChecksum = png.mid(data, length);
    wrongChecksum[length - 1] = static_cast<char>(wrongChecksum[length - 1] ^ 1);
    zlibDamage.emplace_back("a stream whose checksum is wrong", withStream(wrongChecksum));
    const QByteArray unfinished = Unfinished(png);
    ASSERT_GT(unfinished.size(), 100);
    zlibDamage.emplace_back("a stream without its last block", withStream(unfinished));
    for (const auto &[name, bytes] : zlibDamage) {
        EXPECT_TRUE(host::DecodePngDirectly(bytes, 1e8).isNull()) << name;
        const host::DecodedPicture decoded = host::DecodePicture(bytes, QStringLiteral("picture.png"), 100);
        EXPECT_EQ(decoded.outcome, DecodeOutcome::kDamaged) << name;
        EXPECT_TRUE(host_testing::ReadByQt(bytes, "png").isNull()) << name << ": Qt's reader refuses it too";
    }
    for (const auto &[name, bytes] :
         {std::pair{"data whose checksum fails", flipped},
          std::pair{"intact data whose checksum fails", WithBadChecksum(png, "IDAT")},
          std::pair{"data that does not inflate", resealed}, std::pair{"data that ends early", cutStream},
          std::pair{"a chunk type that is not letters", WithChunk(png, Chunk("o\x8f"
                                                                             "Fs",
                                                                             QByteArray(9, '\0')))},
          std::pair{"a critical chunk of no known kind", WithChunk(png, Chunk("CRIT", "x"))},
          std::pair{"a header whose checksum fails", WithBadChecksum(png, "IHDR")}}) {
        EXPECT_TRUE(host::DecodePngDirectly(bytes, 1e8).isNull()) << name;
        const host::DecodedPicture decoded = host::DecodePicture(bytes, QStringLiteral("picture.png"), 100);
        EXPECT_EQ(decoded.outcome, DecodeOutcome::kDamaged) << name;
        EXPECT_TRUE(decoded.picture.isNull()) << name;
    }
}

// A file of a few hundred bytes whose header claims 10000 x 10000 pixels (within the budget of 100
// megapixels) holds too little pixel data for them: it is refused before the picture's memory is
// taken, as the peak memory of the program shows beside that of a small picture's.
TEST(PngDecoding, ATinyFileClaimingAHugePictureIsRefusedBeforeItsMemoryIsTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray stream = Zlib(FilteredRows(37, 12, {0, 1, 2, 3, 4}));
    const struct {
        const char *name;
        QByteArray bytes;
        int exitCode;
    } files[] = {{"small.png", PngOfRows(37, 12, stream), 0}, {"huge.png", PngOfRows(10000, 10000, stream), 3}};
    long peak[2] = {};
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QString::fromLatin1(files[i].name));
        ASSERT_TRUE(host_testing::WriteFile(path, files[i].bytes));
        host_testing::StartedHost host(
            {QStringLiteral("--batch"), path, QStringLiteral("-o"), dir.filePath(QStringLiteral("out.png")),
             QStringLiteral("--overwrite"), QStringLiteral("--module"), QStringLiteral(FAKE_MODULE)},
            {}, dir.filePath(QStringLiteral("messages")));
        const int status = host.Wait(&peak[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == files[i].exitCode)
            << files[i].name << ": " << host_testing::ReadFile(dir.filePath(QStringLiteral("messages"))).constData();
    }
    EXPECT_TRUE(host_testing::ReadFile(dir.filePath(QStringLiteral("messages")))
                    .contains("too little for the 10000 x 10000 pixels"));
    EXPECT_LT(peak[1], peak[0] + 100 * 1024) << "kilobytes at most: " << peak[0] << " and " << peak[1];
}

}  // namespace
