// Binary portable pixmaps and graymaps (P6 and P5, 8 bits per sample): the picture files of this
// example, read and written without any library.
#ifndef APPLY_EFFECT_PORTABLE_MAP_H
#define APPLY_EFFECT_PORTABLE_MAP_H

#include <cstdint>
#include <string>
#include <vector>

// A picture as the file holds it: rows top-down, no padding, red-green-blue or one grey sample.
struct PortableMap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;  // 3 (P6) or 1 (P5)
    std::vector<uint8_t> samples;
};

// Reads a P6 or P5 file with a maximum sample value of 255; comments in the header are allowed.
// False with the reason in `error` for anything else, a truncated file included.
bool ReadPortableMap(const std::string &path, PortableMap &picture, std::string &error);

// Writes the picture as P6 (3 channels) or P5 (1 channel). False with the reason in `error`.
bool WritePortableMap(const std::string &path, const PortableMap &picture, std::string &error);

#endif
