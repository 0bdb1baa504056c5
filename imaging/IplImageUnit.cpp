// Header creation by kind, the mask drawing pass and float rounding.
#include "morvalen/IplImageUnit.h"

#include <cmath>
#include <limits>

namespace morvalen {

namespace {

// The surface made by the last BeginMaskDrawing on this thread and the one that was current before it.
thread_local std::unique_ptr<imaging::DrawSurface> maskSurface;
thread_local imaging::DrawSurface *previousSurface = nullptr;

}  // namespace

imaging::OwnedImage CreateImageHeader(int32_t width, int32_t height, int32_t kind) {
    switch (kind) {
        case kColorImage: return imaging::CreateHeader(3, 8, "RGB", "BGR", width, height);
        case kGrayImage: return imaging::CreateHeader(1, 8, "GRAY", "GRAY", width, height);
        case kFloatImage: return imaging::CreateHeader(1, 32, "GRAY", "GRAY", width, height);
        default: return nullptr;
    }
}

void BeginMaskDrawing(WorkImage *mask, int32_t rowStride) {
    if (mask == nullptr || rowStride < mask->width) return;
    // The surface must not reach past the mask's pixel block.
    if (mask->imageSize > 0 && static_cast<int64_t>(rowStride) * (mask->height - 1) + mask->width > mask->imageSize)
        return;
    auto surface = imaging::CreateDrawSurface(mask->width, mask->height, 8, rowStride, mask->imageData);
    if (!surface) return;
    // A pass that was never ended leaves its previous surface as the one to come back to.
    imaging::DrawSurface *before = imaging::MakeCurrentSurface(surface.get());
    if (!maskSurface) previousSurface = before;
    maskSurface = std::move(surface);
}

void EndMaskDrawing() {
    if (!maskSurface) return;
    imaging::MakeCurrentSurface(previousSurface);
    previousSurface = nullptr;
    maskSurface.reset();
}

int32_t RoundToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::nearbyint(value));  // the default rounding mode: ties to even
}

}  // namespace morvalen
