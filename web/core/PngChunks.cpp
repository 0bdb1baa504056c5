// The chunks of a PNG file: checked, and sorted into what decoding needs and what a result keeps.
#include "PngFile.h"

#include <array>
#include <limits>

namespace morvalen::web {

namespace {

// Compared byte for byte by IsPng; PngFileAround writes the same eight bytes at the start of each
// file.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Builds, at compile time, the byte-wise table for Crc32: each entry is the CRC state after one
// byte value goes through eight shift-and-xor steps, so Crc32 handles a whole byte with one
// lookup.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Chunk lengths, types, sizes and CRCs are stored most significant byte first.
uint32_t BigEndian32(const uint8_t *at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}
uint16_t BigEndian16(const uint8_t *at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Packs a four-letter chunk name the same way BigEndian32 reads one from the file, so it compares
// equal to a read type and, being constexpr, can serve as a case label.
constexpr uint32_t Type(const char (&name)[5]) {
    return uint32_t{static_cast<uint8_t>(name[0])} << 24 | uint32_t{static_cast<uint8_t>(name[1])} << 16 |
           uint32_t{static_cast<uint8_t>(name[2])} << 8 | uint32_t{static_cast<uint8_t>(name[3])};
}

// Bit 5 of the first name byte is set by a lowercase first letter; when it is clear (uppercase)
// the chunk is critical, as "IDAT" is and "tRNS" is not.
bool IsCritical(uint32_t type) { return (type & 0x20000000u) == 0; }

// Checks each of the four bytes, low byte first; any byte outside A–Z and a–z marks the name as
// damaged.
bool IsLetters(uint32_t type) {
    for (int shift = 0; shift < 32; shift += 8) {
        const auto letter = static_cast<char>(type >> shift);
        if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
    }
    return true;
}

// Returns false so callers can write `return Fail(...)`; a null error pointer drops the message.
bool Fail(std::string *error, const char *why) {
    if (error != nullptr) *error = why;
    return false;
}

// Samples per pixel; a palette pixel is one index. The trailing return only covers a value outside
// the enum.
int32_t ChannelsOf(PngColour colour) {
    switch (colour) {
        case PngColour::Gray: return 1;
        case PngColour::GrayAlpha: return 2;
        case PngColour::Rgb: return 3;
        case PngColour::Rgba: return 4;
        case PngColour::Palette: return 1;
    }
    return 0;
}

// Whether PNG defines this pair of colour type and depth.
bool IsDefined(int32_t colourType, int32_t depth) {
    // Grey alone allows all five depths, palette indices stop at 8, and the types with several
    // channels take only 8 or 16; any other colour type is refused.
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// Reads the 13 header bytes as width, height, depth, colour type, compression, filter and
// interlace; `header` is written only after every check passes, so a refused header leaves it
// unchanged.
bool ReadHeader(const uint8_t *data, uint32_t length, PngHeader *header, std::string *error) {
    if (length != 13) return Fail(error, "its header chunk has the wrong length");
    const uint32_t width = BigEndian32(data), height = BigEndian32(data + 4);
    // Sizes above the int32 range are refused because PngHeader keeps them as int32_t.
    constexpr uint32_t kLargest = std::numeric_limits<int32_t>::max();
    if (width == 0 || height == 0 || width > kLargest || height > kLargest)
        return Fail(error, "its header gives no valid size");
    // Past 2^32 pixels the sizes below would overflow; no picture that large is painted anyway.
    if (uint64_t{width} * height > uint64_t{1} << 32) return Fail(error, "it has more pixels than this reader takes");
    // The colour type byte comes after the depth byte in the chunk, hence the swapped order of the
    // arguments.
    if (!IsDefined(data[9], data[8])) return Fail(error, "its header names a colour type and depth PNG does not have");
    // Only compression 0 and filter method 0 exist; interlace 0 means none and 1 means Adam7.
    if (data[10] != 0 || data[11] != 0 || data[12] > 1)
        return Fail(error, "its header names a compression, filter or interlace method PNG does not have");
    header->width = static_cast<int32_t>(width);
    header->height = static_cast<int32_t>(height);
    header->depth = data[8];
    header->colour = static_cast<PngColour>(data[9]);
    header->interlaced = data[12] == 1;
    return true;
}

// The bytes the pixel data inflates to: for each pass of the interlacing, a filter byte and the
// samples of each row.
uint64_t InflatedSize(const PngHeader &h) {
    const uint64_t bitsPerPixel = static_cast<uint64_t>(ChannelsOf(h.colour)) * static_cast<uint64_t>(h.depth);
    const auto passBytes = [&](uint64_t columns, uint64_t rows) {
        // Rows round up to whole bytes: 10 columns of 1-bit grey give 1 + (10 + 7) / 8 = 3 bytes a
        // row. A pass with no pixels adds no filter bytes at all.
        return columns == 0 || rows == 0 ? 0 : rows * (1 + (columns * bitsPerPixel + 7) / 8);
    };
    const uint64_t w = static_cast<uint64_t>(h.width), hh = static_cast<uint64_t>(h.height);
    if (!h.interlaced) return passBytes(w, hh);
    // Each pass's first column, first row, column step and row step, in the same order as kAdam7
    // in the pixel decoder.
    constexpr uint64_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto &p : kPasses) {
        // Ceiling division counts the columns a pass hits: width 10 with first column 4 and step 8
        // gives (10 - 4 + 7) / 8 = 1, column 4 only.
        const uint64_t columns = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
        const uint64_t rows = hh > p[1] ? (hh - p[1] + p[3] - 1) / p[3] : 0;
        total += passBytes(columns, rows);
    }
    return total;
}

}  // namespace

// Inverts on entry and exit, so passing an earlier result as `crc` continues that CRC over more
// bytes; the default 0 starts a new one.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    uint32_t c = ~crc;
    for (const uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return ~c;
}

// Only the first eight bytes are compared; what follows is left to ReadPngLayout.
bool IsPng(std::span<const uint8_t> file) {
    if (file.size() < sizeof kSignature) return false;
    for (std::size_t i = 0; i < sizeof kSignature; ++i)
        if (file[i] != kSignature[i]) return false;
    return true;
}

// The layout is reset first, so after a failure it holds whatever was filled in before the
// refusal.
bool ReadPngLayout(std::span<const uint8_t> file, PngLayout *layout, std::string *error) {
    *layout = PngLayout();
    if (!IsPng(file)) return Fail(error, "it is not a PNG file");
    // Offsets and spans are uint32_t, so larger files are refused before any offset arithmetic.
    if (file.size() > std::numeric_limits<uint32_t>::max()) return Fail(error, "the file is larger than 4 GB");
    const auto size = static_cast<uint32_t>(file.size());
    bool headerSeen = false, paletteSeen = false, dataEnded = false;
    uint32_t transparency = 0, transparencyAt = 0;  // the tRNS chunk's length and data, once the palette is known
    // `at` never passes `size`, because each `next` is bounded by the length check below, so `size
    // - at` cannot wrap.
    for (uint32_t at = sizeof kSignature;;) {
        if (size - at < 12) return Fail(error, "the file ends before its end chunk (it is truncated)");
        const uint32_t length = BigEndian32(&file[at]);
        const uint32_t type = BigEndian32(&file[at + 4]);
        // Written as `length > size - at - 12` so a huge length cannot overflow; for example at =
        // 8 and size = 100 allow a length of up to 80.
        if (length > size - at - 12) return Fail(error, "the file ends inside a chunk (it is truncated)");
        const uint8_t *data = &file[at + 8];
        // The CRC covers the type and data but not the length field, and sits right after the
        // data.
        const bool intact = Crc32(file.subspan(at + 4, length + 4)) == BigEndian32(data + length);
        const uint32_t next = at + 12 + length;
        // The name check comes before the CRC check, so a garbled name is reported as such even
        // when its CRC also fails.
        if (!IsLetters(type)) return Fail(error, "a chunk has a name that is not four letters (the file is damaged)");
        if (IsCritical(type) && !intact) return Fail(error, "a chunk's checksum does not match (the file is damaged)");
        // Any chunk before IHDR is refused, so the header fields are known in every later case.
        if (!headerSeen && type != Type("IHDR")) return Fail(error, "it does not start with a header chunk");
        // Once an IDAT has been seen, the first other chunk marks the pixel data as ended, and any
        // later IDAT then fails.
        if (layout->data.size() > 0 && type != Type("IDAT")) dataEnded = true;
        switch (type) {
            case Type("IHDR"):
                if (headerSeen) return Fail(error, "it has two header chunks");
                if (!ReadHeader(data, length, &layout->header, error)) return false;
                headerSeen = true;
                break;
            case Type("PLTE"): {
                // A duplicate palette, a partial triple, an empty or over-256-entry palette and
                // one after the pixel data are all refused alike.
                const int32_t entries = static_cast<int32_t>(length / 3);
                if (paletteSeen || length % 3 != 0 || entries == 0 || entries > 256 || !layout->data.empty())
                    return Fail(error, "its palette chunk is not valid");
                paletteSeen = true;
                if (layout->header.colour == PngColour::Gray || layout->header.colour == PngColour::GrayAlpha)
                    return Fail(error, "a grey file has a palette chunk");
                // RGB and RGBA files may carry a palette; it is checked but not stored.
                if (layout->header.colour != PngColour::Palette) break;  // a suggestion for viewers
                // For example a 2-bit palette file allows at most 1 << 2 = 4 entries.
                if (entries > 1 << layout->header.depth)
                    return Fail(error, "its palette has more entries than its depth allows");
                // Stored as RGBA with opaque alpha; the tRNS chunk may lower these alphas after
                // the loop.
                for (int32_t i = 0; i < entries; ++i)
                    layout->palette.insert(layout->palette.end(), {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255});
                break;
            }
            case Type("tRNS"):
                // Only an intact tRNS before the pixel data is remembered, and a second one
                // replaces the first; it is applied after the loop so the palette is complete by
                // then, whichever chunk came first.
                if (intact && layout->data.empty()) transparency = length, transparencyAt = at + 8;
                break;
            case Type("IDAT"):
                if (dataEnded) return Fail(error, "its pixel data is split by other chunks");
                if (layout->header.colour == PngColour::Palette && !paletteSeen)
                    return Fail(error, "a palette file has no palette chunk");
                // Only offsets are kept; the data of all IDAT chunks, in order, forms one zlib
                // stream.
                layout->data.push_back({at + 8, length});
                break;
            case Type("IEND"):
                // IEND ends the walk, so bytes after it are never read.
                if (layout->data.empty()) return Fail(error, "it has no pixel data");
                break;
            case Type("iCCP"):
            case Type("sRGB"):
            case Type("gAMA"):
            case Type("cHRM"):
            case Type("pHYs"):
                // The whole chunk, from its length field to its CRC (next - at bytes), is kept so
                // PngFileAround can copy it unchanged; damaged ones and ones after the pixel data
                // are dropped.
                if (intact && layout->data.empty()) layout->kept.push_back({at, next - at});
                break;
            default:
                // Unknown ancillary chunks, including ones whose CRC fails, are skipped.
                if (IsCritical(type)) return Fail(error, "it has a critical chunk this reader does not know");
                break;
        }
        if (type == Type("IEND")) break;
        at = next;
    }

    // The transparency chunk means what the colour type says; one that does not fit is ignored.
    const PngHeader &h = layout->header;
    // A zero-length tRNS counts as absent.
    const uint8_t *t = transparency > 0 ? &file[transparencyAt] : nullptr;
    // A palette tRNS may be shorter than the palette, and entries past it stay at 255: with 3
    // entries, a 2-byte tRNS sets the alphas of entries 0 and 1. A longer one is ignored.
    if (t != nullptr && h.colour == PngColour::Palette && transparency <= layout->palette.size() / 4) {
        for (uint32_t i = 0; i < transparency; ++i) layout->palette[4 * i + 3] = t[i];
    } else if (t != nullptr && h.colour == PngColour::Gray && transparency == 2) {
        layout->hasKey = true;
        layout->key[0] = BigEndian16(t);
    } else if (t != nullptr && h.colour == PngColour::Rgb && transparency == 6) {
        layout->hasKey = true;
        for (int c = 0; c < 3; ++c) layout->key[c] = BigEndian16(t + 2 * c);
    }
    // DecodePngPixels refuses inflated data shorter than this size.
    layout->inflatedSize = InflatedSize(h);
    return true;
}

}  // namespace morvalen::web
