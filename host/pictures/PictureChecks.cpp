// Structure checks of BMP, GIF, TIFF and XBM files. Every offset is checked against the file's
// size in 64-bit arithmetic before it is read.
#include "PictureChecks.h"

#include <QRegularExpression>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

namespace {

// Bounds-checked reads of little- and big-endian numbers.
class Bytes {
public:
    // Keeps a pointer into the array's data, not a copy, so the QByteArray must outlive this
    // object. In FindStructuralDamage it lives only for the call.
    explicit Bytes(const QByteArray &bytes)
        : data_(reinterpret_cast<const uint8_t *>(bytes.constData())), size_(static_cast<uint64_t>(bytes.size())) {}
    uint64_t Size() const { return size_; }
    // Compares `count` with `size_ - at` rather than `at + count` with `size_`, so huge offsets
    // read from a file cannot wrap around. With size 100, Has(90, 20) fails because 20 > 10.
    // Has(100, 0) passes.
    bool Has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
    // Unchecked: every caller tests Has first.
    uint8_t U8(uint64_t at) const { return data_[at]; }
    // Builds the value most significant byte first. For little-endian it starts from the last
    // byte: bytes 34 12 at width 2 give 0x12, then 0x1234. Widths up to 8 fit the result.
    uint64_t Number(uint64_t at, int width, bool bigEndian) const {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            const uint64_t byte = data_[at + static_cast<uint64_t>(bigEndian ? i : width - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    }
    uint64_t Le(uint64_t at, int width) const { return Number(at, width, false); }

private:
    const uint8_t *data_;
    uint64_t size_;
};

QString PastEnd(const char *what, uint64_t end, uint64_t size) {
    return QStringLiteral("%1 ends at byte %2, past the end of the file at %3")
        .arg(QLatin1String(what))
        .arg(end)
        .arg(size);
}

// Run-length data (BMP compression 1 or 2) must reach its end-of-bitmap mark inside the file.
QString CheckRunLength(const Bytes &b, uint64_t at, bool fourBit) {
    // Each pair is a count and a value. A non-zero count is a run held in those two bytes alone. A
    // zero count is an escape whose value says how many more bytes follow.
    while (b.Has(at, 2)) {
        const uint8_t count = b.U8(at), value = b.U8(at + 1);
        at += 2;
        if (count > 0) continue;
        // Value 1 is the end mark this check looks for; values 0 and 2 consume nothing more and
        // two more bytes respectively.
        if (value == 1) return {};
        if (value == 0) continue;
        if (value == 2) {
            at += 2;
            continue;
        }
        // Any other escape value is a count of literal pixels. Four-bit data packs two to a byte,
        // and the bytes are padded to an even number. With fourBit and value 5 that is 3 bytes,
        // padded to 4; with 8-bit data and value 3 it is 4.
        const uint64_t literal = fourBit ? (value + 1u) / 2 : value;
        // `at` may step past the end here; the next Has then fails and the loop reports the
        // missing end mark.
        at += (literal + 1) & ~uint64_t{1};
    }
    return QStringLiteral("the run-length pixel data ends before its end mark");
}

QString CheckBmp(const Bytes &b) {
    // 26 bytes hold the file header and the fields of the 12-byte header read below.
    if (!b.Has(0, 26)) return QStringLiteral("the header is cut short");
    const uint64_t offset = b.Le(10, 4), headerSize = b.Le(14, 4);
    uint64_t width = 0, height = 0, bits = 0, compression = 0;
    // A 12-byte header stores 16-bit width and height. Larger headers store signed 32-bit ones,
    // and their absolute values are taken, negated in 64 bits so that INT32_MIN gives 2^31.
    if (headerSize == 12) {
        width = b.Le(18, 2), height = b.Le(20, 2), bits = b.Le(24, 2);
    } else {
        if (!b.Has(0, 34)) return QStringLiteral("the header is cut short");
        const auto w = static_cast<int32_t>(b.Le(18, 4)), h = static_cast<int32_t>(b.Le(22, 4));
        width = static_cast<uint64_t>(w < 0 ? -static_cast<int64_t>(w) : w);
        height = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
        bits = b.Le(28, 2), compression = b.Le(30, 4);
    }
    // The whole header the file declares must lie inside it; 14 + headerSize cannot overflow in 64
    // bits.
    if (!b.Has(0, 14 + headerSize)) return QStringLiteral("the header is cut short");
    if (offset >= b.Size())
        return QStringLiteral("the pixel data would start at byte %1, past the end of the file at %2")
            .arg(offset)
            .arg(b.Size());
    switch (compression) {
        case 0:    // rows as they are
        case 3:    // bit fields
        case 6: {  // bit fields with alpha
            // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
            const uint64_t rowBytes = (width * bits + 31) / 32 * 4;
            if (!b.Has(offset, rowBytes * height))
                return PastEnd("the pixel data", offset + rowBytes * height, b.Size());
            return {};
        }
        case 1: return CheckRunLength(b, offset, false);
        case 2: return CheckRunLength(b, offset, true);
        // Other compression values are left to the reader.
        default: return {};
    }
}

// Skips GIF data sub-blocks from `at`; false when they run past the end.
bool SkipSubBlocks(const Bytes &b, uint64_t &at, QByteArray *collect) {
    // Each sub-block is a length byte and that many bytes; a zero length ends the chain. On
    // success `at` points just past that zero byte, and `collect` gets the joined data.
    while (b.Has(at, 1)) {
        const uint8_t length = b.U8(at++);
        if (length == 0) return true;
        if (!b.Has(at, length)) return false;
        if (collect != nullptr)
            for (uint64_t i = 0; i < length; ++i) collect->append(static_cast<char>(b.U8(at + i)));
        at += length;
    }
    return false;
}

// Follows the LZW codes of a GIF image far enough to know that they are all defined and give at
// least `pixels` pixels.
QString CheckLzw(const QByteArray &data, int minimumCodeSize, uint64_t pixels) {
    // The clear code is 1 << minimumCodeSize, so code sizes above 11 leave no room in the 12-bit
    // table.
    if (minimumCodeSize < 1 || minimumCodeSize > 11)
        return QStringLiteral("the image data has an impossible code size %1").arg(minimumCodeSize);
    const uint32_t clear = 1u << minimumCodeSize, end = clear + 1;
    // lengths[c] is how many pixels code c stands for; root codes stand for one. 4096 entries
    // cover every 12-bit code.
    std::vector<uint32_t> lengths(4096, 1);
    uint32_t next = end + 1, codeSize = static_cast<uint32_t>(minimumCodeSize) + 1;
    int64_t previous = -1;
    uint64_t decoded = 0, bitPosition = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const uint64_t totalBits = static_cast<uint64_t>(data.size()) * 8;
    // Stops once enough pixels are counted; leftover bits fewer than one code are ignored.
    while (decoded < pixels && bitPosition + codeSize <= totalBits) {
        uint32_t code = 0;
        // Codes are packed least significant bit first: a byte 0xB4 read with a 3-bit code gives
        // bits 0, 0, 1, so the code is 4.
        for (uint32_t i = 0; i < codeSize; ++i, ++bitPosition)
            code |= static_cast<uint32_t>(bytes[bitPosition / 8] >> (bitPosition % 8) & 1u) << i;
        if (code == clear) {
            next = end + 1, codeSize = static_cast<uint32_t>(minimumCodeSize) + 1, previous = -1;
            continue;
        }
        if (code == end) break;
        // Right after a clear, the only codes defined are the roots; clear and end are handled
        // above.
        if (previous < 0) {
            if (code > clear) return QStringLiteral("the image data uses a code it has not defined");
            decoded += 1;
        } else if (code < next) {
            decoded += lengths[code];
            if (next < 4096) lengths[next++] = lengths[static_cast<size_t>(previous)] + 1;
        } else if (code == next && next < 4096) {
            lengths[next] = lengths[static_cast<size_t>(previous)] + 1;
            decoded += lengths[next++];
        } else {
            return QStringLiteral("the image data uses a code it has not defined");
        }
        previous = code;
        // Widens codes when the table reaches the current width. With minimum size 2, next starts
        // at 6 with 3-bit codes and becomes 8 after two entries, so codes become 4 bits. 12 bits
        // is the cap.
        if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
    }
    // Decoding more than `pixels` is accepted; only a shortfall is reported.
    if (decoded < pixels)
        return QStringLiteral("the first image's data ends after %1 of its %2 pixels").arg(decoded).arg(pixels);
    return {};
}

QString CheckGif(const Bytes &b) {
    // Byte 10's high bit announces a colour table of 3 * 2^(n+1) bytes. With n = 7 that is 256
    // entries, 768 bytes.
    if (!b.Has(0, 13)) return QStringLiteral("the header is cut short");
    uint64_t at = 13;
    if (b.U8(10) & 0x80) at += 3u * (2u << (b.U8(10) & 7));
    bool firstImage = true;
    while (b.Has(at, 1)) {
        const uint8_t kind = b.U8(at);
        if (kind == 0x3B) return {};
        // The introducer and its label byte are skipped, then its sub-blocks.
        if (kind == 0x21) {
            at += 2;
            if (!SkipSubBlocks(b, at, nullptr)) break;
        } else if (kind == 0x2C) {
            // Ten descriptor bytes plus the code size byte that follows them.
            if (!b.Has(at, 11)) break;
            const uint64_t width = b.Le(at + 5, 2), height = b.Le(at + 7, 2);
            const uint8_t flags = b.U8(at + 9);
            at += 10;
            // A local colour table uses the same size rule as the global one.
            if (flags & 0x80) at += 3u * (2u << (flags & 7));
            if (!b.Has(at, 1)) break;
            const int codeSize = b.U8(at++);
            QByteArray data;
            // Only the first image's data is collected and decoded; later images are only walked
            // to find the trailer.
            if (!SkipSubBlocks(b, at, firstImage ? &data : nullptr)) break;
            if (firstImage) {
                if (width == 0 || height == 0) return QStringLiteral("the first image has no pixels");
                if (const QString problem = CheckLzw(data, codeSize, width * height); !problem.isEmpty())
                    return problem;
            }
            firstImage = false;
        } else {
            return QStringLiteral("an unknown block 0x%1 at byte %2").arg(kind, 2, 16, QLatin1Char('0')).arg(at);
        }
    }
    // Reached on a block cut short or when the bytes run out before 0x3B.
    return QStringLiteral("the file ends before its trailer");
}

// Bytes per value of the TIFF field types (0: unknown type).
uint64_t TiffTypeSize(uint64_t type) {
    // Type 0 and types past the table have no size and are skipped by CheckTiff.
    static constexpr std::array<uint8_t, 19> sizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    return type < sizes.size() ? sizes[type] : 0;
}

QString CheckTiff(const Bytes &b) {
    if (!b.Has(0, 8)) return QStringLiteral("the header is cut short");
    // 'M' selects big-endian; anything else is read as little-endian. Version 43 selects 8-byte
    // offsets and counts with 20-byte entries; any other version is read as classic.
    const bool big = b.U8(0) == 'M';
    const uint64_t version = b.Number(2, 2, big);
    const bool bigTiff = version == 43;
    const int offsetWidth = bigTiff ? 8 : 4, countWidth = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
    if (bigTiff && !b.Has(0, 16)) return QStringLiteral("the header is cut short");
    const uint64_t directory = b.Number(bigTiff ? 8 : 4, offsetWidth, big);
    // The directory is an entry count followed by the entries. A classic directory of 10 entries
    // needs 2 + 120 bytes.
    if (!b.Has(directory, static_cast<uint64_t>(countWidth)))
        return PastEnd("the first directory", directory + static_cast<uint64_t>(countWidth), b.Size());
    const uint64_t entries = b.Number(directory, countWidth, big);
    const uint64_t first = directory + static_cast<uint64_t>(countWidth);
    if (!b.Has(first, entries * static_cast<uint64_t>(entrySize)))
        return PastEnd("the first directory", first + entries * static_cast<uint64_t>(entrySize), b.Size());

    struct Field {
        uint64_t type = 0, count = 0, valueAt = 0;  // where the values are: in the entry or at an offset
    };
    Field offsets, counts;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t entry = first + i * static_cast<uint64_t>(entrySize);
        const uint64_t tag = b.Number(entry, 2, big), type = b.Number(entry + 2, 2, big);
        const uint64_t count = b.Number(entry + 4, bigTiff ? 8 : 4, big);
        const uint64_t valueField = entry + (bigTiff ? 12 : 8);
        const uint64_t typeSize = TiffTypeSize(type);
        if (typeSize == 0) continue;
        // Bounding the count by the file size keeps count * typeSize (typeSize at most 8) from
        // overflowing below.
        if (count > b.Size())
            return QStringLiteral("tag %1 claims %2 values, more than the file holds").arg(tag).arg(count);
        Field field{type, count, valueField};
        // Values that fit the offset-sized field sit inside the entry; otherwise the field holds
        // their offset. In classic files two 2-byte values (4 bytes) are inline, while three (6
        // bytes) are not.
        if (count * typeSize > static_cast<uint64_t>(offsetWidth)) {
            field.valueAt = b.Number(valueField, offsetWidth, big);
            if (!b.Has(field.valueAt, count * typeSize))
                return PastEnd(qPrintable(QStringLiteral("the values of tag %1").arg(tag)),
                               field.valueAt + count * typeSize, b.Size());
        }
        // A later matching tag replaces an earlier one.
        if (tag == 273 || tag == 324) offsets = field;  // strip or tile offsets
        if (tag == 279 || tag == 325) counts = field;   // their byte counts
    }
    // Reads value `index` of a field. Its span was checked above, or lies inside the entry. Sizes
    // other than 2, 4 and 8 read as 0.
    const auto value = [&](const Field &field, uint64_t index) {
        const uint64_t size = TiffTypeSize(field.type);
        return size == 2 || size == 4 || size == 8 ? b.Number(field.valueAt + index * size, static_cast<int>(size), big)
                                                   : 0;
    };
    // Only pairs present in both lists are checked; a missing tag leaves its count 0 and skips the
    // check.
    const uint64_t pieces = std::min(offsets.count, counts.count);
    for (uint64_t i = 0; i < pieces; ++i) {
        const uint64_t start = value(offsets, i), length = value(counts, i);
        if (!b.Has(start, length))
            return PastEnd(qPrintable(QStringLiteral("strip or tile %1").arg(i)), start + length, b.Size());
    }
    return {};
}

// The pixels of an uncompressed TGA file (after its header, identification and colour map) end
// before its footer, which Qt's reader insists on (it reads no run-length TGA).
QString CheckTga(const Bytes &b) {
    // Only types 1 to 3 are measured; every other type returns empty and is left to the reader.
    if (!b.Has(0, 18)) return QStringLiteral("the header is cut short");
    const uint64_t type = b.U8(2), mapLength = b.Le(5, 2), mapBits = b.U8(7);
    if (type != 1 && type != 2 && type != 3) return {};
    // Width times height times whole bytes a pixel: 100 x 50 at 24 bits gives 15000 bytes.
    const uint64_t pixelData = b.Le(12, 2) * b.Le(14, 2) * ((b.U8(16) + 7u) / 8);
    // Pixels follow the header, the identification field (its length in byte 0) and the colour
    // map. No identification and 256 map entries of 24 bits put them at 18 + 768 = 786.
    const uint64_t start = 18 + b.U8(0) + mapLength * ((mapBits + 7) / 8);
    constexpr uint64_t kFooter = 26;
    // A file shorter than the footer gets end 0, so any pixel data fails.
    const uint64_t end = b.Size() >= kFooter ? b.Size() - kFooter : 0;
    if (start + pixelData > end)
        return QStringLiteral("the pixel data would end at byte %1, past its footer at byte %2")
            .arg(start + pixelData)
            .arg(end);
    return {};
}

// The bytes of filtered rows a PNG header asks for: each row of each pass with its filter byte;
// 0 when the header is not one libpng would take.
uint64_t FilteredBytes(const Bytes &b) {
    // Bytes 8 to 28 hold the first chunk's length, its type and the 13 header bytes; that chunk
    // must be IHDR with length 13.
    if (!b.Has(8, 8 + 13) || b.Number(8, 4, true) != 13 || b.Number(12, 4, true) != 0x49484452) return 0;  // "IHDR"
    const uint64_t width = b.Number(16, 4, true), height = b.Number(20, 4, true);
    const uint64_t depth = b.U8(24), colourType = b.U8(25), interlaced = b.U8(28);
    // Samples a pixel by colour type; a 0 entry rejects that type.
    constexpr uint64_t kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || colourType > 6 ||
        kSamples[colourType] == 0 || depth == 0 || depth > 16)
        return 0;
    const uint64_t bits = depth * kSamples[colourType];
    struct Pass {
        uint64_t x, y, dx, dy;
    };
    constexpr Pass kWhole[1] = {{0, 0, 1, 1}};
    constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const Pass &pass : interlaced != 0 ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
        // Pixels of a pass in a row are ceil((width - x) / dx). Width 10 in pass {4, 0, 8, 8}
        // gives (10 - 4 + 7) / 8 = 1.
        const uint64_t columns = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
        const uint64_t rows = height > pass.y ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
        // Each row is its packed pixel bytes plus one filter byte. A 10 x 10 RGB picture at 8
        // bits, not interlaced, gives (240 + 7) / 8 + 1 = 31 bytes a row, 310 in all.
        if (columns > 0) total += rows * ((columns * bits + 7) / 8 + 1);
    }
    return total;
}

