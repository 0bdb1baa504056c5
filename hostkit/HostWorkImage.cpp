// Working images lent to a module, and conversions to and from the host's pictures.
#include "HostWorkImage.h"

#include "morvalen/Effect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace host {

namespace {

// Copies at most four bytes and zero-fills the rest, so "GRAY" fills the field exactly with no
// terminating zero, while "RGB" keeps one zero byte after it.
void FillText(char (&field)[4], const char *text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
}

// Copies rows from a top-down QImage into a bottom-up working image of the same geometry and
// clears each row's padding, so that every byte of the block is written once.
void CopyFlipped(const uchar *topDown, qsizetype topDownStride, uint8_t *bottomUp, int32_t bottomUpStride,
                 int32_t height, std::size_t rowBytes) {
    // y counts rows of the top-down source, and storage row height-1-y receives each one, so the
    // source's top row (y = 0) lands in the highest storage row.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bottomUp + static_cast<std::ptrdiff_t>(height - 1 - y) * bottomUpStride;
        std::memcpy(row, topDown + y * topDownStride, rowBytes);
        // The padding is the stride minus the row bytes: a 5-pixel colour row copies 15 bytes and
        // zeroes 1 of a 16-byte stride.
        std::memset(row + rowBytes, 0, static_cast<std::size_t>(bottomUpStride) - rowBytes);
    }
}

}  // namespace

// Worked out in 64 bits so that a large width times 3 cannot overflow before Fits checks it. For
// example, width 5 in colour gives 15 bytes, rounded up to 16; width 5 in grey gives 5, rounded up
// to 8.
int64_t HostWorkImage::StrideFor(int32_t width, Kind kind) {
    const int64_t bytes = static_cast<int64_t>(width) * (kind == Kind::Color ? 3 : 1);
    return (bytes + 3) / 4 * 4;
}

bool HostWorkImage::Fits(int32_t width, int32_t height, Kind kind) {
    // The whole block, padding included, must fit imageSize, a 32-bit field that FillHeader fills;
    // zero and negative sizes are refused as well.
    return width > 0 && height > 0 && StrideFor(width, kind) * height <= std::numeric_limits<int32_t>::max();
}

HostWorkImage::HostWorkImage(int32_t width, int32_t height, Kind kind, Fill fill) : pixels_(nullptr, FreeBlock{true}) {
    if (!Fits(width, height, kind)) throw std::length_error("working image too large");
    // Fits has already bounded this product to int32 range, so the conversion to size_t is exact.
    const auto size = static_cast<std::size_t>(StrideFor(width, kind) * height);
    // calloc: a large block comes fresh from the system already zero, so zeroing costs nothing
    // until the module touches the pixels.
    void *block = fill == Fill::Zero ? std::calloc(size, 1) : std::malloc(size);
    // Fill::Overwritten takes malloc's unset bytes; the caller must then write every pixel and all
    // row padding itself.
    if (block == nullptr) throw std::bad_alloc();
    pixels_.reset(static_cast<uint8_t *>(block));
    // FillHeader reads pixels_, so it runs only after the block is stored.
    FillHeader(width, height, kind);
}

// The deleter is marked as not owning, so destruction leaves the borrowed pixels alone; the caller
// keeps them alive for as long as this image exists.
HostWorkImage::HostWorkImage(uint8_t *borrowed, int32_t width, int32_t height, Kind kind)
    : pixels_(borrowed, FreeBlock{false}) {
    if (!Fits(width, height, kind)) throw std::length_error("working image too large");
    FillHeader(width, height, kind);
}

// Both data pointers are the block's start, which is storage row 0, and imageSize counts the whole
// block, padding included.
void HostWorkImage::FillHeader(int32_t width, int32_t height, Kind kind) {
    const bool color = kind == Kind::Color;
    const int32_t stride = static_cast<int32_t>(StrideFor(width, kind));
    header_.headerSize = sizeof(WorkImage);
    header_.id = 0;
    header_.channels = color ? 3 : 1;
    header_.alphaChannel = 0;
    header_.depth = 8;
    FillText(header_.colorModel, color ? "RGB" : "GRAY");
    FillText(header_.channelSeq, color ? "BGR" : "GRAY");
    header_.dataOrder = 0;
    header_.origin = 1;
    header_.align = 4;
    header_.width = width;
    header_.height = height;
    header_.imageSize = stride * height;
    header_.imageData = pixels_.get();
    header_.widthStep = stride;
    header_.imageDataOrigin = pixels_.get();
    // answer_ points at this object as the HostBitmap and at header_, so both views reach the same
    // pixels; these pointers stay valid only because the class can be neither copied nor moved.
    answer_.bitmap = this;
    answer_.image = &header_;
}

