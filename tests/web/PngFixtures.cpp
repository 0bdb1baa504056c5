/*
 * Builds and reads PNG files for the page's tests. Writing drives libpng through an in-memory
 * callback over rows already packed at the file's depth, and can splice hand-made chunks in before
 * the pixel data. WritePng fills those rows from its own seeded generator, so a seed always gives
 * the same file. ReadReference has libpng expand every file to RGB or RGBA and widens each sample
 * to 16 bits as the reference for comparisons. DecodeAsPage and EncodeAsPage chain the page's
 * layout, pixel and file functions around zlib.
 */
#include "PngFixtures.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace web_testing {

namespace {

// A small generator of its own, so that fixtures do not change with a library's.
struct Samples {
    uint32_t state;
    uint32_t Next() {
        // Multiplies and adds modulo 2^32 through unsigned wrap-around, then drops the 8 lowest
        // bits, which repeat after short periods in such a generator.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

struct Writer {
    std::vector<uint8_t> bytes;
    // libpng calls this for each block it writes, passing the Writer given to png_set_write_fn as
    // its io pointer; the block is appended to that Writer's bytes.
    static void Write(png_structp png, png_bytep data, png_size_t size) {
        auto *self = static_cast<Writer *>(png_get_io_ptr(png));
        self->bytes.insert(self->bytes.end(), data, data + size);
    }
    // Nothing is buffered, so flushing has nothing to do.
    static void Flush(png_structp) {}
};

// Writes rows of samples already packed at the file's depth (big-endian where 16 bits).
std::vector<uint8_t> Write(int width, int height, int colourType, int depth, bool interlaced,
                           const std::vector<std::vector<uint8_t>> &rows, const std::vector<png_color> &palette,
                           const std::vector<uint8_t> &paletteAlpha, const png_color_16 *key,
                           const std::vector<uint8_t> &extraChunks) {
    Writer writer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here. The structures are freed and an empty vector is returned,
    // so a failed write never yields a partial file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &writer, Writer::Write, Writer::Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette is passed only for colour type 3. The tRNS chunk then carries alpha per palette
    // entry, or else a key colour for grey and RGB.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!paletteAlpha.empty())
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    if (key != nullptr) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16 *>(key));
    // png_write_info puts out the signature, IHDR, PLTE and tRNS. Extra chunks appended to the
    // buffer right after it therefore land before IDAT, exactly as given and unchecked by libpng.
    png_write_info(png, info);
    if (!extraChunks.empty()) {
        // Before the pixel data: the chunks go out as they are.
        writer.bytes.insert(writer.bytes.end(), extraChunks.begin(), extraChunks.end());
    }
    std::vector<png_bytep> pointers;
    for (const auto &row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    // When the file is interlaced, png_write_image handles the Adam7 passes itself from the full
    // rows.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return writer.bytes;
}

struct Reader {
    const std::vector<uint8_t> *bytes;
    std::size_t at = 0;
    // A read that would pass the end calls png_error, which jumps to the reader's setjmp. The test
    // is written as remaining < size, so at + size cannot overflow.
    static void Read(png_structp png, png_bytep data, png_size_t size) {
        auto *self = static_cast<Reader *>(png_get_io_ptr(png));
        if (self->bytes->size() - self->at < size) png_error(png, "read past the end");
        std::memcpy(data, self->bytes->data() + self->at, size);
        self->at += size;
    }
};

void Put32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

// The length field counts only the data bytes. The CRC covers the type and the data but not the
// length, so an empty IEND comes to 12 bytes.
std::vector<uint8_t> Chunk(const char (&type)[5], const std::vector<uint8_t> &data) {
    std::vector<uint8_t> chunk;
    Put32(chunk, static_cast<uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(type[i]));
    chunk.insert(chunk.end(), data.begin(), data.end());
    Put32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    return chunk;
}

std::vector<uint8_t> WritePng(const PngKind &kind, uint32_t seed, const std::vector<uint8_t> &extraChunks) {
    // Colour types 2, 4 and 6 have 3, 2 and 4 samples per pixel. Grey (0) and palette (3) have
    // one.
    const int channels = kind.colourType == 2 ? 3 : kind.colourType == 4 ? 2 : kind.colourType == 6 ? 4 : 1;
    const int bits = channels * kind.depth;
    // Rounds bits up to whole bytes: a 9-pixel gray4 row is 36 bits, so 5 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(kind.width) * bits + 7) / 8;
    Samples samples{seed};
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;
    if (kind.colourType == 3) {
        // Fills the whole palette of 2^depth entries, taking the three colour bytes from one draw.
        for (int i = 0; i < (1 << kind.depth); ++i) {
            const uint32_t c = samples.Next();
            palette.push_back(
                {static_cast<png_byte>(c), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c >> 16)});
        }
        // Gives alpha to half the palette entries, at least one, so the remaining entries stay
        // opaque.
        if (kind.transparency)
            for (int i = 0; i < std::max(1, static_cast<int>(palette.size()) / 2); ++i)
                paletteAlpha.push_back(static_cast<uint8_t>(samples.Next()));
    }
    std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(kind.height), std::vector<uint8_t>(rowBytes));
    // Random bytes fill each row, padding included. For 9 pixels of 4 bits, 36 % 8 = 4, and 0xFF00
    // >> 4 leaves the last byte masked with 0xF0.
    for (auto &row : rows)
        for (auto &byte : row) byte = static_cast<uint8_t>(samples.Next());
    // Low-bit rows end in padding bits, which stay zero.
    if (bits < 8 && kind.width * bits % 8 != 0)
        for (auto &row : rows) row.back() &= static_cast<uint8_t>(0xFF00 >> (kind.width * bits % 8));
    png_color_16 key{};
    // A tRNS key colour is only defined for grey and RGB files.
    const bool keyed = kind.transparency && (kind.colourType == 0 || kind.colourType == 2);
    if (keyed) {
        // The first pixel's samples, so that the key is met at least once.
        const auto sample = [&](int index) -> png_uint_16 {
            if (kind.depth == 16) return static_cast<png_uint_16>(rows[0][2 * index] << 8 | rows[0][2 * index + 1]);
            if (kind.depth == 8) return rows[0][index];
            // Below 8 bits only grey reaches this branch, and the first pixel sits in the top bits
            // of the row's first byte.
            return static_cast<png_uint_16>(rows[0][0] >> (8 - kind.depth));
        };
        if (kind.colourType == 0)
            key.gray = sample(0);
        else
            key.red = sample(0), key.green = sample(1), key.blue = sample(2);
    }
    return Write(kind.width, kind.height, kind.colourType, kind.depth, kind.interlaced, rows, palette, paletteAlpha,
                 keyed ? &key : nullptr, extraChunks);
}

// The input always has 4 samples per pixel. Without alpha the fourth is skipped, and each sample
// is written as two big-endian bytes.
std::vector<uint8_t> WritePng16(int width, int height, const std::vector<uint16_t> &rgba, bool alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c];
                rows[y].push_back(static_cast<uint8_t>(v >> 8));
                rows[y].push_back(static_cast<uint8_t>(v));
            }
    return Write(width, height, alpha ? 6 : 2, 16, false, rows, {}, {}, nullptr, {});
}

