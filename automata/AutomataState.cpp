// The engine object, the binding of a run's pictures, row padding and the clamped neighbourhood.
#include "morvalen/CellAutomata.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>

namespace morvalen {

namespace {

// A picture the engine can walk with its own strides: pixels present, the run's size, and
// channels, depth and widthStep either left unset (0) by the host or what the engine expects.
bool FitsRun(const WorkImage *image, int32_t width, int32_t height, int32_t channels, int32_t stride) {
    return image != nullptr && image->imageData != nullptr && image->width == width && image->height == height &&
           (image->channels == 0 || image->channels == channels) && (image->depth == 0 || image->depth == 8) &&
           (image->widthStep == 0 || image->widthStep == stride);
}

}  // namespace

// The generator's seed is the XOR of the steady and system clock counts.
CellAutomata::CellAutomata()
    : random_(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())) {
    settings.maxIterations = 100;
    settings.seedWindow = 10;
    settings.branchCount = 2;
    settings.colorTolerance = 24;
    // A 3 x 3 kernel of ones with divisor 9 and bias 1 makes the Filter3x3 colour the mean of the
    // nine pixels plus 1.
    for (int32_t &c : kernel.coefficients) c = 1;
    kernel.bias = 1.0;
    kernel.divisor = 9.0;
}

CellAutomata::~CellAutomata() = default;

// Gives the bytes that pad a row to a multiple of 4, and any depth other than 24 bits counts as
// one byte per pixel. For example, width 5 at 24 bits is 15 bytes, remainder 3, padding 1 and
// stride 16; at 8 bits it is 5 bytes, padding 3 and stride 8.
int32_t CellAutomata::RowPadding(int32_t width, int32_t bitsPerPixel) {
    const int64_t bytes = bitsPerPixel == 24 ? 3 * static_cast<int64_t>(width) : width;
    const int32_t remainder = static_cast<int32_t>(bytes % 4);
    return remainder == 0 ? 0 : 4 - remainder;
}

bool CellAutomata::Prepare(WorkImage *outputImage, WorkImage *sourceImage, WorkImage *cellImage,
                           WorkImage *nextCellImage, WorkImage *contourImage, WorkImage *tileImage) {
    AutomataBuffers &b = buffers;
    b.outputImage = outputImage;
    b.sourceImage = sourceImage;
    b.cellImage = cellImage;
    b.nextCellImage = nextCellImage;

    // Every stage walks all pictures with the output's geometry, so a picture that is missing
    // or laid out differently would be read or written outside its pixels: refuse the run.
    bool valid = outputImage != nullptr && sourceImage != nullptr && cellImage != nullptr && nextCellImage != nullptr;
    int32_t width = 0, height = 0, grayStride = 0, colorStride = 0;
    if (valid) {
        width = outputImage->width;
        height = outputImage->height;
        // Neighbour offsets are 32-bit byte offsets from the first pixel.
        const int64_t maxRows = std::numeric_limits<int32_t>::max() / (3 * static_cast<int64_t>(width) + 3);
        valid = width > 0 && height > 0 && height <= maxRows;
    }
    if (valid) {
        grayStride = width + RowPadding(width, 8);
        colorStride = 3 * width + RowPadding(width, 24);
        valid = FitsRun(outputImage, width, height, 3, colorStride) &&
                FitsRun(sourceImage, width, height, 3, colorStride) &&
                FitsRun(cellImage, width, height, 1, grayStride) &&
                FitsRun(nextCellImage, width, height, 1, grayStride) &&
                (contourImage == nullptr || FitsRun(contourImage, width, height, 1, grayStride)) &&
                (tileImage == nullptr || FitsRun(tileImage, width, height, 1, grayStride));
    }
    // The flag is written even for a refused run; the geometry and pixel pointers then keep what
    // the last valid binding left.
    b.valid = valid;
    b.hasContour = contourImage != nullptr;

    if (valid) {
        b.width = width;
        b.height = height;
        b.outputPixels = outputImage->imageData;
        b.sourcePixels = sourceImage->imageData;
        b.cellPixels = cellImage->imageData;
        b.nextCellPixels = nextCellImage->imageData;
        b.colorPadding = RowPadding(width, 24);
        b.colorStride = colorStride;
        b.grayPadding = RowPadding(width, 8);
        b.grayStride = grayStride;
    }
    // A given contour picture is bound even when the run is refused.
    if (b.hasContour) {
        b.contourImage = contourImage;
        b.contourPixels = contourImage->imageData;
    }
    // The centre is half the bound size, rounded down: 101 x 50 gives (50, 25).
    b.centerX = b.width / 2;
    b.centerY = b.height / 2;
    // A null tile picture clears the binding, and the tile rule then falls back to random growth.
    b.tileImage = tileImage;
    b.tilePixels = tileImage != nullptr ? tileImage->imageData : nullptr;
    return valid;
}

