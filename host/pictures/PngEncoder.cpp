// Parallel PNG encoding: bands of rows filtered and deflated by threads, joined into one stream.
//
// Each row gets filter None when at least half of its pixels repeat their left neighbour (the
// flat strokes of a painted picture, where long matches compress best unfiltered), else Sub (a
// photograph). Every band but the last ends with a sync flush (an empty stored block, so the
// band's bits end on a byte boundary and the next band's blocks follow on), the last band with
// the final block; the zlib header goes in front of the first and the Adler-32 checksum,
// combined from the bands' own, after the last. The calling thread hands the pieces out in file
// order as the workers finish them, so that writing the file overlaps deflating its later bands.
#include "PngEncoder.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace host {

namespace {

// Raw bytes of filtered rows a band holds at most (one row at least).
constexpr qsizetype kBandBytes = 1 << 20;

void PutU32(char *at, uint32_t value) {
    at[0] = static_cast<char>(value >> 24);
    at[1] = static_cast<char>(value >> 16);
    at[2] = static_cast<char>(value >> 8);
    at[3] = static_cast<char>(value);
}

uLong Crc(uLong crc, const char *data, qsizetype size) {
    return crc32_z(crc, reinterpret_cast<const Bytef *>(data), static_cast<z_size_t>(size));
}

// A complete chunk: length, type, data, CRC.
QByteArray Chunk(const char (&type)[5], const QByteArray &data) {
    QByteArray chunk(12 + data.size(), Qt::Uninitialized);
    PutU32(chunk.data(), static_cast<uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::memcpy(chunk.data() + 8, data.constData(), static_cast<size_t>(data.size()));
    PutU32(chunk.data() + 8 + data.size(),
           static_cast<uint32_t>(Crc(crc32(0, nullptr, 0), chunk.constData() + 4, 4 + data.size())));
    return chunk;
}

QByteArray U32(uint32_t value) {
    QByteArray bytes(4, Qt::Uninitialized);
    PutU32(bytes.data(), value);
    return bytes;
}

// The chunks between the header and the pixels that Qt's writer also writes.
void AppendMetadata(const QImage &picture, QByteArray *head) {
    if (picture.dotsPerMeterX() > 0 || picture.dotsPerMeterY() > 0)
        *head +=
            Chunk("pHYs", U32(static_cast<uint32_t>(std::max(picture.dotsPerMeterX(), 0))) +
                              U32(static_cast<uint32_t>(std::max(picture.dotsPerMeterY(), 0))) + QByteArray(1, '\1'));
    if (!picture.offset().isNull())
        *head += Chunk("oFFs", U32(static_cast<uint32_t>(picture.offset().x())) +
                                   U32(static_cast<uint32_t>(picture.offset().y())) + QByteArray(1, '\0'));
    if (picture.colorSpace().isValid()) {
        const QByteArray profile = picture.colorSpace().iccProfile();
        QByteArray name = picture.colorSpace().description().toLatin1().left(79).replace('\0', ' ').trimmed();
        if (name.isEmpty()) name = "Custom";
        uLongf packedSize = compressBound(static_cast<uLong>(profile.size()));
        QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
        if (!profile.isEmpty() && compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                                            reinterpret_cast<const Bytef *>(profile.constData()),
                                            static_cast<uLong>(profile.size()), Z_DEFAULT_COMPRESSION) == Z_OK) {
            packed.truncate(static_cast<qsizetype>(packedSize));
            *head += Chunk("iCCP", name + QByteArray(2, '\0') + packed);
        }
    }
    for (const QString &key : picture.textKeys()) {
        const QByteArray keyword = key.toLatin1().left(79);
        if (keyword.isEmpty()) continue;
        const QString value = picture.text(key);
        const bool latin1 = std::all_of(value.begin(), value.end(), [](QChar c) {
            return c.unicode() == '\n' || (c.unicode() >= 0x20 && c.unicode() <= 0x7e) ||
                   (c.unicode() >= 0xa0 && c.unicode() <= 0xff);
        });
        if (latin1)
            *head += Chunk("tEXt", keyword + QByteArray(1, '\0') + value.toLatin1());
        else
            *head += Chunk("iTXt", keyword + QByteArray(5, '\0') + value.toUtf8());
    }
}

// The Adler-32 checksum of `size` bytes following on from `adler`, as zlib's adler32 gives it, 16
// bytes a step: for each block of 16 bytes b0..b15 the second sum grows by 16 times the first sum
// before the block plus b0 * 16 + b1 * 15 + ... + b15 * 1. Several times faster than zlib's.
uLong Adler32(uLong adler, const uint8_t *data, size_t size) {
    constexpr uint32_t kBase = 65521;
    constexpr size_t kMaxRun = 5552;  // zlib's NMAX: bytes between two reductions without overflow
    uint64_t s1 = adler & 0xFFFF, s2 = (adler >> 16) & 0xFFFF;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weightsHigh = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    const auto total = [](__m128i v) {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
        return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    };
    while (size >= 16) {
        const size_t blocks = std::min(size, kMaxRun) / 16;
        size -= blocks * 16;
        __m128i sum1 = zero, firstSums = zero, sum2 = zero;  // firstSums: the block sums before each block
        for (size_t b = 0; b < blocks; ++b, data += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data));
            firstSums = _mm_add_epi32(firstSums, sum1);
            sum1 = _mm_add_epi32(sum1, _mm_sad_epu8(bytes, zero));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLow));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHigh));
        }
        s2 = (s2 + 16 * blocks * s1 + 16 * total(firstSums) + total(sum2)) % kBase;
        s1 = (s1 + total(sum1)) % kBase;
    }
