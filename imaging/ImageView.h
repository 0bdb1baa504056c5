// Private to imaging/: the checked view that every operation takes of its WorkImage arguments,
// so that validation happens once at the entry and the loops inside are plain pointer walks.
#ifndef MORVALEN_IMAGING_IMAGE_VIEW_H
#define MORVALEN_IMAGING_IMAGE_VIEW_H

#include "morvalen/HostProtocol.h"

#include <cstdint>
#include <optional>

// Function multi-versioning, which GCC and clang offer on x86 only. There a row loop marked
// MORVALEN_AVX2_CLONES is built twice, for AVX2 and for the baseline, and the program loader picks
// the one the processor runs; MORVALEN_DEFAULT_VERSION marks the baseline one of a function whose
// other versions are written out. On other processors (aarch64, wasm32) both mark nothing and the
// one plain build is used. Every version computes the same bytes.
#if defined(__x86_64__) || defined(__i386__)
#define MORVALEN_X86_VERSIONS 1
#define MORVALEN_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#define MORVALEN_DEFAULT_VERSION [[gnu::target("default")]]
#else
#define MORVALEN_AVX2_CLONES
#define MORVALEN_DEFAULT_VERSION
#endif

// Floating point in the precision of its type, as everywhere but on the x87: a 32-bit x86 build
// needs -msse2 -mfpmath=sse (the project's CMakeLists.txt adds them), or its pixels differ.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "the engine needs floating point evaluated in its own precision (32-bit x86: -msse2 -mfpmath=sse)"
#endif

namespace morvalen::imaging::detail {

enum class Depth : int32_t { U8 = 8, F32 = 32 };

// Bytes per row of `width` pixels of `channels` x `bytesPerSample`, padded to a multiple of 4.
// 0 when the row would not fit in an int32.
int32_t PaddedRowBytes(int32_t width, int32_t channels, int32_t bytesPerSample);

// A non-owning view of a valid image: rows in storage order, `stride` bytes apart.
struct View {
    uint8_t *data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t channels = 0;
    Depth depth = Depth::U8;

    int32_t rowBytes() const { return width * channels * (depth == Depth::F32 ? 4 : 1); }
    uint8_t *row(int32_t y) const { return data + static_cast<intptr_t>(y) * stride; }
};

// The view of `image` when it is valid and of the expected kind: non-null with pixels, positive
// size, `channels` channels (0: 1 or 3, as the header says) of `depth`, and a stride that holds
// the row (widthStep when set, else the padded row). Header fields left at 0 take the expected
// values; filled ones that contradict them make the image invalid.
std::optional<View> Inspect(const WorkImage *image, int32_t channels, Depth depth);

// Inspect() with the kind the header declares (8-bit unless depth is 32; 1 channel if unset).
std::optional<View> Inspect(const WorkImage *image);

inline bool SameSize(const View &a, const View &b) { return a.width == b.width && a.height == b.height; }

// True when the pixel bytes of the two views (first pixel to the end of the last row's pixels)
// do not overlap.
inline bool Disjoint(const View &a, const View &b) {
    const auto begin = [](const View &v) { return reinterpret_cast<uintptr_t>(v.data); };
    const auto end = [&](const View &v) {
        return begin(v) + static_cast<uintptr_t>(static_cast<int64_t>(v.stride) * (v.height - 1) + v.rowBytes());
    };
    return end(a) <= begin(b) || end(b) <= begin(a);
}

// In place (the very same pixels) or apart: what the operations that allow in place accept.
inline bool SameOrDisjoint(const View &a, const View &b) {
    return (a.data == b.data && a.stride == b.stride) || Disjoint(a, b);
}

// The row loops of ColorToGray, one per instruction set; ColorToGray picks the one the processor
// runs best. All give the same bytes. Exposed so that tests can check each against the plain one.
void GrayRowPlain(const uint8_t *bgr, uint8_t *gray, int32_t width);
#ifdef MORVALEN_X86_VERSIONS
#define MORVALEN_GRAY_SSSE3 1
[[gnu::target("ssse3")]] void GrayRowSsse3(const uint8_t *bgr, uint8_t *gray, int32_t width);
[[gnu::target("avx2")]] void GrayRowAvx2(const uint8_t *bgr, uint8_t *gray, int32_t width);
#endif

}  // namespace morvalen::imaging::detail

#endif
