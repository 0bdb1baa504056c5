// The attractor maps of "Attract" and "Repel": one attractor point per square tile of side
// a = attractWindow, and for every pixel the nearest point among the tiles around its own.
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace morvalen {

namespace {

// Entries of the point table that no tile filled. No distance compares smaller with them, so
// they never become anyone's attractor.
constexpr float kNoPoint = std::numeric_limits<float>::quiet_NaN();

}  // namespace

void CellAutomata::MakeAttractorMaps() {
    AutomataBuffers &b = buffers;
    const int32_t width = b.width, height = b.height;
    b.attractorXImage = CreateImageHeader(width, height, kFloatImage);
    b.attractorYImage = CreateImageHeader(width, height, kFloatImage);
    if (!b.attractorXImage || !b.attractorYImage || !imaging::AllocateFloatImage(b.attractorXImage.get(), true, 0.0f) ||
        !imaging::AllocateFloatImage(b.attractorYImage.get(), true, 0.0f)) {
        b.attractorXImage.reset();
        b.attractorYImage.reset();
        return;
    }

    // A window below 1 pixel (the panel allows 2 and more) is taken as 1. The run keeps the
    // window it used, so that the maps and the tiles agree.
    int32_t a = std::max(settings.attractWindow, 1);
    if (height % a == 0) ++a;
    settings.attractWindow = a;

    const int32_t half = a / 2;
    const int32_t rows = height / a + 1;  // one more than the tiles fill when a + 1 divides H too
    const int32_t columns = width % a == 0 ? width / a : width / a + 1;
    std::vector<float> pointsX(static_cast<size_t>(rows) * columns, kNoPoint);
    std::vector<float> pointsY(pointsX.size(), kNoPoint);
    int32_t tileRow = 0;
    for (int64_t y0 = 0; y0 < height; y0 += a, ++tileRow) {
        int32_t tileColumn = 0;
        for (int64_t x0 = 0; x0 < width; x0 += a, ++tileColumn) {
            int64_t x = x0 + half - RandomBelow(2 * half);
            int64_t y = y0 + half - RandomBelow(2 * half);
            x = std::max<int64_t>(std::min<int64_t>(x, width - 1), 0);
            y = std::max<int64_t>(std::min<int64_t>(y, height - 1), 0);
            const size_t entry = static_cast<size_t>(tileRow) * columns + tileColumn;
            pointsX[entry] = static_cast<float>(x);
            pointsY[entry] = static_cast<float>(y);
        }
    }
    BuildAttractorMaps(pointsX.data(), pointsY.data(), rows, columns);
}

void CellAutomata::BuildAttractorMaps(const float *pointsX, const float *pointsY, int32_t rows, int32_t columns) {
    const AutomataBuffers &b = buffers;
    if (!b.attractorXImage || !b.attractorYImage || pointsX == nullptr || pointsY == nullptr || rows < 1 || columns < 1)
        return;
    const int32_t a = std::max(settings.attractWindow, 1);
    const int32_t width = b.width;

    // Per row, the candidates of one tile column are the same for all its pixels: visit them in
    // order (tile rows outermost, each left to right) over the whole run of pixels, keeping a
    // point only when it is strictly nearer, so the first of equally near points wins.
    std::vector<float> best(static_cast<size_t>(width));
    for (int32_t y = 0; y < b.height; ++y) {
        float *mapX = reinterpret_cast<float *>(b.attractorXImage->imageData +
                                                static_cast<intptr_t>(y) * b.attractorXImage->widthStep);
        float *mapY = reinterpret_cast<float *>(b.attractorYImage->imageData +
                                                static_cast<intptr_t>(y) * b.attractorYImage->widthStep);
        const int32_t tileRow = y / a;
        const int32_t firstRow = std::max(tileRow - 1, 0), lastRow = std::min(tileRow + 1, rows - 1);
        const float fy = static_cast<float>(y);
        for (int32_t x0 = 0; x0 < width; x0 += std::min(a, width - x0)) {
            const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x0) + a, width));
            const int32_t tileColumn = x0 / a;
            const int32_t firstColumn = std::max(tileColumn - 1, 0), lastColumn = std::min(tileColumn + 1, columns - 1);
            // Where no candidate is filled the pixel points at itself: no pull either way.
            for (int32_t x = x0; x < x1; ++x) {
                best[x] = 9999.0f;
                mapX[x] = static_cast<float>(x);
                mapY[x] = fy;
            }
            for (int32_t r = firstRow; r <= lastRow; ++r) {
                for (int32_t c = firstColumn; c <= lastColumn; ++c) {
                    const float px = pointsX[static_cast<size_t>(r) * columns + c];
                    const float py = pointsY[static_cast<size_t>(r) * columns + c];
                    if (std::isnan(px) || std::isnan(py)) continue;
                    const float dy = fy - py;
                    for (int32_t x = x0; x < x1; ++x) {
                        const float dx = static_cast<float>(x) - px;
                        const float d = std::sqrt(dx * dx + dy * dy);
                        if (d < best[x]) {
                            best[x] = d;
                            mapX[x] = px;
                            mapY[x] = py;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace morvalen
