// What a live preview costs in GEGL: a 2-megapixel picture (1920 x 1080 from the middle of the
// 12-megapixel photo) through a graph, buffer source -> morvalen:paint, read back whole as GIMP's
// preview reads it, again after each change of the seed window between 10 and 11: the tool
// window's defaults, and with "Moment based stroke placement" or "Attract" as the rule, as the
// effect library's BM_PainterRepaint paints them. The operation keeps one Painter, so every render after the first
// reuses its working memory. Also the operation's own copies in and out of GEGL's tiles.
//   MORVALEN_BENCH_PICTURES=bench-pictures build/bench/gegl/morvalen_gegl_bench
#include "BenchPictures.h"
#include "morvalen/AutomataVocabulary.h"

#include <gegl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The middle of the 12-megapixel photo as a GEGL buffer in R'G'B' u8, or null when it is missing.
GeglBuffer *TwoMegapixels(benchmark::State &state) {
    const testing_support::RgbPicture *picture = nullptr;
    if (!bench::RequirePicture(state, bench::Size::TwelveMegapixels, picture)) return nullptr;
    const GeglRectangle box = {0, 0, kWidth, kHeight};
    GeglBuffer *buffer = gegl_buffer_new(&box, babl_format("R'G'B' u8"));
    const int left = (picture->width - kWidth) / 2, top = (picture->height - kHeight) / 2;
    const uint8_t *first = picture->rgb.data() + (static_cast<std::size_t>(top) * picture->width + left) * 3;
    gegl_buffer_set(buffer, &box, 0, babl_format("R'G'B' u8"), first, picture->width * 3);
    return buffer;
}

// Paints once, then times each render after the seed window changes. Argument: the rule item.
void BM_GeglRepaint(benchmark::State &state) {
    GeglBuffer *input = TwoMegapixels(state);
    if (input == nullptr) return;
    GeglNode *graph = gegl_node_new();
    GeglNode *source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", input, nullptr);
    const std::string rules = std::to_string(state.range(0));
    GeglNode *paint =
        gegl_node_new_child(graph, "operation", "morvalen:paint", "seed", 1u, "rules", rules.c_str(), nullptr);
    gegl_node_link(source, paint);
    const GeglRectangle box = {0, 0, kWidth, kHeight};
    std::vector<uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const Babl *format = babl_format("R'G'B'A u8");
    gegl_node_blit(paint, 1.0, &box, format, out.data(), kWidth * 4, GEGL_BLIT_DEFAULT);
    double cpu = 0;
    bool wider = false;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        gegl_node_set(paint, "seed-window", (wider = !wider) ? 11 : 10, nullptr);
        gegl_node_blit(paint, 1.0, &box, format, out.data(), kWidth * 4, GEGL_BLIT_DEFAULT);
        cpu += ThreadSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["repaint_cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    g_object_unref(graph);
    g_object_unref(input);
}
// Rule items: "Random direction" (the default), "Moment based stroke placement", "Attract".
BENCHMARK(BM_GeglRepaint)
    ->ArgName("item")
    ->Arg(morvalen::kRandomDirectionItem)
    ->Arg(morvalen::kMomentStrokeItem)
    ->Arg(morvalen::kAttractItem)
    ->Iterations(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The operation's own copies: the picture out of GEGL's tiles into one linear block with an
// alpha channel added, and back.
void BM_CopiesInAndOut(benchmark::State &state) {
    GeglBuffer *input = TwoMegapixels(state);
    if (input == nullptr) return;
    const GeglRectangle box = {0, 0, kWidth, kHeight};
    const Babl *format = babl_format("R'G'B'A u8");
    GeglBuffer *output = gegl_buffer_new(&box, format);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        gegl_buffer_get(input, &box, 1.0, format, pixels.data(), kWidth * 4, GEGL_ABYSS_NONE);
        gegl_buffer_set(output, &box, 0, format, pixels.data(), kWidth * 4);
    }
    g_object_unref(output);
    g_object_unref(input);
}
BENCHMARK(BM_CopiesInAndOut)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    g_setenv("GEGL_PATH", OPERATION_PATH, FALSE);
    gegl_init(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    if (!gegl_has_operation("morvalen:paint")) {
        std::fprintf(stderr, "morvalen:paint not found in GEGL_PATH=%s\n", g_getenv("GEGL_PATH"));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gegl_exit();
    return 0;
}
