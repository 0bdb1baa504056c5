// The drawing surface over 8-bit memory: current-surface switching, colour, filled polygons and
// polylines, all clipped to the surface.
#include "ImageLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace imaging {
namespace {

DrawSurface *currentSurface = nullptr;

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
    std::fill(pixels_ + static_cast<intptr_t>(y) * stride_ + x0, pixels_ + static_cast<intptr_t>(y) * stride_ + x1 + 1, color_);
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

void DrawSurface::drawPolyline(int32_t count, const DrawPoint *points) {
    if (count < 1 || points == nullptr) return;
    if (count == 1) plot(points[0].x, points[0].y);
    for (int32_t i = 0; i + 1 < count; ++i) {
        int64_t x0 = points[i].x, y0 = points[i].y;
        const int64_t x1 = points[i + 1].x, y1 = points[i + 1].y;
        const int64_t ddx = std::llabs(x1 - x0), ddy = -std::llabs(y1 - y0);
        const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int64_t err = ddx + ddy;
        for (;;) {
            if (x0 >= 0 && y0 >= 0 && x0 < width_ && y0 < height_) plot(static_cast<int32_t>(x0), static_cast<int32_t>(y0));
            if (x0 == x1 && y0 == y1) break;
            // A segment far outside the surface is not walked beyond it.
            if ((x0 < 0 && sx < 0) || (x0 >= width_ && sx > 0) || (y0 < 0 && sy < 0) || (y0 >= height_ && sy > 0)) break;
            const int64_t e2 = 2 * err;
            if (e2 >= ddy) { err += ddy; x0 += sx; }
            if (e2 <= ddx) { err += ddx; y0 += sy; }
        }
    }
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

}  // namespace imaging
