// Box blur with an anchor: the mean of the boxWidth x boxHeight box around each pixel, edge
// pixels replicated beyond the border, rounded to nearest (halves up).
//
// Separable running sums, so the cost per pixel does not depend on the box size. A vertical
// pass keeps, per column, the sum of the box's rows: one row enters and one leaves per output
// row. The horizontal pass takes each box's columns from those sums: for one channel as the
// difference of two prefix sums over the row (a vector at a time, the edge columns replicated
// into the row's padding); for three channels, or a box wider than the image, by a running sum
// slid along the row.
//
// In place: output row y is written after every source row it needs was read, except that the
// rows leaving the vertical window later (rows y - anchorY .. y) are overwritten by then. Their
// originals are kept in a ring of anchorY + 1 rows (at most the image height), saved just before
// each row is overwritten.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace morvalen::imaging {
namespace {

// 255 x area must fit a 32-bit sum.
constexpr int64_t kMaxArea = 0xFFFFFFFFll / 255;
// Up to this area single precision divides exactly (see DivideWindows).
constexpr int64_t kMaxFloatArea = 4096;

struct Geometry {
    int32_t width, height, channels;  // image
    int32_t boxWidth, boxHeight, anchorX, anchorY;
    int32_t elements() const { return width * channels; }
};

// out[i] = round((hi[i] - lo[i]) / area), halves up: floor((2 sum + area) / (2 area)), computed by
// multiplying with 1 / (2 area) rounded up. With x = 2 sum + area <= 511 area the product
// overshoots the exact quotient by at most 256 x 2^-22, less than the gap 1 / (2 area) to the
// next integer (minus the rounding of the product) while the area is at most 4096; above that
// the same is done in double precision. The differences wrap modulo 2^32, which keeps them exact.
template <typename Real>
inline void DivideWindowsImpl(const uint32_t *__restrict hi, const uint32_t *__restrict lo, uint8_t *__restrict out,
                              int32_t count, int64_t area) {
    const Real inverse = std::nextafter(Real(1) / static_cast<Real>(2 * area), Real(1));
    if constexpr (sizeof(Real) == 4) {
        const auto a = static_cast<int32_t>(area);
        for (int32_t i = 0; i < count; ++i) {
            const auto sum = static_cast<int32_t>(hi[i] - lo[i]);
            out[i] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(2 * sum + a) * inverse));
        }
    } else {
        const auto a = static_cast<Real>(area);
        for (int32_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(static_cast<int64_t>((2 * static_cast<Real>(hi[i] - lo[i]) + a) * inverse));
    }
}

MORVALEN_AVX2_CLONES void DivideWindowsSingle(const uint32_t *hi, const uint32_t *lo, uint8_t *out, int32_t count,
                                              int64_t area) {
    DivideWindowsImpl<float>(hi, lo, out, count, area);
}

MORVALEN_AVX2_CLONES void DivideWindowsDouble(const uint32_t *hi, const uint32_t *lo, uint8_t *out, int32_t count,
                                              int64_t area) {
    DivideWindowsImpl<double>(hi, lo, out, count, area);
}

void DivideWindows(const uint32_t *hi, const uint32_t *lo, uint8_t *out, int32_t count, int64_t area) {
    if (area <= kMaxFloatArea) {
        DivideWindowsSingle(hi, lo, out, count, area);
    } else {
        DivideWindowsDouble(hi, lo, out, count, area);
    }
}

// column[i] += entering[i] - leaving[i]: the vertical window moves down one row.
MORVALEN_AVX2_CLONES void MoveColumns(uint32_t *__restrict column, const uint8_t *__restrict entering,
                                      const uint8_t *__restrict leaving, int32_t count) {
    for (int32_t i = 0; i < count; ++i) column[i] += static_cast<uint32_t>(entering[i]) - leaving[i];
}

using U32x8 = uint32_t __attribute__((vector_size(32)));

