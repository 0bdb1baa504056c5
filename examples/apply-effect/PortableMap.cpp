/*
 * Reads and writes binary PGM (P5) and PPM (P6) pictures with 8-bit samples, kept as the file
 * stores them: rows top-down, one or three samples per pixel. ReadPortableMap checks the magic,
 * takes width, height and maximum through HeaderNumber, and refuses other maximums and oversized
 * pictures before allocating. It replaces the caller's picture only when every step succeeds.
 * WritePortableMap writes the same minimal header back, followed by the samples.
 */
#include "PortableMap.h"

#include <cctype>
#include <fstream>
#include <limits>
#include <utility>

namespace {

// Pictures beyond this are refused before anything is allocated for them.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// The next header number, after white space and comments; -1 when there is none.
int64_t HeaderNumber(std::istream &in) {
    int c = in.get();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#')
            while (c != EOF && c != '\n') c = in.get();
        c = in.get();
    }
    if (c == EOF || !std::isdigit(c)) return -1;
    int64_t value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        // Stopping past the 32-bit maximum keeps value from overflowing and lets width and height
        // be cast to int32_t later.
        if (value > std::numeric_limits<int32_t>::max()) return -1;
        c = in.get();
    }
    // One white-space character ends the number; after the maximum value the samples begin.
    if (c != EOF && !std::isspace(c)) return -1;
    return value;
}

}  // namespace

bool ReadPortableMap(const std::string &path, PortableMap &picture, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    char magic[2] = {};
    in.read(magic, 2);
    if (!in || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6')) {
        error = path + " is not a binary PPM (P6) or PGM (P5) file";
        return false;
    }
    // Initializers within one declaration run in order, so the numbers are read as width, then
    // height, then maximum.
    const int64_t width = HeaderNumber(in), height = HeaderNumber(in), maxValue = HeaderNumber(in);
    if (width <= 0 || height <= 0 || maxValue <= 0) {
        error = path + ": damaged header";
        return false;
    }
    if (maxValue != 255) {
        error = path + ": only 8-bit samples (maximum value 255) are read";
        return false;
    }
    // Both factors are at most the 32-bit maximum, so their product fits in 64 bits.
    if (width * height > kMaxPixels) {
        error = path + ": picture too large";
        return false;
    }
    PortableMap read;
    read.width = static_cast<int32_t>(width);
    read.height = static_cast<int32_t>(height);
    read.channels = magic[1] == '6' ? 3 : 1;
    read.samples.resize(static_cast<size_t>(width * height * read.channels));
    in.read(reinterpret_cast<char *>(read.samples.data()), static_cast<std::streamsize>(read.samples.size()));
    // gcount, not the stream state, tells how many sample bytes arrived. Any bytes after the
    // samples are ignored.
    if (in.gcount() != static_cast<std::streamsize>(read.samples.size())) {
        error = path + ": truncated";
        return false;
    }
    picture = std::move(read);
    return true;
}

bool WritePortableMap(const std::string &path, const PortableMap &picture, std::string &error) {
    std::ofstream out(path, std::ios::binary);
    out << (picture.channels == 3 ? "P6" : "P5") << '\n' << picture.width << ' ' << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char *>(picture.samples.data()),
              static_cast<std::streamsize>(picture.samples.size()));
    // Closing flushes the stream before the check, so a failed open, write or flush is reported as
    // "cannot write".
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
