// Pictures for tests and benchmarks: PNG and PPM files read into plain RGB buffers, and working
// images made from them or from hand-written pixel tables.
#ifndef MORVALEN_SUPPORT_TEST_PICTURES_H
#define MORVALEN_SUPPORT_TEST_PICTURES_H

#include "morvalen/ImageLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// An 8-bit RGB picture, rows top-down as in the file, no padding.
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, red first
    bool empty() const { return width <= 0 || height <= 0; }
};

// Reads a PNG (any bit depth or colour type, alpha dropped) or a binary PPM (P6, maxval 255).
// An empty picture when the file cannot be read.
RgbPicture LoadPicture(const std::string &path);

// Writes an 8-bit RGB PNG. False on failure.
bool SavePng(const std::string &path, const RgbPicture &picture);

// The folder of the bundled sample pictures.
std::string SamplesDir();

// A three-channel working image (blue, green, red) of the picture, stored bottom-up as hosts
// hand them over: row 0 is the picture's last row.
morvalen::imaging::OwnedImage ToColorImage(const RgbPicture &picture);

// The picture back from a three-channel working image made like ToColorImage.
RgbPicture FromColorImage(const WorkImage *image);

// A working image of the given kind (morvalen::ImageKind) filled with `value`.
morvalen::imaging::OwnedImage MakeImage(int32_t width, int32_t height, int32_t kind, uint8_t value = 0);

// A one-channel 8-bit image from rows of values given in storage order (row 0 first).
morvalen::imaging::OwnedImage MakeGray(const std::vector<std::vector<uint8_t>> &rows);

// Pixel (x, y) of a one-channel 8-bit image, or its channel c of a three-channel one.
uint8_t At(const WorkImage *image, int32_t x, int32_t y, int32_t c = 0);

}  // namespace testing_support

#endif