// prefix[0] = 0, prefix[i + 1] = prefix[i] + in[i] (modulo 2^32), eight at a time by a log-step
// scan inside the vector plus the carry of the vectors before.
MORVALEN_AVX2_CLONES void PrefixSums(const uint32_t *__restrict in, uint32_t *__restrict prefix, int32_t count) {
    const U32x8 zero = {};
    U32x8 carry = {};
    prefix[0] = 0;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        U32x8 x;
        std::memcpy(&x, in + i, sizeof x);
        x += __builtin_shufflevector(x, zero, 8, 0, 1, 2, 3, 4, 5, 6);
        x += __builtin_shufflevector(x, zero, 8, 8, 0, 1, 2, 3, 4, 5);
        x += __builtin_shufflevector(x, zero, 8, 8, 8, 8, 0, 1, 2, 3);
        x += carry;
        std::memcpy(prefix + i + 1, &x, sizeof x);
        carry = __builtin_shufflevector(x, x, 7, 7, 7, 7, 7, 7, 7, 7);
    }
    uint32_t sum = carry[0];
    for (; i < count; ++i) prefix[i + 1] = sum += in[i];
}

// Horizontal pass, one channel, box no wider than the image. `padded` holds the column sums at
// [anchorX, anchorX + width) with room for the replicated edges on both sides.
void PrefixRow(uint32_t *padded, uint32_t *prefix, uint8_t *out, const Geometry &g, int64_t area) {
    const int32_t w = g.width, ax = g.anchorX, right = g.boxWidth - 1 - ax;
    std::fill(padded, padded + ax, padded[ax]);
    std::fill(padded + ax + w, padded + ax + w + right, padded[ax + w - 1]);
    PrefixSums(padded, prefix, w + g.boxWidth - 1);
    DivideWindows(prefix + g.boxWidth, prefix, out, w, area);
}

// Horizontal pass by a running sum: sums[x] = the sum of columns x - anchorX ..
// x - anchorX + boxWidth - 1, clamped into 0 .. width - 1.
template <int32_t Channels>
void SlideRow(const uint32_t *__restrict column, uint32_t *__restrict sums, const Geometry &g) {
    const int32_t w = g.width, bw = g.boxWidth, ax = g.anchorX;
    const auto at = [&](int64_t x, int32_t c) { return column[std::clamp<int64_t>(x, 0, w - 1) * Channels + c]; };
    uint32_t s[Channels];
    for (int32_t c = 0; c < Channels; ++c) {
        // The box at x = 0: columns -ax .. bw - 1 - ax; those outside repeat an edge column.
        const int64_t first = -ax, last = int64_t{bw} - 1 - ax;
        const int64_t inFirst = std::max<int64_t>(first, 0), inLast = std::min<int64_t>(last, w - 1);
        uint32_t sum =
            static_cast<uint32_t>(inFirst - first) * at(0, c) + static_cast<uint32_t>(last - inLast) * at(w - 1, c);
        for (int64_t x = inFirst; x <= inLast; ++x) sum += at(x, c);
        s[c] = sums[c] = sum;
    }
    // From x - 1 to x, column x + bw - 1 - ax enters and x - 1 - ax leaves; both lie inside for
    // x in [ax + 1, w - bw + ax], outside that range the clamped reads apply.
    const int32_t coreBegin = std::min(ax + 1, w), coreEnd = std::max(coreBegin, w - bw + ax + 1);
    const int64_t enter = int64_t{bw} - 1 - ax, leave = -1 - int64_t{ax};
    int32_t x = 1;
    for (; x < coreBegin; ++x)
        for (int32_t c = 0; c < Channels; ++c) sums[x * Channels + c] = s[c] += at(x + enter, c) - at(x + leave, c);
    if (x < coreEnd) {
        const uint32_t *in = column + (x + enter) * Channels;
        const uint32_t *out = column + (x + leave) * Channels;
        uint32_t *to = sums + x * Channels;
        for (; x < coreEnd; ++x, in += Channels, out += Channels, to += Channels)
            for (int32_t c = 0; c < Channels; ++c) to[c] = s[c] += in[c] - out[c];
    }
    for (; x < w; ++x)
        for (int32_t c = 0; c < Channels; ++c) sums[x * Channels + c] = s[c] += at(x + enter, c) - at(x + leave, c);
}

