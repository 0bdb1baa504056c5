// PNG files whose pixel data is one run of chunks right before the end: inflated by one thread
// while the calling thread unfilters the rows already inflated, in one block of memory that
// becomes the picture's. Every other file the decoder takes goes through libspng a row at a time.
// libspng reads the header and the chunks before the pixels in both cases.
//
// The block holds the inflated rows at its end and the picture's rows at its start: picture row
// y ends no later than inflated row y starts, so unfiltering a row only ever overwrites rows
// already unfiltered, and the inflating thread writes only past the rows handed over.
#include "PngDecoding.h"

#ifdef MORVALEN_HAVE_SPNG
#include <spng.h>

#include <QColorSpace>
#include <QPoint>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <zlib.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host {

#ifndef MORVALEN_HAVE_SPNG

bool HasDirectPngDecoding() { return false; }
QImage DecodePngDirectly(const QByteArray & /*bytes*/, double /*maxPixels*/) { return {}; }

#else

namespace {

uint32_t BigEndian(const uchar *at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t{static_cast<uchar>(name[0])} << 24 | uint32_t{static_cast<uchar>(name[1])} << 16 |
           uint32_t{static_cast<uchar>(name[2])} << 8 | uint32_t{static_cast<uchar>(name[3])};
}

// Whether the file is an 8-bit, opaque, not interlaced red-green-blue PNG whose chunks all mean to
// Qt's reader only what this decoder also gives the picture. Gamma and chromaticities (which Qt
// turns into a colour space of its own making), transparency and EXIF go to Qt's reader, and so
// do texts after the pixel data, a second colour profile, resolution or offset, and any of these
// chunks whose checksum fails: the two readers may keep different ones of them.
bool IsPlainTrueColor(const QByteArray &bytes) {
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const auto size = static_cast<uint64_t>(bytes.size());
    constexpr uint64_t kHeaderEnd = 8 + 8 + 13 + 4;
    if (size < kHeaderEnd || BigEndian(data + 8) != 13 || BigEndian(data + 12) != ChunkType("IHDR")) return false;
    const uchar *header = data + 16;
    if (header[8] != 8 || header[9] != 2 || header[12] != 0) return false;  // depth, colour type, interlacing
    bool pixelsSeen = false;
    unsigned seen = 0;  // a bit for each chunk that may come once
    for (uint64_t at = 8; at + 12 <= size;) {
        const uint64_t length = BigEndian(data + at);
        const uint32_t type = BigEndian(data + at + 4);
        if (length > size - at - 12) return false;
        const auto intact = [&] {
            const auto crc = crc32(0, data + at + 4, static_cast<uInt>(length + 4));
            return crc == BigEndian(data + at + 8 + length);
        };
        // Qt's reader refuses a type that is not four letters, or a critical chunk it does not know.
        for (int shift = 0; shift < 32; shift += 8) {
            const auto letter = static_cast<char>(type >> shift);
            if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
        }
        const bool critical = (type & 0x20000000u) == 0;
        if (critical && type != ChunkType("IHDR") && type != ChunkType("PLTE") && type != ChunkType("IDAT") &&
            type != ChunkType("IEND"))
            return false;
        switch (type) {
            case ChunkType("gAMA"):
            case ChunkType("cHRM"):
            case ChunkType("tRNS"):
            case ChunkType("eXIf"): return false;
            case ChunkType("tEXt"):
            case ChunkType("zTXt"):
            case ChunkType("iTXt"):
                if (pixelsSeen || !intact()) return false;
                break;
            case ChunkType("iCCP"):
            case ChunkType("sRGB"):
            case ChunkType("pHYs"):
            case ChunkType("oFFs"): {
                const unsigned bit = type == ChunkType("iCCP")   ? 1u
                                     : type == ChunkType("sRGB") ? 2u
                                     : type == ChunkType("pHYs") ? 4u
                                                                 : 8u;
                if ((seen & bit) != 0 || !intact()) return false;
                seen |= bit;
                break;
            }
            case ChunkType("IDAT"): pixelsSeen = true; break;
            case ChunkType("IEND"): return pixelsSeen;
            default: break;
        }
        at += 12 + length;
    }
    return false;
}

// A chunk of pixel data: where its data is, and its checksum.
struct Span {
    const uchar *data;
    uint32_t size;
    uint32_t crc;
};

// The pixel data's chunks (none empty), when they are one run followed by an intact, empty end
// chunk; nothing otherwise. IsPlainTrueColor has checked the chunks' lengths and types.
std::optional<std::vector<Span>> FindPixelData(const QByteArray &bytes) {
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const auto size = static_cast<uint64_t>(bytes.size());
    std::vector<Span> spans;
    for (uint64_t at = 8; at + 12 <= size;) {
        const uint32_t length = BigEndian(data + at);
        const uint32_t type = BigEndian(data + at + 4);
        if (length > uint32_t{INT32_MAX}) return std::nullopt;
        const uint32_t crc = BigEndian(data + at + 8 + length);
        if (type == ChunkType("IDAT")) {
            if (length == 0) return std::nullopt;
            spans.push_back({data + at + 8, length, crc});
        } else if (type == ChunkType("IEND")) {
            if (length != 0 || crc32(0, data + at + 4, 4) != crc || spans.empty()) return std::nullopt;
            return spans;
        } else if (!spans.empty()) {
            return std::nullopt;
        }
        at += 12 + uint64_t{length};
    }
    return std::nullopt;
}

// One row unfiltered: `in` is the filter type and the row's red-green-blue bytes, `above` the
// picture row above (null for the first row), `out` the picture row, blue, green and red. Each
// filter works on a sample and the same sample of the pixel to the left and above, so the
// channels may change places on the way. False for an unknown filter type.
bool UnfilterRow(const uchar *in, const uchar *above, uchar *out, size_t width) {
    const int filter = *in++;
    const size_t bytes = width * 3;
    const auto paeth = [](int left, int up, int corner) {
        const int p = left + up - corner;
        const int toLeft = std::abs(p - left), toUp = std::abs(p - up), toCorner = std::abs(p - corner);
        return toLeft <= toUp && toLeft <= toCorner ? left : toUp <= toCorner ? up : corner;
    };
    // The pixel to the left, in the picture's order (and the one above it, for Paeth).
    uint8_t a0 = 0, a1 = 0, a2 = 0;
    if (filter > 4) return false;
    // The first row's Up, Average and Paeth see zeros above: kFirstRow + 2, + 3, + 4.
    constexpr int kFirstRow = 8;
    switch (above == nullptr && filter >= 2 ? kFirstRow + filter : filter) {
        case 0:
        case kFirstRow + 2:  // Up with nothing above is None
            for (size_t x = 0; x < bytes; x += 3) {
                out[x] = in[x + 2];
                out[x + 1] = in[x + 1];
                out[x + 2] = in[x];
            }
            return true;
        case 1:
        case kFirstRow + 4:  // Paeth with nothing above is Sub
            for (size_t x = 0; x < bytes; x += 3) {
                out[x] = a0 = static_cast<uint8_t>(in[x + 2] + a0);
                out[x + 1] = a1 = static_cast<uint8_t>(in[x + 1] + a1);
                out[x + 2] = a2 = static_cast<uint8_t>(in[x] + a2);
            }
            return true;
        case 2:
            for (size_t x = 0; x < bytes; x += 3) {
                out[x] = static_cast<uint8_t>(in[x + 2] + above[x]);
                out[x + 1] = static_cast<uint8_t>(in[x + 1] + above[x + 1]);
                out[x + 2] = static_cast<uint8_t>(in[x] + above[x + 2]);
            }
            return true;
        case 3:
            for (size_t x = 0; x < bytes; x += 3) {
                out[x] = a0 = static_cast<uint8_t>(in[x + 2] + ((a0 + above[x]) >> 1));
                out[x + 1] = a1 = static_cast<uint8_t>(in[x + 1] + ((a1 + above[x + 1]) >> 1));
                out[x + 2] = a2 = static_cast<uint8_t>(in[x] + ((a2 + above[x + 2]) >> 1));
            }
            return true;
        case 4: {
            int c0 = 0, c1 = 0, c2 = 0;
            for (size_t x = 0; x < bytes; x += 3) {
                const int b0 = above[x], b1 = above[x + 1], b2 = above[x + 2];
                out[x] = a0 = static_cast<uint8_t>(in[x + 2] + paeth(a0, b0, c0));
                out[x + 1] = a1 = static_cast<uint8_t>(in[x + 1] + paeth(a1, b1, c1));
                out[x + 2] = a2 = static_cast<uint8_t>(in[x] + paeth(a2, b2, c2));
                c0 = b0;
                c1 = b1;
                c2 = b2;
            }
            return true;
        }
        case kFirstRow + 3:  // Average with nothing above
            for (size_t x = 0; x < bytes; x += 3) {
                out[x] = a0 = static_cast<uint8_t>(in[x + 2] + (a0 >> 1));
                out[x + 1] = a1 = static_cast<uint8_t>(in[x + 1] + (a1 >> 1));
                out[x + 2] = a2 = static_cast<uint8_t>(in[x] + (a2 >> 1));
            }
            return true;
        default: return false;
    }
}

// How far the inflating thread has got: bytes of inflated rows ready, or kInflateFailed.
constexpr size_t kInflateFailed = SIZE_MAX;
// Output bytes inflated between two reports.
constexpr size_t kInflateStep = size_t{256} << 10;

// Inflates the chunks' data into `out`, exactly `size` bytes: the stream must end there and with
// the last chunk. Reports its progress in `ready` after each step; gives up once `stop` is set.
bool InflateSpans(const std::vector<Span> &spans, uchar *out, size_t size, std::atomic<size_t> &ready,
                  const std::atomic<bool> &stop) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    const std::unique_ptr<z_stream, int (*)(z_stream *)> end(&stream, inflateEnd);
    stream.next_out = out;
    for (size_t i = 0; i < spans.size(); ++i) {
        stream.next_in = const_cast<uchar *>(spans[i].data);
        stream.avail_in = spans[i].size;
        int status = Z_OK;
        while (status == Z_OK && !stop.load(std::memory_order_relaxed)) {
            stream.avail_out = static_cast<uInt>(std::min<size_t>(size - stream.total_out, kInflateStep));
            status = inflate(&stream, Z_NO_FLUSH);
            ready.store(stream.total_out, std::memory_order_release);
            ready.notify_all();
        }
        if (status == Z_STREAM_END) return i + 1 == spans.size() && stream.avail_in == 0 && stream.total_out == size;
        // Z_BUF_ERROR wants more input; with input left, the rows are all there and the data is not.
        if (status != Z_BUF_ERROR || stream.avail_in != 0) return false;
    }
    return false;
}

