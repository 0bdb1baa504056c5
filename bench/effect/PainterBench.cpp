// A live preview's cost: the effect library's Painter painting a 2-megapixel picture (1920 x 1080
// from the middle of the 12-megapixel photo) again after one setting changed, as a filter dialog
// repaints on every change. Each iteration takes the picture afresh (the copy a filter makes of
// its input), changes the seed window between 10 and 11 and paints on one thread: the tool
// window's defaults, and with "Moment based stroke placement" or "Attract" as the rule.
#include "BenchPictures.h"
#include "morvalen/Effect.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

namespace effect = morvalen::effect;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_PainterRepaint(benchmark::State &state) {
    const testing_support::RgbPicture *photo = nullptr;
    if (!bench::RequirePicture(state, bench::Size::TwelveMegapixels, photo)) return;
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    std::vector<uint8_t> original(static_cast<std::size_t>(kWidth) * kHeight * 3);
    const int32_t left = (photo->width - kWidth) / 2, top = (photo->height - kHeight) / 2;
    for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(&original[static_cast<std::size_t>(y) * kWidth * 3],
                    &photo->rgb[(static_cast<std::size_t>(y + top) * photo->width + left) * 3], kWidth * 3);

    effect::Settings settings;
    settings.Set("listSack=" + std::to_string(state.range(0)));
    effect::PaintOptions options;
    options.seed = 1;
    effect::Painter painter;
    std::vector<uint8_t> picture = original;
    const effect::PictureView view{picture.data(), kWidth, kHeight, kWidth * 3, 3};
    painter.Paint(view, settings, options);  // the first paint allocates; the preview then repaints
    double cpu = 0;
    bool wider = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        settings.Set((wider = !wider) ? "edRadius=11" : "edRadius=10");
        std::memcpy(picture.data(), original.data(), original.size());
        if (painter.Paint(view, settings, options).status != effect::PaintStatus::Painted)
            state.SkipWithError("the picture was not painted");
        cpu += ThreadSeconds() - cpuStart;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["repaint_cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    bench::ReportMegapixels(state, static_cast<double>(kWidth) * kHeight);
}
// Rule items: "Random direction" (the default), "Moment based stroke placement", "Attract".
BENCHMARK(BM_PainterRepaint)
    ->ArgName("item")
    ->Arg(morvalen::kRandomDirectionItem)
    ->Arg(morvalen::kMomentStrokeItem)
    ->Arg(morvalen::kAttractItem)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
