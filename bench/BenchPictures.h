// The large pictures benchmarks run on: photo_1mp.ppm, photo_12mp.ppm and photo_100mp.ppm, built
// by tools/make-large.sh (the last with its "100mp" argument) into the folder named by MORVALEN_BENCH_PICTURES
// (default: bench-pictures in the working directory).
#ifndef MORVALEN_BENCH_BENCH_PICTURES_H
#define MORVALEN_BENCH_BENCH_PICTURES_H

#include "TestPictures.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

using namespace morvalen;

enum class Size { OneMegapixel, TwelveMegapixels, HundredMegapixels };

// The picture of that size, loaded once; empty when the file is missing.
const testing_support::RgbPicture &LargePicture(Size size);

// Loads the picture or marks the benchmark skipped with a hint; false when skipped.
bool RequirePicture(benchmark::State &state, Size size, const testing_support::RgbPicture *&picture);

// Reports the rate of `pixels` pixels per iteration, as the "pixels" counter (pixels a second).
void ReportMegapixels(benchmark::State &state, double pixels);

}  // namespace bench

#endif