#endif
    while (size > 0) {
        const size_t run = std::min(size, kMaxRun);
        size -= run;
        for (const uint8_t *end = data + run; data < end; ++data) {
            s1 += *data;
            s2 += s1;
        }
        s1 %= kBase;
        s2 %= kBase;
    }
    return static_cast<uLong>(s2 << 16 | s1);
}

// How many pixels of a picture's row equal their left neighbour, on the row as stored: the order
// of the channels makes no difference. Four-byte pixels compare the bytes in `mask` (RGB32 leaves
// out its constant alpha byte).
int Repeats3(const uchar *row, int width) {
    int repeats = 0;
    for (int x = 1; x < width; ++x, row += 3) repeats += row[0] == row[3] && row[1] == row[4] && row[2] == row[5];
    return repeats;
}

int Repeats4(const uchar *row, int width, QRgb mask) {
    const auto *pixels = reinterpret_cast<const QRgb *>(row);
    int repeats = 0;
    for (int x = 1; x < width; ++x) repeats += ((pixels[x] ^ pixels[x - 1]) & mask) == 0;
    return repeats;
}

// The row's PNG samples (R, G, B[, A]) as they are (filter None) or less their left neighbour's
// (Sub), in one pass over the picture's own bytes; `Sample` reads pixel x into R, G, B[, A].
template <bool kSub, int kChannels, typename Sample>
void WriteSamples(const uchar *row, int width, uint8_t *out, Sample sample) {
    uint8_t previous[kChannels] = {};
    for (int x = 0; x < width; ++x, out += kChannels) {
        uint8_t current[kChannels];
        sample(row, x, current);
        for (int c = 0; c < kChannels; ++c) {
            out[c] = kSub ? static_cast<uint8_t>(current[c] - previous[c]) : current[c];
            if constexpr (kSub) previous[c] = current[c];
        }
    }
}

template <int kChannels, typename Sample>
void WriteRow(const uchar *row, int width, bool sub, uint8_t *out, Sample sample) {
    if (sub)
        WriteSamples<true, kChannels>(row, width, out, sample);
    else
        WriteSamples<false, kChannels>(row, width, out, sample);
}

// One row of the picture as PNG samples after its filter-type byte.
void FilterRow(const QImage &picture, int y, uint8_t *out) {
    const int width = picture.width();
    const uchar *row = picture.constScanLine(y);
    const auto rgb32 = [](const uchar *pixels, int x, uint8_t *sample) {
        const QRgb pixel = reinterpret_cast<const QRgb *>(pixels)[x];
        sample[0] = static_cast<uint8_t>(qRed(pixel));
        sample[1] = static_cast<uint8_t>(qGreen(pixel));
        sample[2] = static_cast<uint8_t>(qBlue(pixel));
        sample[3] = static_cast<uint8_t>(qAlpha(pixel));  // for ARGB32; a three-channel row stops before
    };
    switch (picture.format()) {
        case QImage::Format_RGB888: {
            const bool sub = 2 * Repeats3(row, width) < width;
            out[0] = sub ? 1 : 0;
            if (!sub) {
                std::memcpy(out + 1, row, static_cast<size_t>(width) * 3);
                return;
            }
            WriteRow<3>(row, width, true, out + 1,
                        [](const uchar *pixels, int x, uint8_t *sample) { std::memcpy(sample, pixels + 3 * x, 3); });
            return;
        }
        case QImage::Format_BGR888: {
            const bool sub = 2 * Repeats3(row, width) < width;
            out[0] = sub ? 1 : 0;
            WriteRow<3>(row, width, sub, out + 1, [](const uchar *pixels, int x, uint8_t *sample) {
                sample[0] = pixels[3 * x + 2];
                sample[1] = pixels[3 * x + 1];
                sample[2] = pixels[3 * x];
            });
            return;
        }
        case QImage::Format_ARGB32: {
            const bool sub = 2 * Repeats4(row, width, 0xFFFFFFFFu) < width;
            out[0] = sub ? 1 : 0;
            WriteRow<4>(row, width, sub, out + 1, rgb32);
            return;
        }
        default: {  // RGB32
            const bool sub = 2 * Repeats4(row, width, 0x00FFFFFFu) < width;
            out[0] = sub ? 1 : 0;
            WriteRow<3>(row, width, sub, out + 1, [&rgb32](const uchar *pixels, int x, uint8_t *sample) {
                uint8_t four[4];
                rgb32(pixels, x, four);
                std::memcpy(sample, four, 3);
            });
            return;
        }
    }
}