// Chunks from the signature to a whole IEND chunk, with pixel data enough for the rows the header
// asks for: deflate makes at most 1032 bytes of 1, so less would end before the last row, as
// libpng finds only after the picture's memory is taken.
QString CheckPng(const Bytes &b) {
    constexpr uint64_t kMostInflated = 1032;
    // Chunks start after the 8-byte signature.
    uint64_t at = 8, pixelData = 0;
    while (b.Has(at, 8)) {
        const uint64_t length = b.Number(at, 4, true);
        const uint64_t type = b.Number(at + 4, 4, true);
        // A chunk is length, type, data and a 4-byte check value; a 32-bit length cannot overflow
        // this sum.
        at += 12 + length;
        if (at > b.Size()) break;
        // Pixel data may be split over any number of chunks, so their lengths are summed.
        if (type == 0x49444154) pixelData += length;  // "IDAT"
        if (type != 0x49454E44) continue;             // "IEND"
        const uint64_t needed = FilteredBytes(b);
        // Integer division: a need of 310 bytes asks for nothing, while 1,032,000 bytes need at
        // least 1000 bytes of data. A header FilteredBytes refuses gives 0 and passes.
        if (needed / kMostInflated > pixelData)
            return QStringLiteral("its pixel data (%1 bytes) is too little for the %2 x %3 pixels it claims")
                .arg(pixelData)
                .arg(b.Number(16, 4, true))
                .arg(b.Number(20, 4, true));
        // Bytes after the end chunk are not looked at.
        return {};
    }
    return QStringLiteral("the file ends before its end chunk");
}