void HostWorkImage::FreeBlock::operator()(uint8_t *block) const {
    if (owned) std::free(block);
}

// Both bounds are clamped to [0, height], with end never below first, so an out-of-range or
// reversed range does nothing.
void HostWorkImage::Prefault(int32_t first, int32_t end) {
#ifdef MADV_POPULATE_WRITE
    first = std::clamp(first, 0, header_.height);
    end = std::clamp(end, first, header_.height);
    if (!pixels_ || first == end) return;
    // Whole pages inside the rows only: the pages at either end may belong to other blocks.
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<uintptr_t>(StorageRow(first));
    const auto to = reinterpret_cast<uintptr_t>(StorageRow(0)) + static_cast<uintptr_t>(end) * header_.widthStep;
    // start rounds up and stop rounds down to page boundaries: with 4096-byte pages, rows spanning
    // addresses 1000 to 9000 give start 4096 and stop 8192, which is one page.
    const uintptr_t start = (from + page - 1) / page * page, stop = to / page * page;
    // The result is ignored: it is only a hint, and any page it leaves out is mapped on first
    // touch.
    if (stop > start) ::madvise(reinterpret_cast<void *>(start), stop - start, MADV_POPULATE_WRITE);
#else
    (void)first;
    (void)end;
#endif
}

void SplitAcrossCores(int64_t count, int64_t bytesPerItem,
                      const std::function<void(int64_t first, int64_t end)> &work) {
    if (count <= 0) return;
    constexpr int64_t kBytesPerPart = int64_t{1} << 20;
    constexpr int64_t kMostParts = 8;  // memory copies gain little from more threads than this
    // worth is the number of whole megabytes in the job, at least 1. For example, 3000 rows of
    // 4000 bytes is 12,000,000 bytes, or 11 megabytes, so on 16 cores parts comes to 8.
    const int64_t worth = std::max<int64_t>(1, count * std::max<int64_t>(bytesPerItem, 1) / kBytesPerPart);
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const int64_t parts = std::min<int64_t>({cores, kMostParts, worth, count});
    // The parts split evenly by integer division: count 10 with 3 parts gives [0,3), [3,6) and
    // [6,10).
    const auto bound = [count, parts](int64_t part) { return count * part / parts; };
    // Each jthread joins in its destructor when `helpers` goes out of scope, so the function
    // returns only after every helper has finished, and the helpers' reference to `work` stays
    // valid.
    std::vector<std::jthread> helpers;
    // Part 0 belongs to the calling thread, so helpers start from part 1. `part` stops at the
    // first thread that cannot be started.
    int64_t part = 1;
    try {
        for (; part < parts; ++part)
            helpers.emplace_back([&work, first = bound(part), end = bound(part + 1)] { work(first, end); });
    } catch (const std::system_error &) {
        // No thread to be had: the calling thread does the parts left over.
    }
    work(bound(0), bound(1));
    // This covers the parts whose thread could not be started, from the failed one to the end.
    for (int64_t rest = part; rest < parts; ++rest) work(bound(rest), bound(rest + 1));
}

// Turns a toolkit row number into a storage row: row 0, the top, is storage row height-1.
uint8_t *HostWorkImage::ScanLine(int32_t row) {
    if (row < 0 || row >= header_.height) return nullptr;
    return StorageRow(header_.height - 1 - row);
}