bool AllIntact(const std::vector<Span> &spans) {
    const uLong typeCrc = crc32(0, reinterpret_cast<const Bytef *>("IDAT"), 4);
    return std::all_of(spans.begin(), spans.end(),
                       [&](const Span &span) { return crc32(typeCrc, span.data, span.size) == span.crc; });
}

// Has the system map the block's pages before the inflating thread first writes to them, so that
// it meets fewer page faults; the unfiltering thread waits for it most of the time anyway. Leaves
// the memory's contents alone.
void MapAhead(uchar *block, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > first) ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

// Frees a picture's block of memory.
void FreeBlock(void *block) { std::free(block); }

// The picture, decoded by two threads as described at the top; a null one when the file's pixel
// data is not laid out that way, anything in it is amiss or the threads cannot run.
QImage DecodeAlongside(const QByteArray &bytes, const spng_ihdr &header) {
    const std::optional<std::vector<Span>> spans = FindPixelData(bytes);
    if (!spans || header.width > (INT_MAX - 3) / 3) return {};
    const size_t width = header.width, height = header.height;
    const size_t rowBytes = width * 3, filteredRowBytes = rowBytes + 1, stride = (rowBytes + 3) & ~size_t{3};
    const size_t filteredBytes = height * filteredRowBytes;
    const size_t blockBytes =
        filteredBytes + rowBytes + (height - 1) * (stride > filteredRowBytes ? stride - filteredRowBytes : 0);
    std::unique_ptr<uchar, decltype(&FreeBlock)> block(static_cast<uchar *>(std::malloc(blockBytes)), FreeBlock);
    if (!block) return {};
    uchar *const pixels = block.get();
    uchar *const filtered = pixels + blockBytes - filteredBytes;

    std::atomic<size_t> ready{0};
    std::atomic<bool> stop{false};
    bool inflated = false, unfiltered = true;
    try {
        const std::jthread inflating([&] {
            inflated = InflateSpans(*spans, filtered, filteredBytes, ready, stop);
            if (!inflated) {
                ready.store(kInflateFailed, std::memory_order_release);
                ready.notify_all();
            }
        });
        // Work for this thread while the other inflates the first rows.
        MapAhead(pixels, blockBytes);
        unfiltered = AllIntact(*spans);
        for (size_t y = 0; y < height && unfiltered; ++y) {
            const size_t needed = (y + 1) * filteredRowBytes;
            size_t have = ready.load(std::memory_order_acquire);
            while (have < needed) {
                ready.wait(have, std::memory_order_acquire);
                have = ready.load(std::memory_order_acquire);
            }
            uchar *const row = pixels + y * stride;
            unfiltered = have != kInflateFailed &&
                         UnfilterRow(filtered + y * filteredRowBytes, y == 0 ? nullptr : row - stride, row, width);
            std::memset(row + rowBytes, 0, stride - rowBytes);
        }
        if (!unfiltered) stop = true;
    } catch (const std::exception &) {
        return {};
    }
    if (!inflated || !unfiltered) return {};
    QImage picture(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(stride),
                   QImage::Format_BGR888, FreeBlock, pixels);
    if (picture.isNull()) return {};
    block.release();
    return picture;
}

