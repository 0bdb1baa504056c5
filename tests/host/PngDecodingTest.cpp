// PNG files through the host's decoding: the files the direct decoder takes come out as Qt's
// reader gives them (pixels and what the file says about them), the others go to Qt's reader, and
// what Qt's reader refuses is refused.
#include "HostFixtures.h"
#include "PictureFiles.h"
#include "PngDecoding.h"
#include "PngEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <zlib.h>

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

QImage ReadByQt(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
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
        const QImage expected = ReadByQt(c.bytes);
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
    for (const auto &[name, bytes] :
         {std::pair{"data whose checksum fails", flipped},
          std::pair{"intact data whose checksum fails", WithBadChecksum(png, "IDAT")},
          std::pair{"data that does not inflate", resealed}, std::pair{"data that ends early", cutStream},
          std::pair{"a chunk type that is not letters", WithChunk(png, Chunk("o\x8f"
                                                                             "Fs",
                                                                             QByteArray(9, '\0')))},
          std::pair{"a critical chunk of no known kind", WithChunk(png, Chunk("CRIT", "x"))}}) {
        EXPECT_TRUE(host::DecodePngDirectly(bytes, 1e8).isNull()) << name;
        const host::DecodedPicture decoded = host::DecodePicture(bytes, QStringLiteral("picture.png"), 100);
        EXPECT_EQ(decoded.outcome, DecodeOutcome::kDamaged) << name;
        EXPECT_TRUE(decoded.picture.isNull()) << name;
    }
}

}  // namespace
