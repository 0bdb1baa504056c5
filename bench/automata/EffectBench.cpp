// The complete effect (seeding, infection, post-processing) on the 12-megapixel photo with the
// tool window's defaults (grid seeds every 10 pixels, "Random direction", 1000 sweeps), and
// with "Moment based stroke placement" and "Attract" in place of the default rule.
#include "BenchPictures.h"
#include "PanelDefaults.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

using namespace morvalen;

namespace {

// CPU time of this thread: on a shared machine it says more than the wall clock.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_CompleteEffect(benchmark::State &state) {
    const testing_support::RgbPicture *picture = nullptr;
    if (!bench::RequirePicture(state, bench::Size::TwelveMegapixels, picture)) return;
    const int32_t w = picture->width, h = picture->height;
    auto original = testing_support::ToColorImage(*picture);
    auto output = imaging::CloneImage(original.get());
    auto source = imaging::CloneImage(original.get());
    auto cells = testing_support::MakeImage(w, h, kGrayImage);
    auto nextCells = testing_support::MakeImage(w, h, kGrayImage);
    CellAutomata engine;
    std::vector<uint8_t> sack;
    double sweeps = 0, seconds = 0, cpu = 0;
    for (auto _ : state) {
        imaging::CopyImage(original.get(), output.get());
        imaging::CopyImage(original.get(), source.get());
        imaging::SetImage(cells.get(), 0);
        engine_test::ApplyPanelDefaults(engine, sack);
        engine_test::UseRuleItem(engine, sack, static_cast<int32_t>(state.range(0)));
        engine.SeedRandom(1);

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), nullptr, nullptr);
        engine.Seed(nullptr);
        engine.Infect(nullptr);
        engine.PostProcess(nullptr);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadSeconds() - cpuStart;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        sweeps += engine.buffers.iteration + 1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sweeps"] = sweeps / n;
    state.counters["effect_s"] = seconds / n;
    state.counters["effect_cpu_s"] = cpu / n;
    bench::ReportMegapixels(state, static_cast<double>(w) * h);
}
// Rule items: "Random direction" (the default), "Moment based stroke placement", "Attract".
BENCHMARK(BM_CompleteEffect)
    ->ArgName("item")
    ->Arg(kRandomDirectionItem)
    ->Arg(kMomentStrokeItem)
    ->Arg(kAttractItem)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
