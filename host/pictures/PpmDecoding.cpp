// Binary PPM files converted band by band, one band of rows per core. From a file, each band reads
// its rows through a small buffer of its own, so the file is never held whole in memory.
#include "PpmDecoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>
#include <vector>
#include <unistd.h>

namespace host {

namespace {

// Qt's reader refuses larger sides.
constexpr int kMaxSide = 32767;
// Pixel bytes below which a picture is converted on one thread only, and the bytes a band reads
// from a file at a time.
constexpr qint64 kBytesPerThread = qint64{4} << 20;
constexpr qint64 kReadBytes = qint64{1} << 20;

// The white space of the header, as Qt's reader knows it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one number of the header at `*at`: white space and comment lines before it, then digits,
// then one white-space byte. Nothing when the header ends first, or the number is followed by
// anything else (Qt's reader reads a comment right after a number otherwise than the format says).
std::optional<int> ReadNumber(const char *head, qsizetype size, qsizetype *at) {
    qsizetype i = *at;
    while (i < size && !IsDigit(head[i])) {
        if (head[i] == '#') {
            while (i < size && head[i] != '\n') ++i;
        } else if (!IsSpace(head[i])) {
            return std::nullopt;
        }
        ++i;
    }
    int value = 0;
    for (; i < size && IsDigit(head[i]); ++i) {
        value = value * 10 + (head[i] - '0');
        if (value > kMaxSide) return std::nullopt;
    }
    if (i >= size || !IsSpace(head[i])) return std::nullopt;
    *at = i + 1;
    return value;
}

// Red, green, blue in; blue, green, red out.
void ToBgr(const uchar *in, uchar *out, int width) {
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// The picture the pixels go into, with its row padding cleared.
QImage NewPicture(const PpmLayout &layout) {
    QImage picture(layout.width, layout.height, QImage::Format_BGR888);
    if (picture.isNull()) return picture;
    const qsizetype rowBytes = static_cast<qsizetype>(layout.width) * 3;
    const qsizetype padding = picture.bytesPerLine() - rowBytes;
    if (padding > 0)
        for (int y = 0; y < layout.height; ++y) std::fill_n(picture.scanLine(y) + rowBytes, padding, uchar{0});
    return picture;
}

// Runs `convert(firstRow, endRow)` over bands of rows, on every core for a large picture; false when
// a band fails.
template <typename Convert>
bool ConvertInBands(const PpmLayout &layout, const Convert &convert) {
    const qint64 threads =
        std::clamp<qint64>(layout.DataBytes() / kBytesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    const int rowsPerBand = static_cast<int>((layout.height + threads - 1) / threads);
    std::atomic<bool> failed{false};
    const auto band = [&](int first) {
        try {
            if (!convert(first, std::min(first + rowsPerBand, layout.height))) failed = true;
        } catch (const std::exception &) {
            failed = true;
        }
    };
    try {
        std::vector<std::jthread> helpers;
        for (int first = rowsPerBand; first < layout.height; first += rowsPerBand) helpers.emplace_back(band, first);
        band(0);
    } catch (const std::exception &) {
        return false;
    }
    return !failed;
}

// All of `size` bytes at `offset`; false when the file ends first or cannot be read.
bool ReadAt(int fd, uchar *to, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, to, static_cast<size_t>(std::min<qint64>(size, 1 << 30)), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        size -= got;
        offset += got;
    }
    return true;
}

}  // namespace

std::optional<PpmLayout> ReadPpmHeader(const char *head, qsizetype size) {
    if (size < 3 || head[0] != 'P' || head[1] != '6' || !IsSpace(head[2])) return std::nullopt;
    qsizetype at = 3;
    const std::optional<int> width = ReadNumber(head, size, &at);
    const std::optional<int> height = width ? ReadNumber(head, size, &at) : std::nullopt;
    const std::optional<int> maxValue = height ? ReadNumber(head, size, &at) : std::nullopt;
    if (!maxValue || *width < 1 || *height < 1 || *maxValue != 255) return std::nullopt;
    return PpmLayout{*width, *height, at};
}

QImage DecodePpmDirectly(const QByteArray &bytes, double maxPixels) {
    const std::optional<PpmLayout> layout = ReadPpmHeader(bytes.constData(), bytes.size());
    if (!layout || static_cast<double>(layout->width) * layout->height > maxPixels ||
        bytes.size() - layout->dataOffset < layout->DataBytes())
        return {};
    QImage picture = NewPicture(*layout);
    if (picture.isNull()) return {};
    const auto *pixels = reinterpret_cast<const uchar *>(bytes.constData()) + layout->dataOffset;
    const qsizetype rowBytes = static_cast<qsizetype>(layout->width) * 3;
    uchar *const out = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const bool converted = ConvertInBands(*layout, [&](int first, int end) {
        for (int y = first; y < end; ++y) ToBgr(pixels + y * rowBytes, out + y * stride, layout->width);
        return true;
    });
    return converted ? picture : QImage();
}

QImage ReadPpmDirectly(int fd, qint64 fileSize, const PpmLayout &layout) {
    if (fileSize - layout.dataOffset < layout.DataBytes()) return {};
    QImage picture = NewPicture(layout);
    if (picture.isNull()) return {};
    const qint64 rowBytes = static_cast<qint64>(layout.width) * 3;
    const int rowsPerRead = static_cast<int>(std::max<qint64>(1, kReadBytes / rowBytes));
    uchar *const out = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const bool converted = ConvertInBands(layout, [&](int first, int end) {
        std::vector<uchar> buffer(static_cast<size_t>(rowsPerRead * rowBytes));
        for (int y = first; y < end; y += rowsPerRead) {
            const int rows = std::min(rowsPerRead, end - y);
            if (!ReadAt(fd, buffer.data(), rows * rowBytes, layout.dataOffset + y * rowBytes)) return false;
            for (int row = 0; row < rows; ++row)
                ToBgr(buffer.data() + row * rowBytes, out + (y + row) * stride, layout.width);
        }
        return true;
    });
    return converted ? picture : QImage();
}

}  // namespace host
