// Image moments up to order 3 of a one-channel 8-bit image.
//
// Per row, the sums of v, x v, x^2 v and x^3 v are taken in integers; the rows are combined with
// the powers of y in 128-bit integers, so every spatial moment is an exact integer. The central
// moments of order 2 come from those integers exactly as well: m00 U(2,0) = m00 M(2,0) - M(1,0)^2
// and likewise for U(1,1) and U(0,2), one division at the end, so that two central moments that
// are equal come out equal (the stroke orientation tells U(2,0) = U(0,2) apart from a near miss).
// The third-order ones follow by the binomial expansion about the centroid in double precision.
// Pictures wider or taller than kMaxExactSide (which no picture here is) are summed in double
// precision throughout.
#include "ImageView.h"
#include "Int128.h"
#include "morvalen/ImageLibrary.h"

#include <limits>

namespace morvalen::imaging {
namespace {

// The largest side for which the sums below are exact: the row sums fit 64 bits (6 x the last
// cascade sum is at most 255 w^4 / 4), the spatial moments about 2^78 and the products of two of
// them for the central moments about 2^100, well inside 128 bits.
constexpr int32_t kMaxExactSide = 16384;

// Up to this side every spatial moment fits 64 bits (the largest, M(3,0) or M(0,3), is at most
// 255 s^5 / 4), which is cheaper to sum: the moment windows of the stroke rule are all this small.
constexpr int32_t kMaxNarrowSide = 2048;

#if defined(__SIZEOF_INT128__)
using Wide = __int128;

// Correctly rounded, as the 128-bit conversion is, but in one instruction where the value fits.
double ToDouble(Wide x) {
    const bool narrow = x >= std::numeric_limits<int64_t>::min() && x <= std::numeric_limits<int64_t>::max();
    return narrow ? static_cast<double>(static_cast<int64_t>(x)) : static_cast<double>(x);
}
#else
// 32-bit targets: the same values from a 128-bit integer of our own.
using Wide = detail::Int128;

double ToDouble(Wide x) { return x.ToDouble(); }
#endif

// Sums of v, x v, x^2 v and x^3 v over a row, exactly, without a multiplication per pixel: four
// cascaded running sums taken from the right end give c_k = sum of v C(x + k, k) (summation by
// parts), and the binomial coefficients expand into powers of x.
void RowSums(const uint8_t *row, int32_t width, int64_t (&out)[4]) {
    int64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    for (int32_t x = width - 1; x >= 0; --x) {
        c0 += row[x];
        c1 += c0;
        c2 += c1;
        c3 += c2;
    }
    const int64_t s1 = c1 - c0;                             // C(x + 1, 1) = x + 1
    const int64_t s2 = 2 * c2 - 3 * c1 + c0;                // 2 C(x + 2, 2) = x^2 + 3x + 2
    const int64_t s3 = 6 * c3 - 6 * s2 - 11 * s1 - 6 * c0;  // 6 C(x + 3, 3) = x^3 + 6x^2 + 11x + 6
    out[0] = c0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}

void WideRowSums(const uint8_t *row, int32_t width, double (&out)[4]) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int32_t x = 0; x < width; ++x) {
        const double v = row[x], xv = x * v, xxv = x * xv;
        s0 += v;
        s1 += xv;
        s2 += xxv;
        s3 += x * xxv;
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}

// Adds row y's sums of v, x v, x^2 v and x^3 v to the spatial moments.
template <typename Sum, typename RowSum>
void AddRow(Sum (&m)[4][4], int32_t y, const RowSum (&r)[4]) {
    const Sum y1 = y, y2 = y1 * y1, y3 = y2 * y1;
    m[0][0] += r[0];
    m[1][0] += r[1];
    m[2][0] += r[2];
    m[3][0] += r[3];
    m[0][1] += y1 * r[0];
    m[1][1] += y1 * r[1];
    m[2][1] += y1 * r[2];
    m[0][2] += y2 * r[0];
    m[1][2] += y2 * r[1];
    m[0][3] += y3 * r[0];
}

// The spatial moments of a picture within kMaxExactSide (kMaxNarrowSide for 64-bit sums),
// exactly; index [m][n] as in MomentState.
template <typename Sum>
void ExactSpatial(const detail::View &v, Sum (&m)[4][4]) {
    for (int32_t y = 0; y < v.height; ++y) {
        int64_t r[4];
        RowSums(v.row(y), v.width, r);
        AddRow(m, y, r);
    }
}

void WideSpatial(const detail::View &v, double (&m)[4][4]) {
    for (int32_t y = 0; y < v.height; ++y) {
        double r[4];
        WideRowSums(v.row(y), v.width, r);
        AddRow(m, y, r);
    }
}

// The central moments of order 3 about the centroid (cx, cy), by the binomial expansion.
void ThirdOrderCentral(const double (&m)[4][4], double cx, double cy, double (&u)[4][4]) {
    u[3][0] = m[3][0] - 3 * cx * m[2][0] + 2 * cx * cx * m[1][0];
    u[2][1] = m[2][1] - 2 * cx * m[1][1] - cy * m[2][0] + 2 * cx * cx * m[0][1];
    u[1][2] = m[1][2] - 2 * cy * m[1][1] - cx * m[0][2] + 2 * cy * cy * m[1][0];
    u[0][3] = m[0][3] - 3 * cy * m[0][2] + 2 * cy * cy * m[0][1];
}

}  // namespace

