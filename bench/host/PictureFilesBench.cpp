// Decoding and encoding the host's picture files at 12 megapixels: PNG and binary PPM decoding as
// the host does it and by Qt's reader alone (PPM also at 100 megapixels, and read from the file as
// the host reads its inputs), and PNG encoding at the default level by the host's band encoder (on
// 1 and on every core) and by Qt's writer, of the photograph and of a painted result.
//   MORVALEN_BENCH_PICTURES=bench-pictures build/bench/host/morvalen_host_bench
// photo_12mp.png and the PPM files come from tools/make-large.sh, painted_12mp.png from bench/host/host-timings.sh.
#include "PictureFiles.h"
#include "PngEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

namespace {

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

QString PicturePath(const char *name) {
    const QByteArray folder = qgetenv("MORVALEN_BENCH_PICTURES");
    return QString::fromLocal8Bit(folder.isEmpty() ? QByteArray("bench-pictures") : folder) + QLatin1Char('/') +
           QLatin1String(name);
}

const QByteArray &FileBytes(const char *name) {
    static std::map<std::string, QByteArray> files;
    auto [at, added] = files.try_emplace(name);
    if (added) {
        QFile file(PicturePath(name));
        if (file.open(QIODevice::ReadOnly)) at->second = file.readAll();
    }
    return at->second;
}

const QImage &Picture(const char *name) {
    static std::map<std::string, QImage> pictures;
    auto [at, added] = pictures.try_emplace(name);
    if (added && !FileBytes(name).isEmpty()) at->second = host::DecodePicture(FileBytes(name), QString(), 200).picture;
    return at->second;
}

const char *const kNames[] = {"photo_12mp.png", "painted_12mp.png"};

void Report(benchmark::State &state, double cpuSeconds, qsizetype bytes) {
    state.counters["cpu_ms"] = benchmark::Counter(1e3 * cpuSeconds, benchmark::Counter::kAvgIterations);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Decodes file `name` from memory as the host does; `fileName` names its kind where the bytes
// alone do not (empty for PNG).
void TimeHostDecoding(benchmark::State &state, const char *name, const QString &fileName) {
    const QByteArray &bytes = FileBytes(name);
    if (bytes.isEmpty()) return state.SkipWithError("missing picture");
    state.SetLabel(name);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        const host::DecodedPicture decoded = host::DecodePicture(bytes, fileName, 200);
        cpu += ThreadSeconds() - start;
        if (decoded.outcome != host::DecodeOutcome::kDecoded) return state.SkipWithError("not decoded");
    }
    Report(state, cpu, bytes.size());
}

// Qt's reader alone, and the conversion to the three bytes a pixel the host hands over.
void TimeQtReader(benchmark::State &state, const char *name, const char *format) {
    const QByteArray &bytes = FileBytes(name);
    if (bytes.isEmpty()) return state.SkipWithError("missing picture");
    state.SetLabel(name);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage picture = QImageReader(&buffer, format).read().convertToFormat(QImage::Format_BGR888);
        cpu += ThreadSeconds() - start;
        if (picture.isNull()) return state.SkipWithError("not decoded");
    }
    Report(state, cpu, bytes.size());
}

void BM_DecodePng(benchmark::State &state) { TimeHostDecoding(state, kNames[state.range(0)], QString()); }
BENCHMARK(BM_DecodePng)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePngByQt(benchmark::State &state) { TimeQtReader(state, kNames[state.range(0)], "png"); }
BENCHMARK(BM_DecodePngByQt)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A binary PPM file read as the host reads its inputs (straight from the file into the picture),
// decoded from memory, and by Qt's reader with the conversion to three bytes a pixel.
const char *const kPpmNames[] = {"photo_12mp.ppm", "photo_100mp.ppm"};

void BM_ReadPpm(benchmark::State &state) {
    const char *name = kPpmNames[state.range(0)];
    const QString path = PicturePath(name);
    if (!QFile::exists(path)) return state.SkipWithError("missing picture");
    state.SetLabel(name);
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        QString error;
        const QImage picture = host::ReadPicture(path, 200, &error);
        cpu += ThreadSeconds() - start;
        if (picture.isNull()) return state.SkipWithError("not decoded");
    }
    Report(state, cpu, QFileInfo(path).size());
}
BENCHMARK(BM_ReadPpm)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePpm(benchmark::State &state) {
    TimeHostDecoding(state, kPpmNames[state.range(0)], QStringLiteral("picture.ppm"));
}
BENCHMARK(BM_DecodePpm)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePpmByQt(benchmark::State &state) {
    // As the host allows for its default budget (Qt's own limit is 128 megabytes).
    QImageReader::setAllocationLimit(1024);
    TimeQtReader(state, kPpmNames[state.range(0)], "ppm");
}
BENCHMARK(BM_DecodePpmByQt)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: picture, threads (0: one per core).
void BM_EncodePng(benchmark::State &state) {
    const char *name = kNames[state.range(0)];
    const QImage &picture = Picture(name);
    if (picture.isNull()) return state.SkipWithError("missing picture");
    state.SetLabel(name);
    double cpu = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        const std::vector<QByteArray> pieces =
            host::EncodePng(picture, host::kDefaultPngLevel, static_cast<unsigned>(state.range(1)));
        cpu += ThreadSeconds() - start;
        size = 0;
        for (const QByteArray &piece : pieces) size += piece.size();
    }
    Report(state, cpu, size);
}
BENCHMARK(BM_EncodePng)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePngByQt(benchmark::State &state) {
    const char *name = kNames[state.range(0)];
    const QImage &picture = Picture(name);
    if (picture.isNull()) return state.SkipWithError("missing picture");
    state.SetLabel(name);
    double cpu = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(100 - (host::kDefaultPngLevel * 91 + 8) / 9);
        writer.write(picture);
        cpu += ThreadSeconds() - start;
        size = bytes.size();
    }
    Report(state, cpu, size);
}
BENCHMARK(BM_EncodePngByQt)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
