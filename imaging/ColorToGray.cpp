// Colour to grey: the ITU-R BT.601 luma of every pixel.
//
// Three versions of the row loop, chosen by GCC function multi-versioning when the program
// starts: a plain loop; one for processors with SSSE3 (every x86-64 processor of the last fifteen
// years) that splits 16 pixels into their channels with byte shuffles and weighs pairs of
// channels with one multiply-add; and the same on 32 pixels with AVX2. All compute exactly the
// same values. Other processors have the plain loop only.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#ifdef MORVALEN_GRAY_SSSE3
#include <immintrin.h>
#endif

namespace morvalen::imaging {
namespace {

// 0.114, 0.587 and 0.299 in units of 1/16384. They add up to exactly 16384, so a pixel whose
// three bytes are equal keeps that value as its grey.
constexpr int32_t kBlue = 1868, kGreen = 9617, kRed = 4899;
constexpr int32_t kShift = 14;
constexpr int32_t kHalf = 1 << (kShift - 1);

inline void GrayPixels(const uint8_t *__restrict bgr, uint8_t *__restrict gray, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = bgr + 3 * x;
        gray[x] = static_cast<uint8_t>((p[0] * kBlue + p[1] * kGreen + p[2] * kRed + kHalf) >> kShift);
    }
}

}  // namespace

namespace detail {

void GrayRowPlain(const uint8_t *bgr, uint8_t *gray, int32_t width) { GrayPixels(bgr, gray, width); }

#ifdef MORVALEN_GRAY_SSSE3
namespace {

// Where the blue, green and red bytes of pixels 0..15 lie in three 16-byte loads of their 48
// bytes (-1: the byte comes from another load).
alignas(16) constexpr int8_t kSplit[3][3][16] = {
    {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}},
    {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}},
    {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}},
};
alignas(16) constexpr int16_t kBlueGreen[8] = {kBlue, kGreen, kBlue, kGreen, kBlue, kGreen, kBlue, kGreen};
alignas(16) constexpr int16_t kRedHalf[8] = {kRed, kHalf, kRed, kHalf, kRed, kHalf, kRed, kHalf};

}  // namespace

// 16 pixels per step: split into channels by byte shuffles, then (b, g) . (kBlue, kGreen) +
// (r, 1) . (kRed, kHalf) by two multiply-adds per four pixels.
[[gnu::target("ssse3")]] void GrayRowSsse3(const uint8_t *bgr, uint8_t *gray, int32_t width) {
    const auto table = [](const void *p) { return _mm_load_si128(static_cast<const __m128i *>(p)); };
    const __m128i blueGreen = table(kBlueGreen), redHalf = table(kRedHalf);
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const auto weigh = [&](__m128i bg, __m128i r1) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(bg, blueGreen), _mm_madd_epi16(r1, redHalf)), kShift);
    };
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, bgr += 48) {
        const __m128i a[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(bgr + 32))};
        __m128i channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(a[0], table(kSplit[c][0])), _mm_shuffle_epi8(a[1], table(kSplit[c][1]))),
                _mm_shuffle_epi8(a[2], table(kSplit[c][2])));
        __m128i packed[2];
        for (int half = 0; half < 2; ++half) {
            const auto widen = [&](__m128i v) {
                return half == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
            };
            const __m128i b = widen(channel[0]), g = widen(channel[1]), r = widen(channel[2]);
            packed[half] = _mm_packs_epi32(weigh(_mm_unpacklo_epi16(b, g), _mm_unpacklo_epi16(r, one)),
                                           weigh(_mm_unpackhi_epi16(b, g), _mm_unpackhi_epi16(r, one)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(gray + x), _mm_packus_epi16(packed[0], packed[1]));
    }
    GrayPixels(bgr, gray + x, width - x);
}

// The same on 32 pixels per step: pixels 0..15 in the lower 128-bit lane and 16..31 in the upper
// one, where every shuffle, multiply-add and pack works lane by lane, so the packed result comes
// out in pixel order.
namespace {

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BothLanes(const void *table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i *>(table)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadLanes(const uint8_t *low, const uint8_t *high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Weigh(__m256i b, __m256i g, __m256i r, bool high) {
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i bg = high ? _mm256_unpackhi_epi16(b, g) : _mm256_unpacklo_epi16(b, g);
    const __m256i r1 = high ? _mm256_unpackhi_epi16(r, one) : _mm256_unpacklo_epi16(r, one);
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(bg, BothLanes(kBlueGreen)), _mm256_madd_epi16(r1, BothLanes(kRedHalf))),
        kShift);
}

}  // namespace

[[gnu::target("avx2")]] void GrayRowAvx2(const uint8_t *bgr, uint8_t *gray, int32_t width) {
    const __m256i zero = _mm256_setzero_si256();
    int32_t x = 0;
    for (; x + 32 <= width; x += 32, bgr += 96) {
        const __m256i a[3] = {LoadLanes(bgr, bgr + 48), LoadLanes(bgr + 16, bgr + 64), LoadLanes(bgr + 32, bgr + 80)};
        __m256i channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a[0], BothLanes(kSplit[c][0])),
                                                         _mm256_shuffle_epi8(a[1], BothLanes(kSplit[c][1]))),
                                         _mm256_shuffle_epi8(a[2], BothLanes(kSplit[c][2])));
        __m256i packed[2];
        for (int half = 0; half < 2; ++half) {
            __m256i wide[3];
            for (int c = 0; c < 3; ++c)
                wide[c] = half == 0 ? _mm256_unpacklo_epi8(channel[c], zero) : _mm256_unpackhi_epi8(channel[c], zero);
            packed[half] =
                _mm256_packs_epi32(Weigh(wide[0], wide[1], wide[2], false), Weigh(wide[0], wide[1], wide[2], true));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(gray + x), _mm256_packus_epi16(packed[0], packed[1]));
    }
    GrayPixels(bgr, gray + x, width - x);
}
#endif

}  // namespace detail

namespace {

// The version for the processor, picked once by the program loader. Versions may count as unused:
// clang does not count the loader's pick as a use, and where the build's own instruction set
// already has AVX2 (-march=x86-64-v3) GCC calls that one directly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
MORVALEN_DEFAULT_VERSION void GrayRow(const uint8_t *bgr, uint8_t *gray, int32_t width) {
    detail::GrayRowPlain(bgr, gray, width);
}
#ifdef MORVALEN_GRAY_SSSE3
[[gnu::target("ssse3")]] void GrayRow(const uint8_t *bgr, uint8_t *gray, int32_t width) {
    detail::GrayRowSsse3(bgr, gray, width);
}
[[gnu::target("avx2")]] void GrayRow(const uint8_t *bgr, uint8_t *gray, int32_t width) {
    detail::GrayRowAvx2(bgr, gray, width);
}
#endif
#pragma GCC diagnostic pop

}  // namespace

bool ColorToGray(const WorkImage *src, WorkImage *dst) {
    const auto s = detail::Inspect(src, 3, detail::Depth::U8);
    const auto d = detail::Inspect(dst, 1, detail::Depth::U8);
    if (!s || !d || !detail::SameSize(*s, *d) || !detail::Disjoint(*s, *d)) return false;
    for (int32_t y = 0; y < s->height; ++y) GrayRow(s->row(y), d->row(y), s->width);
    return true;
}

}  // namespace morvalen::imaging
