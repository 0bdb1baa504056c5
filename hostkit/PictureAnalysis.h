// What the host computes from a picture for a module: the contour (edge) map and the dominant
// colour, by the effect library's functions (morvalen/Effect.h: ContourMap, DominantColor), which
// every host of the module and of the library shares. Both read a three-channel working image
// (HostWorkImage.h) or rows of blue, green, red pixels, and never write outside them.
#ifndef MORVALEN_HOST_PICTURE_ANALYSIS_H
#define MORVALEN_HOST_PICTURE_ANALYSIS_H

#include "HostWorkImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

// A one-channel edge map of the picture's size (effect::ContourMap), rows in storage order.
std::unique_ptr<HostWorkImage> SobelEdgeMap(const HostWorkImage &color);

// Rows of pixels whose first three bytes are blue, green, red, in any row order and with any
// stride: a working image or a Format_BGR888 picture (3 bytes a pixel), or a Format_RGB32
// picture on a little-endian machine (4 bytes a pixel).
struct ColorRows {
    const uint8_t *first = nullptr;
    std::ptrdiff_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelBytes = 3;
};

// The dominant colour (effect::DominantColor) as 0x00BBGGRR; 0 for an empty picture.
uint32_t DominantColor(const ColorRows &pixels);

}  // namespace host

#endif
