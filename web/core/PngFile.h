// PNG files as the page reads and writes them. The page decodes and encodes PNG itself: a
// browser's decoder may apply a file's gamma or colour profile and premultiplies alpha, and a
// canvas may do the same when it encodes, so the effect would get, and a visitor would download,
// other values than morvalen-host reads and writes. Inflating and deflating are not here: the page
// hands them to the browser (DecompressionStream and CompressionStream, zlib format), the tests to
// zlib.
//
// What holds for everything in this header:
// - A decoded picture is 8-bit RGBA, rows top-down without padding, holding what morvalen-host's
//   reader gives the effect: the file's colour values (gamma, chromaticities and colour profiles
//   are not applied: they go into the result as they were), 16-bit samples rounded to 8 bits as
//   HostSample16 says, grey repeated into red, green and blue, grey below 8 bits scaled to 0..255,
//   palette entries looked up, and a tRNS key or palette alpha as alpha (a grey pixel of 8 bits or
//   fewer that is the key becomes transparent black). An eXIf chunk's orientation is not applied:
//   the host's reader leaves it unapplied in PNG files too.
// - A 16-bit file with alpha also gives its alpha at 16 bits, which its result keeps.
// - A function that can fail returns false and writes why into `error`, in words for a person
//   and without the file's name.
#ifndef MORVALEN_WEB_PNG_FILE_H
#define MORVALEN_WEB_PNG_FILE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvalen::web {

// The colour types of a PNG header.
enum class PngColour : uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

struct PngHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;  // bits a sample: 1, 2, 4, 8 or 16
    PngColour colour = PngColour::Rgb;
    bool interlaced = false;  // Adam7
};

// A run of bytes in the file.
struct FileSpan {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// What ReadPngLayout finds before the pixels are inflated.
struct PngLayout {
    PngHeader header;
    std::vector<uint8_t> palette;  // red, green, blue, alpha for each entry (alpha from tRNS, else 255)
    bool hasKey = false;           // a tRNS key colour of a grey or colour file
    uint16_t key[3] = {};          // its samples, at the file's depth (grey in key[0])
    std::vector<FileSpan> data;    // the IDAT chunks' data, in order: one zlib stream
    std::vector<FileSpan> kept;    // whole intact chunks that describe colour and size (iCCP, sRGB, gAMA, cHRM, pHYs)
    uint64_t inflatedSize = 0;     // the bytes the pixel data inflates to
};

// Whether the bytes start with the PNG signature.
bool IsPng(std::span<const uint8_t> file);

// Walks the chunks of a whole file: the header, palette and transparency, where the pixel data
// is, and the chunks a result keeps. Refuses what morvalen-host refuses: a damaged critical chunk,
// an unknown critical chunk, a header PNG does not define, a palette file without its palette,
// pixel data split by other chunks, no pixel data, and a file that ends before its end chunk.
// An ancillary chunk whose checksum fails is ignored.
bool ReadPngLayout(std::span<const uint8_t> file, PngLayout *layout, std::string *error);

// A decoded picture: `rgba` holds 4 * width * height bytes.
struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    std::vector<uint16_t> alpha16;  // a 16-bit file with alpha: its alpha, width * height; else empty
    bool translucent = false;       // some pixel is not fully opaque
};

// Unfilters the inflated pixel data (`inflated`, which it overwrites; at least
// layout.inflatedSize bytes, more are ignored) and converts it. False for a row with an unknown
// filter, a palette index past the palette, or a picture memory cannot hold.
bool DecodePngPixels(const PngLayout &layout, std::span<uint8_t> inflated, DecodedPicture *picture, std::string *error);

// The 8-bit value morvalen-host's reader makes of a 16-bit sample: value / 257, rounded.
constexpr uint8_t HostSample16(uint16_t value) { return static_cast<uint8_t>((value * 255u + 32895u) >> 16); }

// ---- Writing ----

// What a result is written as: colour alone when the picture is opaque, else with the alpha it
// came with, at 16 bits where the file had them.
enum class PngOutput { Rgb8, Rgba8, Rgba16 };

PngOutput OutputFor(const DecodedPicture &picture);

// The rows of `picture` as PNG pixel data before deflating: each row a filter byte and the
// filtered samples, the filter chosen row by row.
std::vector<uint8_t> FilteredRows(const DecodedPicture &picture, PngOutput output);

// The file around a zlib stream of FilteredRows: signature, header, the `kept` chunks (whole
// chunks as ReadPngLayout lists them, joined), the pixel data and the end chunk.
std::vector<uint8_t> PngFileAround(int32_t width, int32_t height, PngOutput output, std::span<const uint8_t> kept,
                                   std::span<const uint8_t> zlibStream);

// The CRC-32 of PNG chunks (and zlib's crc32).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace morvalen::web

#endif
