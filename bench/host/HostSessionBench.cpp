// The host's own share of a headless run at 12 and 100 megapixels: the working images made at
// request 1 from a borrowed picture, the module's first touch of the cell grids, the result put
// back into the picture at request 25 and the images released, as the batch job has them served
// (no undo history). Memory comes fresh from the system for every run, as it does for a process
// that paints one picture.
//   build/bench/host/morvalen_host_bench --benchmark_filter=ServeRun    (CPU: all threads)
#include "HostSession.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QImage Picture(int width, int height) {
    QImage picture(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar *row = picture.scanLine(y);
        for (qsizetype i = 0; i < picture.bytesPerLine(); ++i) row[i] = static_cast<uchar>(i * 7 + y * 13);
    }
    return picture;
}

intptr_t Ask(host::HostSession &session, int32_t request) {
    return host::HostSession::Callback(session.Context(), request, 0, 0);
}

// Argument: megapixels (12: 4000 x 3000, 100: 10000 x 10000).
void BM_ServeRun(benchmark::State &state) {
    const int width = state.range(0) == 12 ? 4000 : 10000, height = state.range(0) == 12 ? 3000 : 10000;
    QImage picture = Picture(width, height);
    host::HostSession session;
    session.SetKeepHistory(false);
    for (auto _ : state) {
        session.SetPicture(std::exchange(picture, QImage()));
        for (int32_t request = RequestOutputImage; request <= RequestBackgroundTile; ++request)
            benchmark::DoNotOptimize(Ask(session, request));
        // The module's first touch of the cell grids: cleared, and copied to the next-cell grid.
        const WorkImage *cell = reinterpret_cast<HostImage *>(Ask(session, RequestCellImage))->image;
        const WorkImage *nextCell = reinterpret_cast<HostImage *>(Ask(session, RequestNextCellImage))->image;
        std::memset(cell->imageData, 0, static_cast<std::size_t>(cell->imageSize));
        std::memcpy(nextCell->imageData, cell->imageData, static_cast<std::size_t>(cell->imageSize));
        Ask(session, RequestRunDone);
        session.ReleaseRunImages();
        picture = session.Picture();
        session.SetPicture(QImage());
    }
}
BENCHMARK(BM_ServeRun)->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