bool IsDocumentFormat(const QImage &picture) {
    return picture.format() == QImage::Format_BGR888 ||
           (picture.format() == QImage::Format_RGB32 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
}

QImage ToDocumentFormat(const QImage &picture) {
    if (IsDocumentFormat(picture)) return picture;
    return picture.convertToFormat(Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? QImage::Format_RGB32 : QImage::Format_BGR888);
}

std::unique_ptr<HostWorkImage> MakeColorImage(const QImage &picture) {
    // RGB32 is read pixel by pixel through qBlue, qGreen and qRed, which drops the fourth byte.
    // Fill::Overwritten is allowed here because every pixel and all row padding are written below.
    if (picture.format() == QImage::Format_RGB32) {
        auto image = std::make_unique<HostWorkImage>(picture.width(), picture.height(), HostWorkImage::Kind::Color,
                                                     HostWorkImage::Fill::Overwritten);
        const int32_t width = image->Width(), height = image->Height();
        // Example: width 5 gives stride 16 and 1 padding byte.
        const std::size_t padding = static_cast<std::size_t>(image->Stride()) - static_cast<std::size_t>(width) * 3;
        for (int32_t y = 0; y < height; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            uint8_t *out = image->StorageRow(height - 1 - y);
            for (int32_t x = 0; x < width; ++x, out += 3) {
                out[0] = static_cast<uint8_t>(qBlue(in[x]));
                out[1] = static_cast<uint8_t>(qGreen(in[x]));
                out[2] = static_cast<uint8_t>(qRed(in[x]));
            }
            // out now points just past the row's last pixel, at the padding.
            std::memset(out, 0, padding);
        }
        return image;
    }
    // Any other format goes through one conversion to BGR888, whose rows match a working image's
    // byte for byte, so a flipped row copy finishes the job.
    const QImage bgr =
        picture.format() == QImage::Format_BGR888 ? picture : picture.convertToFormat(QImage::Format_BGR888);
    auto image = std::make_unique<HostWorkImage>(bgr.width(), bgr.height(), HostWorkImage::Kind::Color,
                                                 HostWorkImage::Fill::Overwritten);
    CopyFlipped(bgr.constBits(), bgr.bytesPerLine(), image->StorageRow(0), image->Stride(), image->Height(),
                static_cast<std::size_t>(image->Width()) * 3);
    return image;
}

std::unique_ptr<HostWorkImage> MakeGrayImage(const QImage &picture) {
    // Grey pictures as they are; any other in red, green, blue, alpha order for the effect
    // library's grey conversion, the one every host shares.
    const bool gray = picture.format() == QImage::Format_Grayscale8 || picture.format() == QImage::Format_Grayscale16;
    // Grayscale16 is reduced to 8-bit grey. Every other format becomes four bytes per pixel, the
    // pixel step given to GrayPicture below.
    const QImage pixels = picture.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888);
    auto image = std::make_unique<HostWorkImage>(pixels.width(), pixels.height(), HostWorkImage::Kind::Gray);
    // Storage row 0 is the bottom row: the top row goes last.
    const int32_t height = image->Height();
    // The negative stride lets GrayPicture walk the picture's rows in their own top-down order
    // while each row lands in the matching storage row, with no separate flip.
    morvalen::effect::GrayPicture(
        {pixels.constBits(), pixels.width(), height, pixels.bytesPerLine(), gray ? 1 : 4},
        {image->StorageRow(height - 1), image->Width(), height, -static_cast<std::ptrdiff_t>(image->Stride()), 1});
    return image;
}

namespace {

QImage ToTopDown(const HostWorkImage &image, QImage::Format format, int32_t channels) {
    QImage picture(image.Width(), image.Height(), format);
    // A picture that could not be allocated is null and is returned as it is, with no rows
    // written.
    if (picture.isNull()) return picture;
    const std::size_t rowBytes = static_cast<std::size_t>(image.Width()) * channels;
    // Only width * channels bytes per row are copied: the working image's padding is dropped, and
    // the QImage's own row padding is left as allocated.
    for (int32_t y = 0; y < image.Height(); ++y)
        std::memcpy(picture.scanLine(y), image.StorageRow(image.Height() - 1 - y), rowBytes);
    return picture;
}

}  // namespace

QImage ToPicture(const HostWorkImage &image) { return ToTopDown(image, QImage::Format_BGR888, 3); }

bool CopyInto(const HostWorkImage &image, QImage *picture) {
    // A mismatch is refused rather than converted, so the caller's picture keeps its size and
    // format.
    if (picture->width() != image.Width() || picture->height() != image.Height() || !IsDocumentFormat(*picture))
        return false;
    const int32_t width = image.Width(), height = image.Height();
    const bool threeBytes = picture->format() == QImage::Format_BGR888;
    uchar *const pixels = picture->bits();  // detaches here, on this thread, before the rows are shared out
    const qsizetype stride = picture->bytesPerLine();
    // Each item is one picture row of bytesPerLine bytes, which decides how many threads are worth
    // starting. The rows of different parts never overlap, so no two threads write the same bytes.
    SplitAcrossCores(height, stride, [&](int64_t first, int64_t end) {
        for (auto y = static_cast<int32_t>(first); y < end; ++y) {
            const uint8_t *in = image.StorageRow(height - 1 - y);
            uchar *row = pixels + y * stride;
            if (threeBytes) {
                std::memcpy(row, in, static_cast<std::size_t>(width) * 3);
                continue;
            }
            auto *out = reinterpret_cast<QRgb *>(row);
            // The stored blue, green and red bytes become an RGB32 pixel; qRgb sets alpha to 255.
            for (int32_t x = 0; x < width; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
        }
    });
    return true;
}

QImage ToGrayPicture(const HostWorkImage &image) { return ToTopDown(image, QImage::Format_Grayscale8, 1); }

}  // namespace host
