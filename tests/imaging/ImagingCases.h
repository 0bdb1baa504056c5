// Shared by the imaging tests: the table of sizes every fast operation is compared over, and
// test images laid over a buffer of their own with wider rows than needed, so that a loop that
// ignores the stride or writes into the row padding shows.
#ifndef MORVALEN_TESTS_IMAGING_CASES_H
#define MORVALEN_TESTS_IMAGING_CASES_H

#include "morvalen/IplImageUnit.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace imaging_cases {

using namespace morvalen;

struct Size {
    int32_t width, height;
};

// Odd widths, single rows and columns, 1x1 and 3x3 for the borders, and one wide enough for
// every vector loop to run its main body and its tail, and one row longer than 256.
inline const std::vector<Size> kSizes = {{1, 1}, {3, 3},   {1, 6},   {6, 1},  {2, 5},  {5, 4},
                                         {7, 3}, {13, 11}, {33, 17}, {71, 9}, {300, 3}};

inline std::string Describe(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// An 8-bit image (1 or 3 channels) over its own buffer, rows 8 bytes wider than the padded row;
// the bytes beyond each row's pixels hold a guard value that no operation may change.
class GuardedImage {
public:
    static constexpr uint8_t kGuard = 0xA5;

    GuardedImage(int32_t width, int32_t height, int32_t channels, uint32_t seed) {
        header_ = CreateImageHeader(width, height, channels == 3 ? kColorImage : kGrayImage);
        header_->widthStep += 8;
        pixels_.assign(static_cast<std::size_t>(header_->widthStep) * height, kGuard);
        header_->imageData = header_->imageDataOrigin = pixels_.data();
        header_->imageSize = static_cast<int32_t>(pixels_.size());
        std::mt19937 random(seed);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t i = 0; i < width * channels; ++i) row(y)[i] = static_cast<uint8_t>(random() & 0xFF);
    }

    WorkImage *get() const { return header_.get(); }
    int32_t width() const { return header_->width; }
    int32_t height() const { return header_->height; }
    int32_t channels() const { return header_->channels; }
    uint8_t *row(int32_t y) const { return header_->imageData + static_cast<std::size_t>(y) * header_->widthStep; }
    uint8_t &at(int32_t x, int32_t y, int32_t c = 0) const { return row(y)[x * header_->channels + c]; }

    // The pixels, row after row, without the padding.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < height(); ++y) out.insert(out.end(), row(y), row(y) + width() * channels());
        return out;
    }

    bool guardsIntact() const {
        for (int32_t y = 0; y < height(); ++y)
            for (int32_t i = width() * channels(); i < header_->widthStep; ++i)
                if (row(y)[i] != kGuard) return false;
        return true;
    }

private:
    std::vector<uint8_t> pixels_;
    imaging::OwnedImage header_;  // released first: it only points at pixels_
};

}  // namespace imaging_cases

#endif