template <int32_t Channels>
void Blur(const detail::View &s, const detail::View &d, const Geometry &g, bool inPlace) {
    const int32_t n = g.elements(), h = g.height;
    const int64_t area = int64_t{g.boxWidth} * g.boxHeight;
    const bool byPrefix = Channels == 1 && g.boxWidth <= g.width;
    const auto srcRow = [&](int64_t y) { return s.row(static_cast<int32_t>(std::clamp<int64_t>(y, 0, h - 1))); };

    // The column sums, with the padding the prefix pass needs on either side.
    const int32_t padLeft = byPrefix ? g.anchorX : 0;
    const int32_t padded = byPrefix ? n + g.boxWidth - 1 : n;
    std::vector<uint32_t> columnRow(static_cast<std::size_t>(padded), 0);
    uint32_t *column = columnRow.data() + padLeft;
    // Prefix sums (prefix pass), or window sums and a row of zeros to subtract (sliding pass).
    std::vector<uint32_t> work(static_cast<std::size_t>(byPrefix ? padded + 1 : 2 * n), 0);

    // The vertical window of output row 0: rows -anchorY .. boxHeight - 1 - anchorY, clamped;
    // the stretches of a repeated edge row are added by multiplication.
    {
        const int64_t first = -int64_t{g.anchorY}, last = int64_t{g.boxHeight} - 1 - g.anchorY;
        const int64_t inFirst = std::max<int64_t>(first, 0), inLast = std::min<int64_t>(last, h - 1);
        const auto topCopies = static_cast<uint32_t>(inFirst - first);
        const auto bottomCopies = static_cast<uint32_t>(last - inLast);
        const uint8_t *top = srcRow(0), *bottom = srcRow(h - 1);
        for (int32_t i = 0; i < n; ++i) column[i] = topCopies * top[i] + bottomCopies * bottom[i];
        for (int64_t y = inFirst; y <= inLast; ++y) {
            const uint8_t *row = srcRow(y);
            for (int32_t i = 0; i < n; ++i) column[i] += row[i];
        }
    }

    // In place, row r's original lives in slot r mod ringRows from just before it is overwritten
    // (at output row r) until it leaves the window (at output row r + anchorY + 1).
    const int32_t ringRows = inPlace ? std::min(g.anchorY + 1, h) : 0;
    std::vector<uint8_t> ring(static_cast<std::size_t>(ringRows) * n);
    const auto slot = [&](int64_t row) { return ring.data() + static_cast<std::size_t>(row % ringRows) * n; };

    for (int32_t y = 0; y < h; ++y) {
        if (y > 0) {
            // Row y - anchorY + boxHeight - 1 (y or below, not yet overwritten) enters; row
            // y - 1 - anchorY (above y, already overwritten when in place) leaves.
            const int64_t leave = std::clamp<int64_t>(int64_t{y} - 1 - g.anchorY, 0, h - 1);
            const uint8_t *leaving = inPlace ? slot(leave) : srcRow(leave);
            const uint8_t *entering = srcRow(int64_t{y} - g.anchorY + g.boxHeight - 1);
            MoveColumns(column, entering, leaving, n);
        }
        if (inPlace) std::memcpy(slot(y), s.row(y), static_cast<std::size_t>(n));
        if (byPrefix) {
            PrefixRow(columnRow.data(), work.data(), d.row(y), g, area);
        } else {
            SlideRow<Channels>(column, work.data(), g);
            DivideWindows(work.data(), work.data() + n, d.row(y), n, area);
        }
    }
}

}  // namespace

bool BoxBlur(const WorkImage *src, WorkImage *dst, int32_t boxWidth, int32_t boxHeight, int32_t anchorX,
             int32_t anchorY) {
    const auto s = detail::Inspect(src, 0, detail::Depth::U8);
    if (!s) return false;
    const auto d = detail::Inspect(dst, s->channels, detail::Depth::U8);
    if (!d || !detail::SameSize(*s, *d) || !detail::SameOrDisjoint(*s, *d)) return false;
    if (boxWidth <= 0 || boxHeight <= 0 || anchorX < 0 || anchorX >= boxWidth || anchorY < 0 || anchorY >= boxHeight)
        return false;
    if (int64_t{boxWidth} * boxHeight > kMaxArea) return false;

    const Geometry g{s->width, s->height, s->channels, boxWidth, boxHeight, anchorX, anchorY};
    const bool inPlace = s->data == d->data;
    if (g.channels == 1) {
        Blur<1>(*s, *d, g, inPlace);
    } else {
        Blur<3>(*s, *d, g, inPlace);
    }
    return true;
}

}  // namespace morvalen::imaging
