// Moment analysis for stroke placement: the shape of a weight distribution, and the stroke
// rectangle drawn from it into the current drawing surface.
#include "ImageView.h"
#include "morvalen/IplImageUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvalen {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

thread_local MomentResult lastMomentResult;

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The weight of one window pixel: its colour's closeness to the reference, 255 for the same
// colour and falling to 0 at the tolerance, divided by ln r + 1 beyond a distance r of 1 from the
// centre. Truncated to a byte.
uint8_t Weight(const uint8_t *pixel, const uint8_t *reference, double tolerance, int64_t dx, int64_t dy) {
    int32_t sum = 0;
    for (int k = 0; k < 3; ++k) {
        const int32_t diff = int32_t{reference[k]} - pixel[k];
        sum += diff * diff;
    }
    if (std::sqrt(static_cast<double>(sum)) > tolerance) return 0;
    // The same colour weighs 255 at every tolerance, 0 included (where sum / tolerance^2 is 0 / 0).
    double v = sum == 0 ? 255.0 : (1.0 - sum / (tolerance * tolerance)) * 255.0;
    const auto fx = static_cast<double>(dx), fy = static_cast<double>(dy);
    const double r = std::sqrt(fx * fx + fy * fy);
    if (r > 1.0) v /= std::log(r) + 1.0;
    if (!(v > 0.0)) return 0;  // NaN included
    return static_cast<uint8_t>(std::min(v, 255.0));
}

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The stroke rectangle of `result`, centred on its centroid, into the current surface: filled
// with 255, outlined with 0. (left, top) is the window's place in the image.
void DrawStroke(const MomentResult &result, int64_t left, int64_t top) {
    const double c = std::cos(result.angle), s = std::sin(result.angle);
    const auto rotate = [&](double u, double v) { return std::pair{u * c - v * s, u * s + v * c}; };
    const double length = result.strokeLength, width = result.strokeWidth;
    const auto [u0, v0] = rotate(length / 2, width / 2);
    const int64_t shiftX = left + RoundToInt(static_cast<float>(result.centroidX - u0));
    const int64_t shiftY = top + RoundToInt(static_cast<float>(result.centroidY - v0));
    const std::pair<double, double> corners[4] = {{0, width}, {length, width}, {length, 0}, {0, 0}};
    imaging::DrawPoint outline[5];
    for (int i = 0; i < 4; ++i) {
        const auto [u, v] = rotate(corners[i].first, corners[i].second);
        outline[i] = {Saturate(RoundToInt(static_cast<float>(u)) + shiftX),
                      Saturate(RoundToInt(static_cast<float>(v)) + shiftY)};
    }
    outline[4] = outline[0];
    imaging::SetDrawColor(255);
    imaging::FillPolygon(4, outline, 0, 0);
    imaging::SetDrawColor(0);
    imaging::DrawPolyline(5, outline);
}

}  // namespace

MomentResult &LastMomentResult() { return lastMomentResult; }

bool MeasureMoments(const WorkImage *grey, MomentResult &result) {
    imaging::MomentState moments;
    const bool computed = imaging::ComputeMoments(grey, moments);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const bool used = i + j <= 3;  // all but [2][2]
            result.spatial[i][j] = used ? imaging::SpatialMoment(moments, i, j) : 0.0;
            result.central[i][j] = used ? imaging::CentralMoment(moments, i, j) : 0.0;
        }
    }
    const double m00 = result.spatial[0][0];
    if (!computed || m00 < 0.001) {
        result.angle = 0.0;
        return false;
    }

    const auto &m = result.spatial;
    const auto &u = result.central;
    result.centroidX = m[1][0] / m00;
    result.centroidY = m[0][1] / m00;
    const double a = m[2][0] / m00 - result.centroidX * result.centroidX;
    const double b = 2 * (m[1][1] / m00 - result.centroidX * result.centroidY);
    const double c = m[0][2] / m00 - result.centroidY * result.centroidY;
    const double s = std::sqrt((a - c) * (a - c) + b * b);
    const double q = 6 * (a + c - s);
    result.strokeWidth = q < 0 ? 0.0 : std::sqrt(q);
    result.strokeLength = std::sqrt(6 * (a + c + s));

    // Where the arithmetic would have failed (a root of a negative, an overflow) the shape is
    // unusable: the same outcome as a failure of the shape computation.
    const auto shapeFailed = [&] {
        result.angle = kHalfPi;
        return false;
    };
    if (!AllFinite({result.centroidX, result.centroidY, result.strokeWidth, result.strokeLength, u[1][1]}))
        return shapeFailed();

    const double d = u[2][0] - u[0][2];
    if (d == 0.0) {
        result.angle = kHalfPi;
        return true;
    }
    double angle = 0.5 * std::atan(2 * u[1][1] / d);
    if (u[0][2] > u[2][0]) angle += angle <= 0 ? kHalfPi : -kHalfPi;
    if (!std::isfinite(angle)) return shapeFailed();
    result.angle = angle;
    return true;
}