void CellAutomata::InnerSteps(int32_t grayStride, int32_t colorStride, int32_t *steps) {
    const int32_t gs = grayStride, cs = colorStride;
    // Directions 0 to 2 are the row below (left, same, right), 3 and 4 are left and right, and 5
    // to 7 are the row above. Entries 8 to 15 are the same directions in colour bytes, three per
    // pixel.
    const int32_t table[16] = {gs - 1, gs, gs + 1, -1, 1, -gs - 1, -gs, -gs + 1,
                               cs - 3, cs, cs + 3, -3, 3, -cs - 3, -cs, -cs + 3};
    std::copy(std::begin(table), std::end(table), steps);
}

void CellAutomata::ComputeNeighbourOffsets(int32_t x, int32_t y, bool wrap) {
    const AutomataBuffers &b = buffers;
    const int32_t lastColumn = b.width - 1, lastRow = b.height - 1;
    const int32_t gray = y * b.grayStride + x, color = y * b.colorStride + 3 * x;
    cellGrayOffset_ = gray;
    cellColorOffset_ = color;
    // The rules read the neighbourhood through neighbourSteps_, so it is pointed at this cell's
    // steps before they are filled.
    neighbourSteps_ = cellSteps_;
    int32_t *offsets = neighbourOffsets.data();
    // Only cells with all eight neighbours inside the picture take the fixed steps; this needs
    // width and height of at least 3.
    if (x > 0 && x < lastColumn && y > 0 && y < lastRow) {
        // Inside the border: fixed steps from the cell.
        InnerSteps(b.grayStride, b.colorStride, cellSteps_);
        for (int32_t d = 0; d < kDirectionCount; ++d)
            offsets[d] = gray + cellSteps_[d], offsets[d + 8] = color + cellSteps_[d + 8];
        return;
    }
    // On the border a missing row or column either wraps to the far side or clamps to the cell's
    // own. For example, at (0, 0) without wrap, direction 5 lands on the cell itself with step 0.
    const int32_t before = y == 0 ? (wrap ? lastRow : 0) : y - 1;
    const int32_t after = y == lastRow ? (wrap ? 0 : lastRow) : y + 1;
    const int32_t left = x == 0 ? (wrap ? lastColumn : 0) : x - 1;
    const int32_t right = x == lastColumn ? (wrap ? 0 : lastColumn) : x + 1;

    const int32_t rows[kDirectionCount] = {after, after, after, y, y, before, before, before};
    const int32_t columns[kDirectionCount] = {left, x, right, left, right, left, x, right};
    for (int32_t d = 0; d < kDirectionCount; ++d) {
        offsets[d] = rows[d] * b.grayStride + columns[d];
        offsets[d + 8] = rows[d] * b.colorStride + 3 * columns[d];
        // Steps are relative to the cell so that the rules, which add them to the cell's own
        // pointer, work the same on the border.
        cellSteps_[d] = offsets[d] - gray;
        cellSteps_[d + 8] = offsets[d + 8] - color;
    }
}

}  // namespace morvalen
