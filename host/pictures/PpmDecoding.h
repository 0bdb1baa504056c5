// A direct decoder for binary PPM files of 8 bits a sample (P6 with a maximum value of 255), the
// plain form large pictures are often handed over in. It converts the file's red-green-blue pixels
// straight into the host's three-byte layout (QImage::Format_BGR888), on every core, and takes
// over from Qt's reader only for headers that reader reads the same way; every other PPM file (a
// header with a comment right after a number, other sample sizes, sizes above 32767, data that
// ends early) is left to Qt's reader and the damage checks, as before.
#ifndef MORVALEN_HOST_PPM_DECODING_H
#define MORVALEN_HOST_PPM_DECODING_H

#include <QByteArray>
#include <QImage>

#include <optional>

namespace host {

// Where a binary PPM file's pixels are: its size, and the offset of its first pixel byte (rows of
// width * 3 bytes follow, top row first).
struct PpmLayout {
    int width = 0;
    int height = 0;
    qsizetype dataOffset = 0;

    qint64 DataBytes() const { return static_cast<qint64>(width) * height * 3; }
};

// The layout of the file starting with `head` (its first `size` bytes), when the header is one this
// decoder takes and lies entirely within them; nothing otherwise.
std::optional<PpmLayout> ReadPpmHeader(const char *head, qsizetype size);

// The whole picture from a file held in memory; a null one when the file is not of that kind, its
// data ends early or it has more than `maxPixels` pixels.
QImage DecodePpmDirectly(const QByteArray &bytes, double maxPixels);

// The whole picture from an open file (read with pread, so the file position does not matter) of
// `fileSize` bytes whose header `layout` describes; a null one when the file is shorter than its
// pixels, cannot be read or the picture cannot be allocated. The caller checks the pixel budget.
QImage ReadPpmDirectly(int fd, qint64 fileSize, const PpmLayout &layout);

}  // namespace host

#endif
