// The drawing surface over 8-bit memory: current-surface switching, colour, filled polygons and
// polylines, all clipped to the surface.
#include "morvalen/ImageLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace morvalen::imaging {
namespace {

// Each thread has a current surface of its own, so that engines on different threads draw apart.
thread_local DrawSurface *currentSurface = nullptr;

}  // namespace

DrawSurface::DrawSurface(int32_t width, int32_t height, int32_t rowStride, uint8_t *pixels)
    : width_(width), height_(height), stride_(rowStride), pixels_(pixels) {}

void DrawSurface::plot(int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<intptr_t>(y) * stride_ + x] = color_;
}

void DrawSurface::span(int32_t y, int32_t x0, int32_t x1) {
    if (y < 0 || y >= height_) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_ - 1);
    if (x0 > x1) return;
    std::fill(pixels_ + static_cast<intptr_t>(y) * stride_ + x0, pixels_ + static_cast<intptr_t>(y) * stride_ + x1 + 1,
              color_);
}

void DrawSurface::fillPolygon(int32_t count, const DrawPoint *vertices, int32_t dx, int32_t dy) {
    if (count < 3 || vertices == nullptr) return;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int32_t i = 0; i < count; ++i) {
        top = std::min<int64_t>(top, int64_t{vertices[i].y} + dy);
        bottom = std::max<int64_t>(bottom, int64_t{vertices[i].y} + dy);
    }
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, height_ - 1);
    std::vector<double> crossings;
    crossings.reserve(static_cast<std::size_t>(count));
    for (int64_t y = top; y <= bottom; ++y) {
        // Pixel centres: a row is sampled at y + 0.5, a column at x + 0.5.
        const double yc = static_cast<double>(y) + 0.5;
        crossings.clear();
        for (int32_t i = 0; i < count; ++i) {
            const DrawPoint a = vertices[i];
            const DrawPoint b = vertices[(i + 1) % count];
            const double ay = double(a.y) + dy, by = double(b.y) + dy;
            if ((ay <= yc && yc < by) || (by <= yc && yc < ay)) {
                const double t = (yc - ay) / (by - ay);
                crossings.push_back(double(a.x) + dx + t * (double(b.x) - a.x));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double from = std::ceil(crossings[k] - 0.5);
            const double to = std::ceil(crossings[k + 1] - 0.5) - 1;
            if (to < 0 || from >= width_) continue;
            span(static_cast<int32_t>(y), static_cast<int32_t>(std::max(from, -1.0)),
                 static_cast<int32_t>(std::min(to, double(width_))));
        }
    }
}

// Bresenham in closed form: along the longer axis (n steps) step k lies at k from the start, and
// across it at floor((2 k m + n) / (2 n)) for the m steps of the shorter axis, i.e. the nearest
// pixel to the line with halves rounded away from the start. Only the steps whose longer-axis
// coordinate lies on the surface are visited, so a segment from far away costs no more than one
// inside; the products need 128 bits for coordinates near the ends of the 32-bit range.
void DrawSurface::drawSegment(DrawPoint from, DrawPoint to) {
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = std::llabs(alongX ? dx : dy), m = std::llabs(alongX ? dy : dx);
    const int64_t major0 = alongX ? from.x : from.y, minor0 = alongX ? from.y : from.x;
    const int64_t majorStep = (alongX ? dx : dy) < 0 ? -1 : 1, minorStep = (alongX ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorSize = alongX ? width_ : height_;

    // The steps k in [0, n] with major0 + majorStep k inside 0 .. majorSize - 1.
    const int64_t first = std::max<int64_t>(0, majorStep > 0 ? -major0 : major0 - (majorSize - 1));
    const int64_t last = std::min<int64_t>(n, majorStep > 0 ? majorSize - 1 - major0 : major0);
    if (first > last) return;

    // Minor offset q and remainder r of (2 k m + n) / (2 n) at k = first, then stepped along.
    const int64_t twoN = 2 * std::max<int64_t>(n, 1);
#ifdef __SIZEOF_INT128__
    const auto numerator =
        static_cast<unsigned __int128>(first) * static_cast<uint64_t>(2 * m) + static_cast<uint64_t>(n);
    int64_t q = static_cast<int64_t>(numerator / static_cast<uint64_t>(twoN));
    int64_t r = static_cast<int64_t>(numerator % static_cast<uint64_t>(twoN));
#else
    int64_t q = 0, r = n;
    for (int64_t k = 0; k < first; ++k)
        if ((r += 2 * m) >= twoN) r -= twoN, ++q;
#endif
    for (int64_t k = first; k <= last; ++k) {
        const int64_t major = major0 + majorStep * k, minor = minor0 + minorStep * q;
        if (alongX) {
            plot(static_cast<int32_t>(major), static_cast<int32_t>(std::clamp<int64_t>(minor, -1, height_)));
        } else {
            plot(static_cast<int32_t>(std::clamp<int64_t>(minor, -1, width_)), static_cast<int32_t>(major));
        }
        if ((r += 2 * m) >= twoN) r -= twoN, ++q;
    }
}

void DrawSurface::drawPolyline(int32_t count, const DrawPoint *points) {
    if (count < 1 || points == nullptr) return;
    if (count == 1) plot(points[0].x, points[0].y);
    for (int32_t i = 0; i + 1 < count; ++i) drawSegment(points[i], points[i + 1]);
}

std::unique_ptr<DrawSurface> CreateDrawSurface(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowStride,
                                               uint8_t *pixels) {
    if (width <= 0 || height <= 0 || bitsPerPixel != 8 || rowStride < width || pixels == nullptr) return nullptr;
    return std::make_unique<DrawSurface>(width, height, rowStride, pixels);
}

DrawSurface *MakeCurrentSurface(DrawSurface *surface) { return std::exchange(currentSurface, surface); }

void SetDrawColor(uint8_t color) {
    if (currentSurface != nullptr) currentSurface->setColor(color);
}

void FillPolygon(int32_t count, const DrawPoint *vertices, int32_t dx, int32_t dy) {
    if (currentSurface != nullptr) currentSurface->fillPolygon(count, vertices, dx, dy);
}

void DrawPolyline(int32_t count, const DrawPoint *points) {
    if (currentSurface != nullptr) currentSurface->drawPolyline(count, points);
}

}  // namespace morvalen::imaging
