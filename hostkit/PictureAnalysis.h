// What the host computes from a picture for a module: the contour (edge) map and the dominant
// colour. Both read a three-channel working image (HostWorkImage.h) and never write outside it.
#ifndef MORVALEN_HOST_PICTURE_ANALYSIS_H
#define MORVALEN_HOST_PICTURE_ANALYSIS_H

#include "HostWorkImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

// The grey value of a blue, green, red pixel: ITU-R BT.601 weights in 8-bit fixed point.
inline uint8_t GrayOf(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint8_t>((29 * blue + 150 * green + 77 * red + 128) >> 8);
}

// A one-channel edge map of the picture's size: the Sobel gradient magnitude of the grey picture,
// sqrt(gx^2 + gy^2) rounded and clamped to 255. Pixels outside the picture repeat the nearest
// border pixel, so a flat picture gives 0 everywhere, borders included.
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
    const uint8_t *Row(int32_t y) const { return first + y * stride; }
};

// The most frequent colour after quantising each channel to its 4 high bits, as 0x00BBGGRR: the
// mean colour of the pixels in the fullest bin (ties go to the lower bin). 0 for an empty picture.
uint32_t DominantColor(const ColorRows &pixels);

}  // namespace host

#endif
