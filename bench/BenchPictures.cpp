/*
 * Loads the benchmark pictures on first use and reports pixel rates. LargePicture caches one
 * picture per Size, read from the folder named by MORVALEN_BENCH_PICTURES or else
 * "bench-pictures". RequirePicture wraps it and skips the benchmark when that picture is empty.
 */
#include "BenchPictures.h"

#include <cstdlib>

namespace bench {

const testing_support::RgbPicture &LargePicture(Size size) {
    static testing_support::RgbPicture pictures[3];
    static bool loaded[3] = {};
    static const char *const kFiles[3] = {"/photo_1mp.ppm", "/photo_12mp.ppm", "/photo_100mp.ppm"};
    // The enum's order gives the index: OneMegapixel 0, TwelveMegapixels 1, HundredMegapixels 2,
    // matching kFiles.
    const int i = static_cast<int>(size);
    if (!loaded[i]) {
        const char *dir = std::getenv("MORVALEN_BENCH_PICTURES");
        const std::string base = dir != nullptr ? dir : "bench-pictures";
        pictures[i] = testing_support::LoadPicture(base + kFiles[i]);
        // Set even when the load gave an empty picture, so a missing file is looked for only once.
        loaded[i] = true;
    }
    return pictures[i];
}

bool RequirePicture(benchmark::State &state, Size size, const testing_support::RgbPicture *&picture) {
    picture = &LargePicture(size);
    if (!picture->empty()) return true;
    state.SkipWithError(size == Size::HundredMegapixels
                            ? "large picture missing: run tools/make-large.sh bench-pictures 100mp (or set "
                              "MORVALEN_BENCH_PICTURES)"
                            : "large picture missing: run tools/make-large.sh bench-pictures (or set "
                              "MORVALEN_BENCH_PICTURES)");
    return false;
}

void ReportMegapixels(benchmark::State &state, double pixels) {
    // The console adds its own unit prefix and "/s" to a rate: counted in pixels, the column
    // reads "pixels=4.8G/s" (4.8 gigapixels, 4800 megapixels a second), not "MP/s=4.8k/s".
    state.counters["pixels"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace bench