bool PlaceMomentStroke(WorkImage *image, const uint8_t *referenceColor, int32_t centreX, int32_t centreY,
                       int32_t windowWidth, int32_t windowHeight, double tolerance, int32_t fixedStrokeWidth) {
    const auto view = imaging::detail::Inspect(image, 3, imaging::detail::Depth::U8);
    if (!view || referenceColor == nullptr || windowWidth <= 0 || windowHeight <= 0) return false;

    // The window around the centre, moved back inside at the right and bottom, then at the left
    // and top. A window larger than the image (or overhanging by the odd column or row that the
    // halving leaves) is cut to the image: what lies outside has no colour and weighs nothing.
    const int32_t halfW = windowWidth / 2, halfH = windowHeight / 2;
    int64_t left = int64_t{centreX} - halfW, top = int64_t{centreY} - halfH;
    left -= std::max<int64_t>(left + 2 * int64_t{halfW} - view->width, 0);
    top -= std::max<int64_t>(top + 2 * int64_t{halfH} - view->height, 0);
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    const auto cutWidth = static_cast<int32_t>(std::min<int64_t>(windowWidth, view->width - left));
    const auto cutHeight = static_cast<int32_t>(std::min<int64_t>(windowHeight, view->height - top));

    imaging::OwnedImage window = CreateImageHeader(cutWidth, cutHeight, kColorImage);
    if (!window || !imaging::AllocateImage(window.get(), true, 0)) return false;
    {
        imaging::OwnedRoi roi =
            imaging::CreateRoi(0, static_cast<int32_t>(left), static_cast<int32_t>(top), cutWidth, cutHeight);
        ImageRoi *before = image->roi;
        image->roi = roi.get();
        imaging::CopyImage(image, window.get());
        image->roi = before;
    }

    for (int32_t row = 0; row < cutHeight; ++row) {
        uint8_t *pixel = window->imageData + static_cast<std::size_t>(row) * window->widthStep;
        const int64_t dy = top + row - centreY;
        for (int32_t column = 0; column < cutWidth; ++column, pixel += 3) {
            const uint8_t v = Weight(pixel, referenceColor, tolerance, left + column - centreX, dy);
            pixel[0] = pixel[1] = pixel[2] = v;
        }
    }

    imaging::OwnedImage grey = CreateImageHeader(cutWidth, cutHeight, kGrayImage);
    if (!grey || !imaging::AllocateImage(grey.get(), false, 0)) return false;
    imaging::ColorToGray(window.get(), grey.get());

    MomentResult &result = LastMomentResult();
    const bool ok = MeasureMoments(grey.get(), result);
    if (ok && result.strokeWidth > 0 && result.strokeLength > 0) {
        if (fixedStrokeWidth > 0) {
            result.strokeWidth = fixedStrokeWidth;
            result.strokeLength = std::sqrt(static_cast<double>(windowWidth) * windowWidth +
                                            static_cast<double>(windowHeight) * windowHeight);
        }
        DrawStroke(result, left, top);
    }
    return ok;
}

}  // namespace morvalen
