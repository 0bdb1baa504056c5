// The images the imaging benchmarks work on, made once per size from the large photo: the colour
// picture as a host hands it over, its grey version, and a 14 x 14 grey window.
#ifndef MORVALEN_BENCH_IMAGING_FIXTURES_H
#define MORVALEN_BENCH_IMAGING_FIXTURES_H

#include "BenchPictures.h"
#include "morvalen/ImageLibrary.h"

namespace bench {

using namespace morvalen;

struct ImagingPictures {
    imaging::OwnedImage color;  // 3 channels, blue, green, red
    imaging::OwnedImage gray;   // its BT.601 grey
    imaging::OwnedImage work;   // a grey image of the same size for outputs
};

// Null when the photo is missing (the benchmark is then skipped with a hint).
const ImagingPictures *Pictures(benchmark::State &state);

// The size picked by the benchmark's first argument, in megapixels: 1 or 12.
void SizeArguments(benchmark::internal::Benchmark *b);

}  // namespace bench

#endif