// rgb is packed width x 3 bytes per row with no padding; each row is sliced out of it in turn.
std::vector<uint8_t> WritePngRgb8(int width, int height, const std::vector<uint8_t> &rgb,
                                  const std::vector<uint8_t> &extraChunks) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < height; ++y)
        rows.emplace_back(rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                          rgb.begin() + static_cast<std::ptrdiff_t>(y + 1) * width * 3);
    return Write(width, height, 2, 8, false, rows, {}, {}, nullptr, extraChunks);
}

Reference ReadReference(const std::vector<uint8_t> &file) {
    Reader reader{&file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reference result;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, Reader::Read);
    // EXPAND turns palettes into RGB, widens low-bit grey to 8 bits and turns tRNS into an alpha
    // channel. GRAY_TO_RGB makes grey three channels. Together they leave 3 or 4 channels of 8 or
    // 16 bits.
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB, nullptr);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    const int channels = png_get_channels(png, info), depth = png_get_bit_depth(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // With no alpha channel each pixel is reported as opaque, 0xFFFF.
                if (c == 3 && channels == 3) {
                    result.rgba.push_back(0xFFFF);
                    continue;
                }
                const png_bytep at = rows[y] + (x * channels + c) * (depth / 8);
                // Multiplying 8-bit samples by 257 maps 0xFF onto 0xFFFF, so both depths share one
                // 16-bit scale.
                result.rgba.push_back(depth == 16 ? static_cast<uint16_t>(at[0] << 8 | at[1])
                                                  : static_cast<uint16_t>(at[0] * 257));
            }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// ReadPngLayout finds the IDAT spans, which are joined and inflated into a buffer of
// layout.inflatedSize. Only the filled part goes to DecodePngPixels, so a short stream is left for
// it to judge.
bool DecodeAsPage(const std::vector<uint8_t> &file, morvalen::web::DecodedPicture *picture, std::string *error) {
    morvalen::web::PngLayout layout;
    if (!morvalen::web::ReadPngLayout(file, &layout, error)) return false;
    std::vector<uint8_t> stream;
    for (const auto &span : layout.data)
        stream.insert(stream.end(), &file[span.offset], &file[span.offset] + span.size);
    std::vector<uint8_t> inflated(layout.inflatedSize);
    z_stream z{};
    inflateInit(&z);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = inflated.data();
    z.avail_out = static_cast<uInt>(inflated.size());
    const int status = inflate(&z, Z_FINISH);
    const std::size_t filled = inflated.size() - z.avail_out;
    inflateEnd(&z);
    // Z_BUF_ERROR and Z_OK, from a stream that ended early or did not fit, are let through. Only
    // other errors, such as damaged deflate data, stop here.
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) {
        *error = "inflating failed";
        return false;
    }
    return morvalen::web::DecodePngPixels(layout, std::span<uint8_t>(inflated).first(filled), picture, error);
}

// OutputFor chooses the written format, FilteredRows produces filter-prefixed rows in it, and
// PngFileAround wraps the deflated rows with the kept chunks into a whole file.
std::vector<uint8_t> EncodeAsPage(const morvalen::web::DecodedPicture &picture, const std::vector<uint8_t> &kept) {
    const auto output = morvalen::web::OutputFor(picture);
    std::vector<uint8_t> rows = morvalen::web::FilteredRows(picture, output);
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> stream(size);
    compress(stream.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
    stream.resize(size);
    return morvalen::web::PngFileAround(picture.width, picture.height, output, kept, stream);
}

std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // True only when the stream is still good after the write.
    return static_cast<bool>(out);
}

}  // namespace web_testing
