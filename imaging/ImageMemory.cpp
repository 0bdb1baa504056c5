// Headers, pixel allocation, clone and release.
//
// An image made here is a LibraryImage: the WorkImage header followed by the pixel block the
// library allocated for it. Release frees that block and never the memory a header merely points
// at, so a header laid over a host's bitmap can be released without touching the bitmap.
#include "ImageView.h"
#include "morvalen/ImageLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace morvalen::imaging {
namespace {

// aligned_alloc is given a size rounded up to a multiple of this alignment, as Allocate does
// below.
constexpr std::size_t kPixelAlignment = 64;

// A header made by CreateHeader, which owns the pixel block that Allocate gives it; AsLibraryImage
// recognises it by its imageId.
struct LibraryImage : WorkImage {
    OwnedPixels pixels;
};

// True when any bit of `part` is set in `parts`.
bool Asked(ReleaseParts parts, ReleaseParts part) {
    return (static_cast<int32_t>(parts) & static_cast<int32_t>(part)) != 0;
}

// The header's library record, or null when the header was not made here. Headers made here
// carry their own address in `imageId`, a field that every host header leaves null.
LibraryImage *AsLibraryImage(WorkImage *image) {
    if (image == nullptr || image->imageId != image) return nullptr;
    return static_cast<LibraryImage *>(image);
}

// Zero-fills the four bytes, then copies at most four characters, so "GRAY" fills the field with
// no terminating zero, and a null text leaves it all zeros.
void CopyText(char (&field)[4], const char *text) {
    std::memset(field, 0, sizeof field);
    if (text != nullptr) std::memcpy(field, text, std::min<std::size_t>(std::strlen(text), sizeof field));
}

// Refuses host headers and a depth that disagrees with the sample size (1 byte needs depth 8, 4
// bytes depth 32). The old block is freed and the pointers cleared first, so a failed allocation
// leaves the image with no pixels at all.
bool Allocate(WorkImage *image, int32_t bytesPerSample) {
    LibraryImage *own = AsLibraryImage(image);
    if (own == nullptr || own->depth != bytesPerSample * 8) return false;
    const int64_t bytes = static_cast<int64_t>(own->widthStep) * own->height;
    own->pixels.reset();
    own->imageData = own->imageDataOrigin = nullptr;
    own->imageSize = 0;
    // Rounded up to the alignment: 300 bytes become 320. imageSize keeps the unrounded count.
    const std::size_t rounded =
        (static_cast<std::size_t>(bytes) + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
    auto *block = static_cast<uint8_t *>(std::aligned_alloc(kPixelAlignment, rounded));
    if (block == nullptr) return false;
    own->pixels.reset(block);
    own->imageData = own->imageDataOrigin = block;
    own->imageSize = static_cast<int32_t>(bytes);
    return true;
}

}  // namespace

void ImageReleaser::operator()(WorkImage *image) const noexcept { ReleaseImage(image); }

void PixelBlockReleaser::operator()(uint8_t *pixels) const noexcept { std::free(pixels); }

// Accepts only 8-bit images with 1 or 3 channels and 32-bit images with 1 channel. The header has
// no pixels until AllocateImage or AllocateFloatImage runs.
OwnedImage CreateHeader(int32_t channels, int32_t depth, const char *colorModel, const char *channelSeq, int32_t width,
                        int32_t height) {
    const bool kindOk = (depth == 8 && (channels == 1 || channels == 3)) || (depth == 32 && channels == 1);
    if (!kindOk || width <= 0 || height <= 0) return nullptr;
    const int32_t stride = detail::PaddedRowBytes(width, channels, depth / 8);
    if (stride == 0 || static_cast<int64_t>(stride) * height > INT32_MAX) return nullptr;

    auto image = std::make_unique<LibraryImage>();
    WorkImage &h = *image;
    // Zeroes every base field, so those not set below (such as imageData) start at 0.
    h = WorkImage{};
    h.headerSize = static_cast<int32_t>(sizeof(WorkImage));
    h.channels = channels;
    h.depth = depth;
    CopyText(h.colorModel, colorModel);
    CopyText(h.channelSeq, channelSeq);
    h.dataOrder = 0;
    h.origin = 1;
    h.align = 4;
    h.width = width;
    h.height = height;
    h.widthStep = stride;
    // Pointing imageId at itself is what marks the header as library-made for AsLibraryImage and
    // Allocate.
    h.imageId = image.get();
    return OwnedImage(image.release());
}

bool AllocateImage(WorkImage *image, bool fill, uint8_t value) {
    if (!Allocate(image, 1)) return false;
    // The fill covers the whole block, row padding included.
    if (fill) std::memset(image->imageData, value, static_cast<std::size_t>(image->imageSize));
    return true;
}

bool AllocateFloatImage(WorkImage *image, bool fill, float value) {
    if (!Allocate(image, 4)) return false;
    if (fill) {
        // Only the `width` floats of each row are filled; the padding bytes are not written.
        for (int32_t y = 0; y < image->height; ++y) {
            auto *row = reinterpret_cast<float *>(image->imageData + static_cast<intptr_t>(y) * image->widthStep);
            std::fill(row, row + image->width, value);
        }
    }
    return true;
}

OwnedImage CloneImage(const WorkImage *image) {
    const auto view = detail::Inspect(image);
    if (!view) return nullptr;
    const bool isFloat = view->depth == detail::Depth::F32;
    // An empty colour model or channel sequence is passed as null, so CopyText leaves the copy's
    // field zeroed.
    OwnedImage copy = CreateHeader(view->channels, isFloat ? 32 : 8, image->colorModel[0] ? image->colorModel : nullptr,
                                   image->channelSeq[0] ? image->channelSeq : nullptr, view->width, view->height);
    if (!copy) return nullptr;
    const bool allocated = isFloat ? AllocateFloatImage(copy.get(), false, 0.0f) : AllocateImage(copy.get(), false, 0);
    // Returning here destroys `copy` through its owning pointer, which releases the header.
    if (!allocated) return nullptr;
    const auto target = detail::Inspect(copy.get());
    // Only rowBytes() per row is copied, so the source's stride and padding do not carry over.
    for (int32_t y = 0; y < view->height; ++y) std::memcpy(target->row(y), view->row(y), view->rowBytes());
    return copy;
}

// Host headers are left alone and give null. With Pixels asked, the block is freed. Without
// HeaderOnly the header stays. With it, the header is deleted and any block still held is handed
// back to the caller.
OwnedPixels DeallocateImage(WorkImage *image, ReleaseParts parts) {
    LibraryImage *own = AsLibraryImage(image);
    if (own == nullptr) return nullptr;
    if (Asked(parts, ReleaseParts::Pixels) && own->pixels) {
        // A header since laid over other memory keeps pointing there.
        if (own->imageDataOrigin == own->pixels.get()) {
            own->imageData = own->imageDataOrigin = nullptr;
            own->imageSize = 0;
        }
        own->pixels.reset();
    }
    if (!Asked(parts, ReleaseParts::HeaderOnly)) return nullptr;
    OwnedPixels kept = std::move(own->pixels);
    delete own;
    return kept;
}

// Passes Everything, and since the result is discarded, any block handed back is freed right away.
void ReleaseImage(WorkImage *image) { DeallocateImage(image, ReleaseParts::Everything); }

namespace detail {

// 64-bit arithmetic, then rounded up to 4: width 5 with 3 one-byte channels gives 15, padded to
// 16. 0 means overflow or a non-positive size.
int32_t PaddedRowBytes(int32_t width, int32_t channels, int32_t bytesPerSample) {
    const int64_t bytes = static_cast<int64_t>(width) * channels * bytesPerSample;
    const int64_t padded = (bytes + 3) / 4 * 4;
    return padded > INT32_MAX || padded <= 0 ? 0 : static_cast<int32_t>(padded);
}

std::optional<View> Inspect(const WorkImage *image, int32_t channels, Depth depth) {
    if (image == nullptr || image->imageData == nullptr || image->width <= 0 || image->height <= 0) return std::nullopt;
    // Fields a host left at 0 take what the caller expects; filled ones must agree with it.
    if (channels != 0 && image->channels != 0 && image->channels != channels) return std::nullopt;
    if (image->depth != 0 && image->depth != static_cast<int32_t>(depth)) return std::nullopt;
    View v;
    v.data = image->imageData;
    v.width = image->width;
    v.height = image->height;
    // A header with 0 channels becomes the expected count, or 1 when the caller expects any.
    v.channels = image->channels != 0 ? image->channels : (channels != 0 ? channels : 1);
    v.depth = depth;
    if (v.channels != 1 && v.channels != 3) return std::nullopt;
    if (v.depth == Depth::F32 && v.channels != 1) return std::nullopt;
    const int32_t padded = PaddedRowBytes(v.width, v.channels, v.depth == Depth::F32 ? 4 : 1);
    if (padded == 0) return std::nullopt;
    // A widthStep of 0 takes the padded row length. A set widthStep may be larger, but not shorter
    // than the row's pixels.
    v.stride = image->widthStep != 0 ? image->widthStep : padded;
    if (v.stride < v.rowBytes()) return std::nullopt;
    return v;
}

std::optional<View> Inspect(const WorkImage *image) {
    if (image == nullptr) return std::nullopt;
    // Channels 0 accepts whatever the header declares.
    return Inspect(image, 0, image->depth == 32 ? Depth::F32 : Depth::U8);
}

}  // namespace detail
}  // namespace morvalen::imaging
