// PNG files for the page's tests: written by libpng in every colour type, depth and interlacing,
// read back by libspng as a slow, trusted reference, and run through the page's own reading and
// writing with zlib doing the inflating and deflating the browser does for the page.
#ifndef MORVALEN_TESTS_WEB_PNG_FIXTURES_H
#define MORVALEN_TESTS_WEB_PNG_FIXTURES_H

#include "PngFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web_testing {

// A PNG to write: its header, and whether it gets a tRNS chunk (a key colour for grey and colour
// files, alpha for some palette entries).
struct PngKind {
    std::string name;
    int colourType = 2;  // 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha
    int depth = 8;
    bool interlaced = false;
    bool transparency = false;
    int width = 13;
    int height = 11;
};

// A file of that kind with samples drawn from `seed`: every sample value appears somewhere in a
// picture large enough, and the key colour of a tRNS chunk is the first pixel's. `extraChunks`
// (whole chunks) go after the header.
std::vector<uint8_t> WritePng(const PngKind &kind, uint32_t seed, const std::vector<uint8_t> &extraChunks = {});

// A file from 16-bit samples: 4 a pixel (red, green, blue, alpha), colour type 6 at 16 bits
// when `alpha`, else 2.
std::vector<uint8_t> WritePng16(int width, int height, const std::vector<uint16_t> &rgba, bool alpha);

// A file from 8-bit RGB samples.
std::vector<uint8_t> WritePngRgb8(int width, int height, const std::vector<uint8_t> &rgb,
                                  const std::vector<uint8_t> &extraChunks = {});

// One whole chunk: length, type, data and checksum.
std::vector<uint8_t> Chunk(const char (&type)[5], const std::vector<uint8_t> &data);

// The file as libspng decodes it: 16-bit red, green, blue and alpha a pixel, the tRNS chunk
// applied, gamma and profiles not. Empty when libspng refuses it.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> rgba;
};
Reference ReadReference(const std::vector<uint8_t> &file);

// The page's reading of a file, zlib inflating: false and `error` where the page refuses it.
bool DecodeAsPage(const std::vector<uint8_t> &file, morvalen::web::DecodedPicture *picture, std::string *error);

// The page's writing of a picture, zlib deflating; `kept` whole chunks go into the file.
std::vector<uint8_t> EncodeAsPage(const morvalen::web::DecodedPicture &picture, const std::vector<uint8_t> &kept = {});

// The file's bytes, and writing them.
std::vector<uint8_t> ReadFile(const std::string &path);
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace web_testing

#endif
