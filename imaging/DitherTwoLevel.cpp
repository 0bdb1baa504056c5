// Two-level dithering: Bayer 8x8 ordered dither and Jarvis-Judice-Ninke error diffusion.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>
#include <vector>

namespace morvalen::imaging {
namespace {

// The classic recursive 8x8 Bayer index matrix, indexed [row & 7][column & 7] in storage order.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// A pixel p is white where p / 255 > (b + 1/2) / 64 for its matrix entry b, i.e. where
// p > floor((2b + 1) 255 / 128). Over the 64 entries a flat grey p thus turns round(64 p / 255)
// pixels white: the mean level is kept to within half a step of 255/64.
constexpr uint8_t BayerLimit(int b) { return static_cast<uint8_t>((2 * b + 1) * 255 / 128); }

MORVALEN_AVX2_CLONES void CompareRow(const uint8_t *__restrict from, const uint8_t *__restrict limit,
                                     uint8_t *__restrict to, int32_t width) {
    for (int32_t x = 0; x < width; ++x) to[x] = from[x] > limit[x] ? 255 : 0;
}

void Bayer(const detail::View &s, const detail::View &d) {
    // The limits of each matrix row laid out over a stretch of columns (a multiple of 8), so that
    // the inner loop is a plain compare of two byte rows, stretch by stretch.
    constexpr int32_t kStretch = 256;
    uint8_t limits[8][kStretch];
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t x = 0; x < kStretch; ++x) limits[r][x] = BayerLimit(kBayer[r][x & 7]);

    for (int32_t y = 0; y < s.height; ++y) {
        const uint8_t *from = s.row(y);
        uint8_t *to = d.row(y);
        for (int32_t x = 0; x < s.width; x += kStretch)
            CompareRow(from + x, limits[y & 7], to + x, std::min(kStretch, s.width - x));
    }
}

// Jarvis-Judice-Ninke: the pixels are visited in storage order, each row left to right; a pixel
// plus the error it received becomes 255 at 128 or more, else 0, and its error goes to 12
// neighbours not yet visited with the weights (in 1/48)
//             *  7  5
//       3  5  7  5  3
//       1  3  5  3  1
// Error that would fall outside the image is dropped. Received error is held in 1/48 units and
// rounded to a whole level when it is added to the pixel; the error passed on is then exact, so
// that the mean level is kept. Every error stays within -128..128, so the 1/48 sums fit easily.
void JarvisJudiceNinke(const detail::View &s, const detail::View &d) {
    const int32_t w = s.width;
    constexpr int32_t kPad = 2;  // error columns beyond each side absorb the spill-over
    const auto rowLength = static_cast<std::size_t>(w + 2 * kPad);
    std::vector<int32_t> buffer(rowLength * 3, 0);
    int32_t *rows[3] = {buffer.data(), buffer.data() + rowLength, buffer.data() + 2 * rowLength};

    for (int32_t y = 0; y < s.height; ++y) {
        const int32_t *__restrict here = rows[0] + kPad;  // received from the rows above
        int32_t *__restrict next = rows[1] + kPad;        // for the row below
        int32_t *__restrict after = rows[2] + kPad;       // for the row after that
        const uint8_t *from = s.row(y);
        uint8_t *to = d.row(y);
        // Each pixel receives 7 e from x - 1 and 5 e from x - 2 of this row. Only the former is on
        // the chain from pixel to pixel; everything else is added beforehand.
        int32_t e = 0, fromTwoBack = 0;
        // This row's share for columns x - 2 .. x + 2 of the next two rows, kept in registers
        // until column x - 2 has all of it.
        int32_t n0 = 0, n1 = 0, n2 = 0, n3 = 0, n4 = 0;
        int32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
        for (int32_t x = 0; x < w; ++x) {
            // received + 24 + 48 * 256 >= 0: floor((received + 24) / 48) + 256 by an unsigned division.
            const int32_t biased = here[x] + fromTwoBack + 24 + 48 * 256 + 7 * e;
            const int32_t value = from[x];
            // value + floor(biased / 48) - 256 >= 128, decided without waiting for the division.
            const int32_t out = biased >= 48 * (384 - value) ? 255 : 0;
            to[x] = static_cast<uint8_t>(out);
            fromTwoBack = 5 * e;
            e = static_cast<int32_t>(static_cast<uint32_t>(biased) / 48u) + (value - 256 - out);
            const int32_t e3 = 3 * e, e5 = 5 * e, e7 = 7 * e;
            next[x - 2] += n0 + e3;
            n0 = n1 + e5, n1 = n2 + e7, n2 = n3 + e5, n3 = n4 + e3, n4 = 0;
            after[x - 2] += a0 + e;
            a0 = a1 + e3, a1 = a2 + e5, a2 = a3 + e3, a3 = a4 + e, a4 = 0;
        }
        next[w - 2] += n0, next[w - 1] += n1, next[w] += n2, next[w + 1] += n3;
        after[w - 2] += a0, after[w - 1] += a1, after[w] += a2, after[w + 1] += a3;
        // The row just done is spent; it becomes the row after next, cleared.
        int32_t *spent = rows[0];
        std::fill(spent, spent + rowLength, 0);
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = spent;
    }
}

}  // namespace

bool DitherTwoLevel(const WorkImage *src, WorkImage *dst, DitherKind kind) {
    const auto s = detail::Inspect(src, 1, detail::Depth::U8);
    const auto d = detail::Inspect(dst, 1, detail::Depth::U8);
    if (!s || !d || !detail::SameSize(*s, *d) || !detail::Disjoint(*s, *d)) return false;
    switch (kind) {
        case DitherKind::Bayer: Bayer(*s, *d); return true;
        case DitherKind::JarvisJudiceNinke: JarvisJudiceNinke(*s, *d); return true;
    }
    return false;
}

}  // namespace morvalen::imaging
