// PNG files decoded by libspng, a row at a time straight into the picture's rows.
#include "PngDecoding.h"

#ifdef MORVALEN_HAVE_SPNG
#include <spng.h>

#include <QColorSpace>
#include <QPoint>

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
#include <zlib.h>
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
    QImage picture(static_cast<int>(header.width), static_cast<int>(header.height), QImage::Format_BGR888);
    if (picture.isNull()) return {};
    if (spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) != 0) return {};

    uchar *const pixels = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const size_t rowBytes = static_cast<size_t>(header.width) * 3;
    int status = 0;
    spng_row_info row{};
    do {
        status = spng_get_row_info(context.get(), &row);
        if (status != 0) break;
        uchar *out = pixels + static_cast<qsizetype>(row.row_num) * stride;
        status = spng_decode_row(context.get(), out, rowBytes);
        if (status != 0 && status != SPNG_EOI) break;
        for (uchar *pixel = out, *end = out + rowBytes; pixel != end; pixel += 3) std::swap(pixel[0], pixel[2]);
    } while (status == 0);
    // The rows can end before the pixel data does: what is left of it, and its checksum, is read too.
    if (status != SPNG_EOI || spng_decode_chunks(context.get()) != 0 || !ApplyMetadata(context.get(), &picture))
        return {};
    return picture;
}

#endif

}  // namespace host