// After the first scan starts, an end-of-image marker: the scan data escapes every 0xFF byte it
// holds, so the pair FF D9 there can only be the marker.
QString CheckJpeg(const QByteArray &bytes) {
    const qsizetype scan = bytes.indexOf(QByteArrayView("\xFF\xDA", 2));
    // Searches from the start of the scan; a file with no scan marker passes.
    if (scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan) < 0)
        return QStringLiteral("the file ends before its end-of-image marker");
    return {};
}

// The C text of XPM ends with "};" after its last string.
QString CheckXpm(const QByteArray &bytes) {
    static const QRegularExpression end(QStringLiteral("\\}\\s*;"));
    const QString text = QString::fromLatin1(bytes);
    // Only the text after the last double quote is searched; a file with no quote passes.
    const qsizetype lastString = text.lastIndexOf(QLatin1Char('"'));
    if (lastString >= 0 && !end.match(text, lastString).hasMatch())
        return QStringLiteral("the text ends before its closing \"};\"");
    return {};
}

QString CheckXbm(const QByteArray &bytes) {
    const QString text = QString::fromLatin1(bytes);
    // The first define whose name ends in "width" or "height" wins.
    static const QRegularExpression widthPattern(QStringLiteral("#define\\s+\\S*width\\s+(\\d+)"));
    static const QRegularExpression heightPattern(QStringLiteral("#define\\s+\\S*height\\s+(\\d+)"));
    static const QRegularExpression number(QStringLiteral("0[xX][0-9a-fA-F]+"));
    const QRegularExpressionMatch width = widthPattern.match(text), height = heightPattern.match(text);
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    if (!width.hasMatch() || !height.hasMatch() || open < 0) return {};  // the reader refuses it
    // The first closing brace after the opening one must be followed by ";".
    const qsizetype close = text.indexOf(QLatin1Char('}'), open);
    static const QRegularExpression end(QStringLiteral("\\}\\s*;"));
    if (close < 0 || !end.match(text, close).hasMatch())
        return QStringLiteral("the pixel data ends before its closing \"};\"");
    // Rows round up to whole bytes: width 10 and height 4 need 2 * 4 = 8 bytes.
    const qsizetype needed = (width.captured(1).toLongLong() + 7) / 8 * height.captured(1).toLongLong();
    qsizetype found = 0;
    // Counts hex numbers between the braces, stopping once enough are found.
    for (auto it = number.globalMatch(text.mid(open, close - open)); it.hasNext() && found < needed; it.next()) ++found;
    if (found < needed)
        return QStringLiteral("the pixel data holds %1 of the %2 bytes the picture needs").arg(found).arg(needed);
    return {};
}

}  // namespace

// Format names are compared exactly, so they must arrive in lower case.
QString FindStructuralDamage(const QByteArray &format, const QByteArray &bytes) {
    const Bytes b(bytes);
    if (format == "bmp" || format == "dib") return CheckBmp(b);
    if (format == "gif") return CheckGif(b);
    if (format == "tif" || format == "tiff") return CheckTiff(b);
    if (format == "xbm") return CheckXbm(bytes);
    if (format == "xpm") return CheckXpm(bytes);
    if (format == "png") return CheckPng(b);
    if (format == "tga") return CheckTga(b);
    if (format == "jpeg" || format == "jpg") return CheckJpeg(bytes);
    return {};
}

}  // namespace host
