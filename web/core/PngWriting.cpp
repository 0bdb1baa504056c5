// Writing a result as PNG: rows filtered with the filter that leaves the smallest sum of
// magnitudes (the usual heuristic), and the chunks around the deflated rows.
#include "PngFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace morvalen::web {

namespace {

// Also serves as the filter step, since every output pixel is a whole number of bytes.
int32_t BytesPerPixel(PngOutput output) {
    switch (output) {
        case PngOutput::Rgb8: return 3;
        case PngOutput::Rgba8: return 4;
        case PngOutput::Rgba16: return 8;
    }
    return 0;
}

// The same predictor and tie order as the decoder's, which is needed to undo the filter exactly.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Row `y` of the picture as the file's samples.
void Samples(const DecodedPicture &picture, PngOutput output, int32_t y, uint8_t *out) {
    // `first` indexes the row's first pixel in both rgba and alpha16.
    const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
    const uint8_t *rgba = &picture.rgba[first * 4];
    switch (output) {
        case PngOutput::Rgb8:
            // Rgb8 drops alpha; OutputFor chooses it only for pictures with no translucent pixel.
            for (int32_t x = 0; x < picture.width; ++x, rgba += 4, out += 3) std::memcpy(out, rgba, 3);
            break;
        case PngOutput::Rgba8: std::memcpy(out, rgba, static_cast<std::size_t>(picture.width) * 4); break;
        case PngOutput::Rgba16:
            for (int32_t x = 0; x < picture.width; ++x, rgba += 4, out += 8) {
                // Repeating the byte widens it to 16 bits: 200 becomes 0xC8C8, which HostSample16
                // turns back into 200.
                for (int c = 0; c < 3; ++c) out[2 * c] = out[2 * c + 1] = rgba[c];  // v * 257
                // OutputFor chooses Rgba16 only when alpha16 is filled.
                const uint16_t alpha = picture.alpha16[first + static_cast<std::size_t>(x)];
                out[6] = static_cast<uint8_t>(alpha >> 8);
                out[7] = static_cast<uint8_t>(alpha);
            }
            break;
    }
}

// Filters `row` (with `above`, the unfiltered row before it, or zeros) by `filter` into `out`.
void Filter(int filter, const uint8_t *row, const uint8_t *above, std::size_t length, std::size_t step, uint8_t *out) {
    for (std::size_t i = 0; i < length; ++i) {
        // Reads the unfiltered row, so left and corner are raw samples, as the decoder's in-place
        // order expects; bytes before the first pixel count as zero.
        const int left = i >= step ? row[i - step] : 0, up = above[i], corner = i >= step ? above[i - step] : 0;
        int predicted = 0;
        switch (filter) {
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) >> 1; break;
            case 4: predicted = Paeth(left, up, corner); break;
            // Filter 0 predicts zero and so copies the row.
            default: break;
        }
        out[i] = static_cast<uint8_t>(row[i] - predicted);
    }
}

uint64_t Magnitude(const uint8_t *bytes, std::size_t length) {
    uint64_t sum = 0;
    // Each byte counts as a signed difference: 1 and 255 both count 1, and 128 counts 128.
    for (std::size_t i = 0; i < length; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

void Put32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length field counts only the data, while the CRC covers the type and data, from `start` on.
void PutChunk(std::vector<uint8_t> &out, const char (&type)[5], std::span<const uint8_t> data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(std::span<const uint8_t>(out).subspan(start)));
}

}  // namespace

PngOutput OutputFor(const DecodedPicture &picture) {
    // A picture with no translucent pixel is written without alpha, even if the file it came from
    // had alpha.
    if (!picture.translucent) return PngOutput::Rgb8;
    return picture.alpha16.empty() ? PngOutput::Rgba8 : PngOutput::Rgba16;
}

std::vector<uint8_t> FilteredRows(const DecodedPicture &picture, PngOutput output) {
    const std::size_t step = static_cast<std::size_t>(BytesPerPixel(output));
    const std::size_t length = static_cast<std::size_t>(picture.width) * step;
    // Each output row is one filter byte plus `length` bytes; `above` starts as zeros, so the
    // first row is filtered against zeros.
    std::vector<uint8_t> rows((length + 1) * static_cast<std::size_t>(picture.height));
    std::vector<uint8_t> above(length, 0), row(length), trial(length);
    for (int32_t y = 0; y < picture.height; ++y) {
        Samples(picture, output, y, row.data());
        uint8_t *out = &rows[static_cast<std::size_t>(y) * (length + 1)];
        uint64_t best = UINT64_MAX;
        for (int filter = 0; filter <= 4; ++filter) {
            Filter(filter, row.data(), above.data(), length, step, trial.data());
            const uint64_t magnitude = Magnitude(trial.data(), length);
            // Only a strictly smaller sum wins, so ties keep the lower filter number; filter 0 is
            // always taken first because `best` starts at the maximum.
            if (magnitude >= best) continue;
            best = magnitude;
            out[0] = static_cast<uint8_t>(filter);
            std::memcpy(out + 1, trial.data(), length);
        }
        // The unfiltered row becomes `above`, and the old `above` buffer is overwritten by the
        // next Samples call.
        above.swap(row);
    }
    return rows;
}

std::vector<uint8_t> PngFileAround(int32_t width, int32_t height, PngOutput output, std::span<const uint8_t> kept,
                                   std::span<const uint8_t> zlibStream) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Room for the stream, the kept chunks and 1024 bytes for the signature and fixed chunks; the
    // vector still grows if this is not enough.
    file.reserve(zlibStream.size() + kept.size() + 1024);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    const bool alpha = output != PngOutput::Rgb8;
    // Depth, then colour type (6 with alpha, 2 without), then compression, filter and interlace,
    // all 0, so written files are never interlaced.
    header.insert(header.end(), {static_cast<uint8_t>(output == PngOutput::Rgba16 ? 16 : 8),
                                 static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    PutChunk(file, "IHDR", header);
    // The kept chunks go between the header and the pixel data, where ReadPngLayout took them
    // from.
    file.insert(file.end(), kept.begin(), kept.end());
    constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    // Splits the stream into IDAT chunks of at most 1 MiB; an empty stream writes no IDAT chunk.
    for (std::size_t at = 0; at < zlibStream.size(); at += kChunkBytes)
        PutChunk(file, "IDAT", zlibStream.subspan(at, std::min(kChunkBytes, zlibStream.size() - at)));
    PutChunk(file, "IEND", {});
    return file;
}

}  // namespace morvalen::web