bool ComputeMoments(const WorkImage *grey, MomentState &state) {
    state = MomentState{};
    const auto v = detail::Inspect(grey, 1, detail::Depth::U8);
    if (!v) return false;

    auto &m = state.spatial;
    auto &u = state.central;
    if (v->width > kMaxExactSide || v->height > kMaxExactSide) {
        WideSpatial(*v, m);
        u[0][0] = m[0][0];
        if (m[0][0] == 0.0) return true;  // nothing to centre on: every central moment is 0
        const double cx = m[1][0] / m[0][0], cy = m[0][1] / m[0][0];
        u[2][0] = m[2][0] - cx * m[1][0];
        u[1][1] = m[1][1] - cx * m[0][1];
        u[0][2] = m[0][2] - cy * m[0][1];
        ThirdOrderCentral(m, cx, cy, u);
        return true;
    }

    Wide exact[4][4] = {};
    if (v->width <= kMaxNarrowSide && v->height <= kMaxNarrowSide) {
        int64_t narrow[4][4] = {};
        ExactSpatial(*v, narrow);
        for (int32_t i = 0; i <= 3; ++i)
            for (int32_t j = 0; i + j <= 3; ++j) exact[i][j] = narrow[i][j];
    } else {
        ExactSpatial(*v, exact);
    }
    for (int32_t i = 0; i <= 3; ++i)
        for (int32_t j = 0; i + j <= 3; ++j) m[i][j] = ToDouble(exact[i][j]);
    u[0][0] = m[0][0];
    const Wide m00 = exact[0][0];
    if (m00 == 0) return true;  // nothing to centre on: every central moment is 0
    const auto central = [&](Wide numerator) { return ToDouble(numerator) / m[0][0]; };
    u[2][0] = central(m00 * exact[2][0] - exact[1][0] * exact[1][0]);
    u[1][1] = central(m00 * exact[1][1] - exact[1][0] * exact[0][1]);
    u[0][2] = central(m00 * exact[0][2] - exact[0][1] * exact[0][1]);
    ThirdOrderCentral(m, m[1][0] / m[0][0], m[0][1] / m[0][0], u);
    return true;
}

double SpatialMoment(const MomentState &state, int32_t m, int32_t n) {
    if (m < 0 || n < 0 || m + n > 3) return 0.0;
    return state.spatial[m][n];
}

double CentralMoment(const MomentState &state, int32_t m, int32_t n) {
    if (m < 0 || n < 0 || m + n > 3) return 0.0;
    return state.central[m][n];
}

}  // namespace morvalen::imaging