// Whether the pixel data's zlib stream, read through every chunk of pixel data in turn, ends with
// its checksum intact. libspng stops reading once it has the rows, and would take a stream cut
// short or a wrong checksum; what follows the stream's end is ignored, as libpng ignores it.
bool StreamEnds(const QByteArray &bytes) {
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const auto size = static_cast<uint64_t>(bytes.size());
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    const std::unique_ptr<z_stream, int (*)(z_stream *)> end(&stream, inflateEnd);
    std::vector<uchar> scratch(size_t{64} << 10);
    for (uint64_t at = 8; at + 12 <= size;) {
        const uint64_t length = BigEndian(data + at);
        if (length > size - at - 12) return false;
        if (BigEndian(data + at + 4) == ChunkType("IDAT")) {
            stream.next_in = const_cast<uchar *>(data + at + 8);
            stream.avail_in = static_cast<uInt>(length);
            while (stream.avail_in > 0) {
                stream.next_out = scratch.data();
                stream.avail_out = static_cast<uInt>(scratch.size());
                const int status = inflate(&stream, Z_NO_FLUSH);
                if (status == Z_STREAM_END) return true;
                if (status != Z_OK && status != Z_BUF_ERROR) return false;
                if (status == Z_BUF_ERROR && stream.avail_out != 0) break;
            }
        }
        at += 12 + length;
    }
    return false;
}

