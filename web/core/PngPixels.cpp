// The pixels of a PNG file: rows unfiltered in place, pass by pass when interlaced, and converted
// to RGBA by a converter chosen once for the file's colour type and depth.
#include "PngFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace morvalen::web {

namespace {

// Where the pixels of one pass lie: the first column and row, and the steps between them.
struct Pass {
    // x0 and y0 are the first column and row, dx and dy the steps; kWhole walks every pixel in a
    // single pass.
    int32_t x0, y0, dx, dy;
};
// Adam7's seven passes; only the last has dx of 1, and like kWhole it has x0 of 0, which
// DecodePngPixels relies on when it converts such a pass row straight into the picture.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole = {0, 0, 1, 1};

bool Fail(std::string *error, const char *why) {
    if (error != nullptr) *error = why;
    return false;
}

// Predicts from left (a), above (b) and upper-left (c), picking whichever is closest to a + b - c,
// with ties going to a, then b. For example a = 10, b = 20, c = 15 give p = 15 and distances 5, 5
// and 0, so c.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the filter of one row in place. `above` is the unfiltered row above in the same pass,
// or null for its first row; `step` the bytes of one pixel (at least 1).
bool Unfilter(uint8_t filter, uint8_t *row, const uint8_t *above, std::size_t length, std::size_t step) {
    // Works left to right in place, so row[i - step] is already unfiltered when filters 1, 3 and 4
    // read it; bytes before the first pixel and a missing row above count as zero.
    switch (filter) {
        case 0: return true;
        case 1:
            // Starts at `step` because the first pixel has nothing to its left and stays
            // unchanged.
            for (std::size_t i = step; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
            return true;
        case 2:
            // With no row above, the prediction is zero and the row is already final.
            if (above != nullptr)
                for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < length; ++i) {
                const int left = i >= step ? row[i - step] : 0, up = above != nullptr ? above[i] : 0;
                row[i] = static_cast<uint8_t>(row[i] + ((left + up) >> 1));
            }
            return true;
        case 4:
            for (std::size_t i = 0; i < length; ++i) {
                const int left = i >= step ? row[i - step] : 0, up = above != nullptr ? above[i] : 0;
                const int corner = i >= step && above != nullptr ? above[i - step] : 0;
                row[i] = static_cast<uint8_t>(row[i] + Paeth(left, up, corner));
            }
            return true;
        // Filter bytes above 4 are refused.
        default: return false;
    }
}

// 16-bit samples are stored big-endian.
uint16_t Sample16(const uint8_t *at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Turns unfiltered rows of one file into RGBA (and 16-bit alpha), the kind of conversion chosen
// once from the colour type and depth.
class RowConverter {
public:
    // Holds references, so the layout must outlive the converter.
    explicit RowConverter(const PngLayout &layout) : layout_(layout), h_(layout.header) {}

    // Only 16-bit files fill alpha16: those with an alpha channel, and grey or RGB ones with a
    // tRNS key, whose alpha is then 0 or 0xFFFF. Palette files stop at 8 bits and never do.
    bool WantsAlpha16() const {
        return h_.depth == 16 && (h_.colour == PngColour::GrayAlpha || h_.colour == PngColour::Rgba || layout_.hasKey);
    }

    // `count` pixels of `samples` into `rgba` and, when WantsAlpha16, `alpha16`. False for a
    // palette index past the palette.
    bool Convert(const uint8_t *samples, int32_t count, uint8_t *rgba, uint16_t *alpha16) {
        // Depths under 8 occur only for grey and palette files, and ConvertLow handles both.
        if (h_.depth < 8) return ConvertLow(samples, count, rgba);
        const bool deep = h_.depth == 16;
        switch (h_.colour) {
            case PngColour::Gray:
                // 8-bit conversions get null for alpha16; 16-bit ones get what DecodePngPixels
                // passes, which is null when WantsAlpha16 is false.
                deep ? Gray<2>(samples, count, rgba, alpha16) : Gray<1>(samples, count, rgba, nullptr);
                return true;
            case PngColour::GrayAlpha:
                deep ? GrayAlpha<2>(samples, count, rgba, alpha16) : GrayAlpha<1>(samples, count, rgba, nullptr);
                return true;
            case PngColour::Rgb:
                deep ? Rgb<2>(samples, count, rgba, alpha16) : Rgb<1>(samples, count, rgba, nullptr);
                return true;
            case PngColour::Rgba:
                deep ? Rgba<2>(samples, count, rgba, alpha16) : Rgba<1>(samples, count, rgba, nullptr);
                return true;
            case PngColour::Palette: return Indexed(samples, count, rgba);
        }
        // Reached only for a colour value outside the enum.
        return false;
    }

private:
    // A sample of `Bytes` bytes at its own depth, and as the host's 8 bits.
    template <int Bytes>
    static uint16_t Raw(const uint8_t *at) {
        // Raw keeps the file's depth so a sample can be compared with the tRNS key, while Eight
        // rounds it to what the effect sees.
        return Bytes == 2 ? Sample16(at) : at[0];
    }
    template <int Bytes>
    static uint8_t Eight(const uint8_t *at) {
        return Bytes == 2 ? HostSample16(Sample16(at)) : at[0];
    }
    template <int Bytes>
    static void PutAlpha(uint8_t *rgba, uint16_t *alpha16, int32_t i, uint16_t alpha) {
        // An 8-bit alpha taken from a 16-bit file goes through HostSample16; alpha16 keeps the
        // full value when it is present.
        rgba[4 * i + 3] = Bytes == 2 ? HostSample16(alpha) : static_cast<uint8_t>(alpha);
        if (alpha16 != nullptr) alpha16[i] = alpha;
    }
    template <int Bytes>
    static constexpr uint16_t kOpaque = Bytes == 2 ? 0xFFFF : 0xFF;

    // A grey pixel of 8 bits or fewer that is the key colour becomes transparent black, as in the
    // host's reader; one of 16 bits keeps its grey.
    template <int B>
    void Gray(const uint8_t *s, int32_t count, uint8_t *rgba, uint16_t *alpha16) const {
        for (int32_t i = 0; i < count; ++i, s += B) {
            // The key is compared at the file's depth, so a 16-bit grey is keyed only when all 16
            // bits match.
            const bool keyed = layout_.hasKey && Raw<B>(s) == layout_.key[0];
            // For example, with an 8-bit key of 40 a pixel of 40 becomes 0, 0, 0, 0, while a
            // 16-bit keyed pixel keeps its grey and gets alpha 0.
            const uint8_t g = keyed && B == 1 ? 0 : Eight<B>(s);
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = g;
            PutAlpha<B>(rgba, alpha16, i, keyed ? 0 : kOpaque<B>);
        }
    }
    template <int B>
    void GrayAlpha(const uint8_t *s, int32_t count, uint8_t *rgba, uint16_t *alpha16) const {
        for (int32_t i = 0; i < count; ++i, s += 2 * B) {
            const uint8_t g = Eight<B>(s);
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = g;
            PutAlpha<B>(rgba, alpha16, i, Raw<B>(s + B));
        }
    }
    template <int B>
    void Rgb(const uint8_t *s, int32_t count, uint8_t *rgba, uint16_t *alpha16) const {
        const uint16_t *key = layout_.key;
        for (int32_t i = 0; i < count; ++i, s += 3 * B) {
            for (int c = 0; c < 3; ++c) rgba[4 * i + c] = Eight<B>(s + c * B);
            // All three samples must equal the key; a keyed RGB pixel keeps its colour, unlike
            // grey, and only its alpha becomes 0.
            const bool keyed =
                layout_.hasKey && Raw<B>(s) == key[0] && Raw<B>(s + B) == key[1] && Raw<B>(s + 2 * B) == key[2];
            PutAlpha<B>(rgba, alpha16, i, keyed ? 0 : kOpaque<B>);
        }
    }
    template <int B>
    void Rgba(const uint8_t *s, int32_t count, uint8_t *rgba, uint16_t *alpha16) const {
        // 8-bit RGBA already has the output layout, so the pixels are copied whole.
        if (B == 1) {
            std::memcpy(rgba, s, static_cast<std::size_t>(count) * 4);
            return;
        }
        for (int32_t i = 0; i < count; ++i, s += 4 * B) {
            for (int c = 0; c < 3; ++c) rgba[4 * i + c] = Eight<B>(s + c * B);
            PutAlpha<B>(rgba, alpha16, i, Raw<B>(s + 3 * B));
        }
    }
    bool Indexed(const uint8_t *indices, int32_t count, uint8_t *rgba) const {
        // ReadPngLayout bounds the palette size by depth, but a row may still name an index past
        // the actual entries; such an index fails the row instead of being read.
        const std::size_t entries = layout_.palette.size() / 4;
        for (int32_t i = 0; i < count; ++i) {
            if (indices[i] >= entries) return false;
            std::memcpy(rgba + 4 * i, &layout_.palette[4 * std::size_t{indices[i]}], 4);
        }
        return true;
    }
    // Grey or palette samples of 1, 2 or 4 bits: unpacked, then scaled to 0..255 or looked up.
    bool ConvertLow(const uint8_t *samples, int32_t count, uint8_t *rgba) {
        // values_ is reused across rows and holds one unpacked sample per pixel.
        values_.resize(static_cast<std::size_t>(count));
        const int32_t depth = h_.depth, perByte = 8 / depth, mask = (1 << depth) - 1;
        for (int32_t i = 0; i < count; ++i) {
            // Samples are packed high bits first. For example, at depth 2 there are four samples a
            // byte and the mask is 3, so pixel 5 lies in byte 1 with shift 8 - 2 * 2 = 4.
            const int32_t shift = 8 - depth * (1 + i % perByte);
            values_[i] = static_cast<uint8_t>(samples[i / perByte] >> shift & mask);
        }
        if (h_.colour == PngColour::Palette) return Indexed(values_.data(), count, rgba);
        // Scaling by 255 / mask maps the top value to 255: the factors are 255, 85 and 17 for 1, 2
        // and 4 bits, so the 2-bit value 2 becomes 170.
        const int32_t scale = 255 / mask;
        for (int32_t i = 0; i < count; ++i) {
            // The key is compared with the unpacked value, at the file's depth.
            const bool keyed = layout_.hasKey && values_[i] == layout_.key[0];
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = keyed ? 0 : static_cast<uint8_t>(values_[i] * scale);
            rgba[4 * i + 3] = keyed ? 0 : 255;
        }
        return true;
    }

    const PngLayout &layout_;
    const PngHeader &h_;
    std::vector<uint8_t> values_;
};

}  // namespace

bool DecodePngPixels(const PngLayout &layout, std::span<uint8_t> inflated, DecodedPicture *picture,
                     std::string *error) {
    const PngHeader &h = layout.header;
    // Checked first so that every row read below stays inside `inflated`; bytes past inflatedSize
    // are never touched.
    if (inflated.size() < layout.inflatedSize) return Fail(error, "its pixel data ends early (it is truncated)");
    // Keeps pixels * 4 from overflowing where size_t has 32 bits; the int32 sizes are positive, so
    // the casts keep their values.
    if (uint64_t{static_cast<uint32_t>(h.width)} * static_cast<uint32_t>(h.height) > SIZE_MAX / 4)
        return Fail(error, "there is not enough memory for a picture of this size");
    const std::size_t pixels = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
    RowConverter converter(layout);
    DecodedPicture result;
    result.width = h.width;
    result.height = h.height;
    // A failed allocation becomes an error instead of escaping as an exception.
    try {
        result.rgba.resize(pixels * 4);
        if (converter.WantsAlpha16()) result.alpha16.resize(pixels);
    } catch (const std::bad_alloc &) {
        return Fail(error, "there is not enough memory for a picture of this size");
    }

    // The same channel counts as ChannelsOf in the chunk reader.
    const int32_t channels = h.colour == PngColour::Gray || h.colour == PngColour::Palette ? 1
                             : h.colour == PngColour::GrayAlpha                            ? 2
                             : h.colour == PngColour::Rgb                                  ? 3
                                                                                           : 4;
    const std::size_t bitsPerPixel = static_cast<std::size_t>(channels) * static_cast<std::size_t>(h.depth);
    // Filters compare a byte with the same byte of the pixel before it, or with the byte before it
    // when pixels are under a byte: 16-bit RGBA gives 8 and 2-bit grey gives 1.
    const std::size_t step = std::max<std::size_t>(1, bitsPerPixel / 8);
    std::vector<uint8_t> passRgba;
    std::vector<uint16_t> passAlpha;
    std::size_t at = 0;
    for (const Pass &pass : h.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(&kWhole, 1)) {
        // A pass that hits no pixel, such as a pass with x0 of 4 in a picture 4 or fewer wide, has
        // no rows in the data, as InflatedSize counts it.
        if (h.width <= pass.x0 || h.height <= pass.y0) continue;
        // The same ceiling division as in InflatedSize, so the rows walked here match the size
        // checked above.
        const int32_t columns = (h.width - pass.x0 + pass.dx - 1) / pass.dx;
        const int32_t rows = (h.height - pass.y0 + pass.dy - 1) / pass.dy;
        const std::size_t length = (static_cast<std::size_t>(columns) * bitsPerPixel + 7) / 8;
        // A full-width pass converts straight into the picture row; the others convert into
        // passRgba and are scattered afterwards.
        const bool whole = pass.dx == 1;
        if (!whole) {
            passRgba.resize(static_cast<std::size_t>(columns) * 4);
            passAlpha.resize(result.alpha16.empty() ? 0 : static_cast<std::size_t>(columns));
        }
        // Each pass starts again with no row above, since its rows are filtered only against each
        // other.
        const uint8_t *above = nullptr;
        // Each row is one filter byte followed by `length` bytes, and `at` moves past both.
        for (int32_t r = 0; r < rows; ++r, at += 1 + length) {
            uint8_t *row = &inflated[at + 1];
            if (!Unfilter(inflated[at], row, above, length, step))
                return Fail(error, "a row of its pixel data names a filter PNG does not have (the file is damaged)");
            // The row just unfiltered in place serves as the row above for the next row of the
            // pass.
            above = row;
            // The picture row this pass row belongs to: with y0 = 4 and dy = 8, pass row r is
            // picture row 4 + 8r.
            const std::size_t y = static_cast<std::size_t>(pass.y0 + r * pass.dy);
            uint8_t *rgba = whole ? &result.rgba[y * h.width * 4] : passRgba.data();
            uint16_t *alpha = result.alpha16.empty() ? nullptr
                              : whole                ? &result.alpha16[y * h.width]
                                                     : passAlpha.data();
            // Converts exactly `columns` pixels, so padding bits at the end of a row are ignored.
            if (!converter.Convert(row, columns, rgba, alpha))
                return Fail(error, "a pixel names a palette entry past the end of the palette");
            if (whole) continue;
            // Scatters the pass pixels to columns x0, x0 + dx and so on.
            for (int32_t c = 0; c < columns; ++c) {
                const std::size_t x = static_cast<std::size_t>(pass.x0 + c * pass.dx);
                std::memcpy(&result.rgba[(y * h.width + x) * 4], &passRgba[static_cast<std::size_t>(c) * 4], 4);
                if (alpha != nullptr) result.alpha16[y * h.width + x] = passAlpha[c];
            }
        }
    }

    // Any 8-bit alpha under 255 marks the picture as translucent.
    for (std::size_t i = 3; i < result.rgba.size(); i += 4) result.translucent |= result.rgba[i] != 255;
    // The 16-bit alpha is checked too: 0xFFFE rounds to 255 in `rgba` yet is not opaque, so it
    // still makes the picture translucent and keeps its alpha when written.
    for (const uint16_t a : result.alpha16) result.translucent |= a != 0xFFFF;
    *picture = std::move(result);
    // The result is moved into `picture` only on success; after a failure `picture` is unchanged,
    // though `inflated` may already be partly unfiltered.
    return true;
}

}  // namespace morvalen::web
