// GIMP's active pattern, which the plug-in hands the effect as its background tile.
#ifndef MORVALEN_GIMP_ACTIVE_PATTERN_H
#define MORVALEN_GIMP_ACTIVE_PATTERN_H

#include <cstdint>
#include <vector>

namespace gimphost {

// Rows of width x channels bytes, the top row first: 1 channel (grey; a grey pattern with alpha
// gives its grey alone), 3 (RGB) or 4 (RGBA).
struct PatternPixels {
    int32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
    bool IsEmpty() const { return pixels.empty(); }
};

// The active pattern; empty when there is none or it is not usable.
PatternPixels ActivePattern();

}  // namespace gimphost

#endif
