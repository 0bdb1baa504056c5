// The infection stage on the 12-megapixel photo (and the 1 and 100-megapixel ones): seeds planted directly every 10
// pixels on a grid, "Random direction", 1000 sweeps at most, run until it stops.
//
// Counters: sweeps, growth attempts (active cells visited), the stage's time, the CPU time of the
// same sweeps run one by one through Step, which visits and copies the whole grid every time
// where the stage skips the blocks with nothing to do, the time of such a sweep with no active
// cell left (scan and copy only), the memory floor of a sweep (one plain pass over the grid plus
// a copy of it), ns per growth attempt once those whole-grid sweeps are taken off the stepwise
// time, and the stage's own CPU time per growth attempt, everything included: the figure to
// compare between builds, since the whole-grid sweeps also carry the stage's prefetches (thread
// CPU time: the machine may be shared).
#include "BenchPictures.h"
#include "PanelDefaults.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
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

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct InfectionRun {
    imaging::OwnedImage original, output, source, cells, nextCells;
    CellAutomata engine;
    std::vector<uint8_t> sack;

    explicit InfectionRun(const testing_support::RgbPicture &picture)
        : original(testing_support::ToColorImage(picture)),
          output(imaging::CloneImage(original.get())),
          source(imaging::CloneImage(original.get())),
          cells(testing_support::MakeImage(picture.width, picture.height, kGrayImage)),
          nextCells(testing_support::MakeImage(picture.width, picture.height, kGrayImage)) {
        engine_test::ApplyPanelDefaults(engine, sack);
    }

    void Reset() {
        imaging::CopyImage(original.get(), output.get());
        imaging::CopyImage(original.get(), source.get());
        imaging::SetImage(cells.get(), 0);
        engine.SeedRandom(1);
        engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), nullptr, nullptr);
        const int32_t w = cells->width, h = cells->height, stride = cells->widthStep;
        for (int32_t y = 5; y < h; y += 10)
            for (int32_t x = 5; x < w; x += 10)
                cells->imageData[static_cast<size_t>(y) * stride + x] = kRandomDirectionCode;
        imaging::CopyImage(cells.get(), nextCells.get());
    }

    int64_t ActiveCells() const {
        const size_t size = static_cast<size_t>(cells->widthStep) * cells->height;
        int64_t n = 0;
        for (size_t i = 0; i < size; ++i) n += static_cast<uint8_t>(cells->imageData[i] - 1) < kLastRuleCode;
        return n;
    }

    // One plain pass over the grid plus a copy of it.
    double MemoryFloorSeconds() {
        const size_t size = static_cast<size_t>(cells->widthStep) * cells->height;
        const double start = ThreadSeconds();
        uint32_t sum = 0;
        for (size_t i = 0; i < size; ++i) sum += nextCells->imageData[i];
        benchmark::DoNotOptimize(sum);
        std::memcpy(cells->imageData, nextCells->imageData, size);
        benchmark::ClobberMemory();
        return ThreadSeconds() - start;
    }
};

void BM_InfectionStage(benchmark::State &state) {
    const testing_support::RgbPicture *picture = nullptr;
    const auto size = state.range(0) == 100  ? bench::Size::HundredMegapixels
                      : state.range(0) == 12 ? bench::Size::TwelveMegapixels
                                             : bench::Size::OneMegapixel;
    if (!bench::RequirePicture(state, size, picture)) return;
    InfectionRun run(*picture);
    double sweeps = 0, attempts = 0, idle = 0, floor = 0, total = 0, cpu = 0, stepwise = 0;
    for (auto _ : state) {
        run.Reset();
        // The stage itself, timed as one call.
        const auto start = Clock::now();
        const double cpuStart = ThreadSeconds();
        run.engine.Infect(nullptr);
        cpu += ThreadSeconds() - cpuStart;
        const double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        sweeps += run.engine.buffers.iteration + 1;

        // The same run again, sweep by sweep, to count the growth attempts.
        run.Reset();
        int32_t quiet = 0;
        for (int32_t i = 0; i < run.engine.settings.maxIterations; ++i) {
            run.engine.buffers.iteration = i;
            attempts += static_cast<double>(run.ActiveCells());
            const double stepStart = ThreadSeconds();
            const bool quietSweep = run.engine.Step();
            stepwise += ThreadSeconds() - stepStart;
            if (quietSweep && ++quiet == 2) break;
        }
        const double idleStart = ThreadSeconds();
        run.engine.Step();
        idle += ThreadSeconds() - idleStart;
        floor += run.MemoryFloorSeconds();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sweeps"] = sweeps / n;
    state.counters["attempts"] = attempts / n;
    state.counters["stage_s"] = total / n;
    state.counters["stage_cpu_s"] = cpu / n;
    state.counters["steps_cpu_s"] = stepwise / n;
    state.counters["idle_sweep_ms"] = 1e3 * idle / n;
    state.counters["floor_ms"] = 1e3 * floor / n;
    state.counters["ns_per_attempt"] = 1e9 * (stepwise - sweeps * idle / n) / attempts;
    state.counters["stage_ns_per_attempt"] = 1e9 * cpu / attempts;
    bench::ReportMegapixels(state, static_cast<double>(picture->width) * picture->height);
}
BENCHMARK(BM_InfectionStage)
    ->ArgName("MP")
    ->Arg(12)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Past the size of the last-level cache: the grids and pictures take 800 MB. One run, as it takes
// some ten seconds.
BENCHMARK(BM_InfectionStage)->ArgName("MP")->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