struct FreeContext {
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, FreeContext>;

// The colour space, resolution, offset and texts, as Qt's reader sets them.
bool ApplyMetadata(spng_ctx *context, QImage *picture) {
    spng_iccp profile{};
    if (spng_get_iccp(context, &profile) == 0) {
        const QColorSpace space =
            QColorSpace::fromIccProfile(QByteArray(profile.profile, static_cast<qsizetype>(profile.profile_len)));
        // Qt's reader names a profile without a description after its chunk, which only it can do.
        if (space.isValid() && space.description().isEmpty()) return false;
        if (space.isValid()) picture->setColorSpace(space);
    }
    uint8_t intent = 0;
    if (!picture->colorSpace().isValid() && spng_get_srgb(context, &intent) == 0)
        picture->setColorSpace(QColorSpace::SRgb);

    spng_phys resolution{};
    if (spng_get_phys(context, &resolution) == 0 && resolution.unit_specifier == 1) {
        // Each direction on its own: Qt's reader keeps its default for one of 0.
        if (resolution.ppu_x > 0 && resolution.ppu_x <= INT_MAX)
            picture->setDotsPerMeterX(static_cast<int>(resolution.ppu_x));
        if (resolution.ppu_y > 0 && resolution.ppu_y <= INT_MAX)
            picture->setDotsPerMeterY(static_cast<int>(resolution.ppu_y));
    }
    spng_offs offset{};
    if (spng_get_offs(context, &offset) == 0 && offset.unit_specifier == 0)
        picture->setOffset(QPoint(offset.x, offset.y));

    uint32_t count = 0;
    if (spng_get_text(context, nullptr, &count) == 0 && count > 0) {
        std::vector<spng_text> texts(count);
        if (spng_get_text(context, texts.data(), &count) != 0) return false;
        for (const spng_text &text : texts) {
            const auto length = static_cast<qsizetype>(text.length);
            picture->setText(QString::fromLatin1(text.keyword), text.type == SPNG_ITXT
                                                                    ? QString::fromUtf8(text.text, length)
                                                                    : QString::fromLatin1(text.text, length));
        }
    }
    return true;
}

// The picture decoded by libspng a row at a time; a null one when anything in it is amiss.
QImage DecodeByRows(spng_ctx *context, const spng_ihdr &header) {
    QImage picture(static_cast<int>(header.width), static_cast<int>(header.height), QImage::Format_BGR888);
    if (picture.isNull()) return {};
    if (spng_decode_image(context, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) != 0) return {};

    uchar *const pixels = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const size_t rowBytes = static_cast<size_t>(header.width) * 3;
    int status = 0;
    spng_row_info row{};
    do {
        status = spng_get_row_info(context, &row);
        if (status != 0) break;
        uchar *out = pixels + static_cast<qsizetype>(row.row_num) * stride;
        status = spng_decode_row(context, out, rowBytes);
        if (status != 0 && status != SPNG_EOI) break;
        for (uchar *pixel = out, *end = out + rowBytes; pixel != end; pixel += 3) std::swap(pixel[0], pixel[2]);
    } while (status == 0);
    // The rows can end before the pixel data does: what is left of it, and its checksum, is read too.
    if (status != SPNG_EOI || spng_decode_chunks(context) != 0) return {};
    return picture;
}

}  // namespace

