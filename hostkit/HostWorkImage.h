// Working images as this host hands them to a module, and the conversions between them and the
// host's own pictures.
//
// Everything here holds for every image: 8-bit pixels, one block of memory, rows padded to a
// multiple of 4 bytes and stored bottom-up (storage row 0, at the lowest address, is the bottom
// row on screen), three-channel pixels in the order blue, green, red. The host's pictures are
// QImage::Format_RGB32 (on a little-endian machine, where its first three bytes are blue, green,
// red), or Format_BGR888 (rows of the same bytes top-down with the same padding); either converts
// in one pass.
#ifndef MORVALEN_HOST_WORK_IMAGE_H
#define MORVALEN_HOST_WORK_IMAGE_H

#include "morvalen/HostProtocol.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

namespace host {

// An image the host lends to a module: the pixel block (its own, or borrowed), a fully filled WorkImage header
// over it, a HostBitmap view of the same rows and the HostImage record that points to both.
// Neither copyable nor movable: the module keeps the addresses for the whole run.
class HostWorkImage final : public HostBitmap {
public:
    enum class Kind { Color, Gray };

    enum class Fill { Zero, Overwritten };

    // Zero-filled pixels, or (Fill::Overwritten) pixels the caller writes in full at once. Throws
    // std::length_error when the block would not fit the header's 32-bit size field,
    // std::bad_alloc when memory runs out.
    HostWorkImage(int32_t width, int32_t height, Kind kind, Fill fill = Fill::Zero);
    // Over pixels it does not own: StrideFor(width, kind) * height bytes, rows bottom-up, that
    // outlive the image. Throws std::length_error like the constructor above.
    HostWorkImage(uint8_t *borrowed, int32_t width, int32_t height, Kind kind);
    HostWorkImage(const HostWorkImage &) = delete;
    HostWorkImage &operator=(const HostWorkImage &) = delete;
    ~HostWorkImage() = default;

    // HostBitmap: rows as a toolkit counts them, 0 at the top; null outside the picture.
    uint8_t *ScanLine(int32_t row) override;
    void Unused() override {}
    int32_t GetHeight() override { return header_.height; }
    int32_t GetWidth() override { return header_.width; }

    WorkImage *Header() { return &header_; }
    HostImage *Answer() { return &answer_; }
    int32_t Width() const { return header_.width; }
    int32_t Height() const { return header_.height; }
    int32_t Stride() const { return header_.widthStep; }
    // A row in storage order: 0 is the bottom row on screen.
    uint8_t *StorageRow(int32_t row) { return pixels_.get() + static_cast<std::ptrdiff_t>(row) * header_.widthStep; }
    const uint8_t *StorageRow(int32_t row) const {
        return pixels_.get() + static_cast<std::ptrdiff_t>(row) * header_.widthStep;
    }

    // Maps in the pages of storage rows [first, end) now, in one call rather than a page fault for each page on
    // first touch; the pixels stay as they are. Only a hint: where the system cannot, pages come on first touch.
    void Prefault(int32_t first, int32_t end);

    // The row stride of an image of this kind and width: padded to a multiple of 4 bytes.
    static int64_t StrideFor(int32_t width, Kind kind);
    // Whether an image of this size fits the header's fields at all.
    static bool Fits(int32_t width, int32_t height, Kind kind);

private:
    void FillHeader(int32_t width, int32_t height, Kind kind);

    struct FreeBlock {
        bool owned;
        void operator()(uint8_t *block) const;
    };
    std::unique_ptr<uint8_t[], FreeBlock> pixels_;
    WorkImage header_{};
    HostImage answer_{};
};

// Runs work(first, end) over consecutive parts of [0, count) that together cover it once: on every core (eight
// at most), the calling thread's included, as far as each part holds a megabyte or more (`bytesPerItem` each item),
// else in one part on the calling thread. Returns when every part is done. For passes over whole pictures while no
// module runs; `work` must not throw.
void SplitAcrossCores(int64_t count, int64_t bytesPerItem, const std::function<void(int64_t first, int64_t end)> &work);

// Whether a picture is in one of the host's own formats (see above).
bool IsDocumentFormat(const QImage &picture);
// The picture in one of the host's own formats, converted only when it is in neither.
QImage ToDocumentFormat(const QImage &picture);

// A three-channel working image holding the picture (any QImage format; the host's own formats
// convert without an intermediate copy). Throws like the constructor.
std::unique_ptr<HostWorkImage> MakeColorImage(const QImage &picture);

// A one-channel working image of the picture's grey values, for a background tile: a grey
// picture as it is, any other by the effect library's GrayPicture (BT.601 weights in 8-bit fixed
// point, alpha ignored).
std::unique_ptr<HostWorkImage> MakeGrayImage(const QImage &picture);

// The picture held by a three-channel working image, as Format_BGR888.
QImage ToPicture(const HostWorkImage &image);

// Writes a three-channel working image into a picture of the same size in a host format, in
// place (the picture detaches first when it shares its pixels). False when size or format differ.
bool CopyInto(const HostWorkImage &image, QImage *picture);

// The same for a one-channel working image, as Format_Grayscale8.
QImage ToGrayPicture(const HostWorkImage &image);

}  // namespace host

#endif