struct Band {
    int firstRow = 0, endRow = 0;
    QByteArray chunk;        // the IDAT chunk; the last band's without checksum and CRC yet
    uLong adler = 0;         // of the band's filtered bytes
    uLong crc = 0;           // of the chunk's type and data so far
    qsizetype filtered = 0;  // filtered bytes in the band
    bool done = false;       // under BandQueue::mutex
};

// The bands of one picture: taken in turn by the workers, handed over in order to the writer.
struct BandQueue {
    std::vector<Band> bands;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable ready;  // a band is done, or failed was set

    void Fail() {
        failed = true;
        const std::lock_guard<std::mutex> lock(mutex);
        ready.notify_all();
    }
};

// Filters and deflates bands taken in turn from the queue until none is left or one fails.
class BandWorker {
public:
    BandWorker(const QImage &picture, int channels, int level)
        : picture_(picture), channels_(channels), level_(level) {}
    BandWorker(const BandWorker &) = delete;
    BandWorker &operator=(const BandWorker &) = delete;
    ~BandWorker() {
        if (ready_) deflateEnd(&stream_);
    }

    void Run(BandQueue &queue) {
        try {
            if (deflateInit2(&stream_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::bad_alloc();
            ready_ = true;
            std::vector<Band> &bands = queue.bands;
            for (size_t i = queue.next++; i < bands.size() && !queue.failed; i = queue.next++) {
                Encode(bands[i], i == 0, i + 1 == bands.size());
                const std::lock_guard<std::mutex> lock(queue.mutex);
                bands[i].done = true;
                queue.ready.notify_all();
            }
        } catch (...) {
            queue.Fail();
        }
    }

private:
    void Encode(Band &band, bool first, bool last) {
        const qsizetype rowBytes = static_cast<qsizetype>(picture_.width()) * channels_;
        band.filtered = (rowBytes + 1) * (band.endRow - band.firstRow);
        filtered_.resize(static_cast<size_t>(band.filtered));
        for (int y = band.firstRow; y < band.endRow; ++y)
            FilterRow(picture_, y, filtered_.data() + (rowBytes + 1) * (y - band.firstRow));
        band.adler = Adler32(adler32(0, nullptr, 0), filtered_.data(), static_cast<size_t>(band.filtered));

        if (deflateReset(&stream_) != Z_OK) throw std::bad_alloc();
        // A sync flush adds an empty stored block; the bound covers the rest.
        packed_.resize(deflateBound(&stream_, static_cast<uLong>(band.filtered)) + 16);
        stream_.next_in = filtered_.data();
        stream_.avail_in = static_cast<uInt>(band.filtered);
        stream_.next_out = packed_.data();
        stream_.avail_out = static_cast<uInt>(packed_.size());
        const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
        // A flush is complete only with room left over.
        if (result != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0 || stream_.avail_out == 0)
            throw std::bad_alloc();
        const qsizetype packedSize = static_cast<qsizetype>(packed_.size() - stream_.avail_out);

        const qsizetype header = first ? 2 : 0;
        band.chunk = QByteArray(8 + header + packedSize + (last ? 8 : 4), Qt::Uninitialized);
        char *at = band.chunk.data();
        PutU32(at, static_cast<uint32_t>(header + packedSize + (last ? 4 : 0)));
        std::memcpy(at + 4, "IDAT", 4);
        if (first) {
            // Deflate with a 32 KiB window; the level hint as zlib writes it.
            const int hint = level_ < 2 ? 0 : level_ < 6 ? 1 : level_ == 6 ? 2 : 3;
            const unsigned header16 = (0x78u << 8) | static_cast<unsigned>(hint << 6);
            at[8] = static_cast<char>(0x78);
            at[9] = static_cast<char>((header16 | (31 - header16 % 31)) & 0xff);
        }
        std::memcpy(at + 8 + header, packed_.data(), static_cast<size_t>(packedSize));
        band.crc = Crc(crc32(0, nullptr, 0), at + 4, 4 + header + packedSize);
        if (!last) PutU32(at + 8 + header + packedSize, static_cast<uint32_t>(band.crc));
    }

    const QImage &picture_;
    const int channels_;
    const int level_;
    z_stream stream_{};
    bool ready_ = false;
    std::vector<uint8_t> filtered_, packed_;
};

}  // namespace

bool PngEncoderTakes(const QImage &picture) {
    switch (picture.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888: return !picture.isNull();
        default: return false;
    }
}

bool EncodePngTo(const QImage &picture, int level, const std::function<bool(const QByteArray &piece)> &write,
                 unsigned threads) {
    if (!PngEncoderTakes(picture)) return false;
    try {
        const int channels = picture.format() == QImage::Format_ARGB32 ? 4 : 3;
        const qsizetype rowBytes = static_cast<qsizetype>(picture.width()) * channels + 1;
        const int rowsPerBand = static_cast<int>(std::clamp<qsizetype>(kBandBytes / rowBytes, 1, picture.height()));
        BandQueue queue;
        std::vector<Band> &bands = queue.bands;
        for (int y = 0; y < picture.height(); y += rowsPerBand) {
            Band band;
            band.firstRow = y;
            band.endRow = std::min(y + rowsPerBand, picture.height());
            bands.push_back(std::move(band));
        }

        QByteArray head("\x89PNG\r\n\x1a\n", 8);
        QByteArray header = U32(static_cast<uint32_t>(picture.width())) + U32(static_cast<uint32_t>(picture.height()));
        header += QByteArray(1, '\x08') + QByteArray(1, channels == 4 ? '\x06' : '\x02') + QByteArray(3, '\0');
        head += Chunk("IHDR", header);
        AppendMetadata(picture, &head);

        if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
        threads = static_cast<unsigned>(std::min<size_t>(threads, bands.size()));
        // The workers outlive the threads that run them (joined first, in reverse order of declaration).
        std::vector<std::unique_ptr<BandWorker>> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.push_back(std::make_unique<BandWorker>(picture, channels, std::clamp(level, 0, 9)));
        std::vector<std::jthread> helpers;
        // From here on every way out stops the workers before they are joined.
        try {
            for (unsigned t = 0; t < threads; ++t)
                helpers.emplace_back([&queue, worker = workers[t].get()] { worker->Run(queue); });

            // This thread writes the bands in order as they come, while the workers go on with later ones.
            bool written = write(head);
            uLong adler = adler32(0, nullptr, 0);
            for (size_t i = 0; written && i < bands.size(); ++i) {
                {
                    std::unique_lock<std::mutex> lock(queue.mutex);
                    queue.ready.wait(lock, [&] { return bands[i].done || queue.failed; });
                }
                if (queue.failed) return false;
                Band &band = bands[i];
                adler = i == 0 ? band.adler : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered));
                if (i + 1 == bands.size()) {
                    // The whole stream's checksum after the last band, and that band's CRC over it.
                    char *tail = band.chunk.data() + band.chunk.size() - 8;
                    PutU32(tail, static_cast<uint32_t>(adler));
                    PutU32(tail + 4, static_cast<uint32_t>(Crc(band.crc, tail, 4)));
                }
                written = write(std::exchange(band.chunk, QByteArray()));
            }
            if (!written || !write(Chunk("IEND", QByteArray()))) {
                queue.Fail();
                return false;
            }
            return true;
        } catch (...) {
            queue.Fail();
            throw;
        }
    } catch (const std::exception &) {
        return false;
    }
}

std::vector<QByteArray> EncodePng(const QImage &picture, int level, unsigned threads) {
    std::vector<QByteArray> pieces;
    const bool encoded = EncodePngTo(
        picture, level,
        [&pieces](const QByteArray &piece) {
            pieces.push_back(piece);
            return true;
        },
        threads);
    if (!encoded) return {};
    return pieces;
}

}  // namespace host
