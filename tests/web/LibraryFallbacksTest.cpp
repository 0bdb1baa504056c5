// The page's stand-in for floating-point std::to_chars (web/wasm/LibraryFallbacks.h), which its
// build gives the effect library under emscripten, writes what this machine's std::to_chars
// writes: the shortest texts in scientific form, and those of a precision, over values chosen where texts go wrong
// (halves, powers of two, the smallest and largest numbers) and a spread of bit patterns.
#include "LibraryFallbacks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace fallback = morvalen::web::fallback;

std::vector<double> Values() {
    std::vector<double> values = {0.0,   -0.0,   0.5,     0.1,     1.0 / 3, 2.0 / 3, 1e-7,  123456.789,         1e21,
                                  1e22,  5e-324, DBL_MAX, DBL_MIN, -2.5,    100.0,   0.125, 9007199254740993.0, 0.3,
                                  2.675, 1e15};
    for (int exponent = -1074; exponent <= 1023; ++exponent) values.push_back(std::ldexp(1.0, exponent));
    uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        const double value = std::bit_cast<double>(bits);
        if (std::isfinite(value)) values.push_back(value);
    }
    return values;
}

std::string Written(std::to_chars_result result, const char *start) {
    return result.ec == std::errc() ? std::string(start, static_cast<const char *>(result.ptr)) : "(refused)";
}

TEST(LibraryFallbacks, ToCharsWritesWhatTheStandardLibraryWrites) {
    char ours[512], theirs[512];
    const auto end = [](char(&buffer)[512]) { return buffer + sizeof buffer; };
    for (const double value : Values()) {
        const auto scientific = std::chars_format::scientific;
        ASSERT_EQ(Written(fallback::ToChars(ours, end(ours), value, scientific), ours),
                  Written(std::to_chars(theirs, end(theirs), value, scientific), theirs))
            << "shortest of " << value;
        const struct {
            std::chars_format format;
            int precision;
        } precise[] = {{std::chars_format::general, 6},
                       {std::chars_format::fixed, 2},
                       {std::chars_format::fixed, 0},
                       {std::chars_format::scientific, 3}};
        for (const auto &p : precise) {
            if (p.format == std::chars_format::fixed && std::fabs(value) > 1e300) continue;  // past the buffer
            ASSERT_EQ(Written(fallback::ToChars(ours, end(ours), value, p.format, p.precision), ours),
                      Written(std::to_chars(theirs, end(theirs), value, p.format, p.precision), theirs))
                << value << " to " << p.precision << " places";
        }
    }
}

}  // namespace