bool HasDirectPngDecoding() { return true; }

QImage DecodePngDirectly(const QByteArray &bytes, double maxPixels) {
    if (!IsPlainTrueColor(bytes)) return {};
    const Context context(spng_ctx_new(0));
    if (!context) return {};
    // As strict as Qt's reader: a damaged critical chunk is an error, an ancillary one is dropped.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_png_buffer(context.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
    spng_ihdr header{};
    if (spng_get_ihdr(context.get(), &header) != 0 || header.width > INT_MAX || header.height > INT_MAX) return {};
    if (static_cast<double>(header.width) * header.height > maxPixels) return {};
    // libspng reads the header alone at first, and the header's checksum with the next chunk: every
    // chunk before the pixel data is read now, and any of them that is amiss is found here.
    spng_plte palette{};
    if (const int status = spng_get_plte(context.get(), &palette); status != 0 && status != SPNG_ECHUNKAVAIL) return {};
    QImage picture = DecodeAlongside(bytes, header);
    if (picture.isNull()) {
        picture = DecodeByRows(context.get(), header);
        if (!picture.isNull() && !StreamEnds(bytes)) return {};
    }
    if (picture.isNull() || !ApplyMetadata(context.get(), &picture)) return {};
    return picture;
}

#endif

}  // namespace host
