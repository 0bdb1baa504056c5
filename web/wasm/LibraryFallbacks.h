// What the effect library takes from the C and C++ libraries of glibc and libstdc++ and Debian's
// emscripten lacks: the page's build includes this header ahead of every source of the effect
// library (web/CMakeLists.txt). Where a library has its own, it adds nothing to it.
//
// - Floating-point std::to_chars, which effect/TextForms.cpp writes numbers with: emscripten's
//   libc++ 13 declares it in its synopsis only. The texts are those the standard asks for: with a
//   precision, printf's %.*f, %.*e or %.*g; without, in scientific form, the shortest text that
//   reads back to the same value, found by widening printf's %.*e until strtod gives the value
//   back, from the nearest digits or, beside a power of two, their neighbour (the fewest digits,
//   and at that count the nearest ones). The other forms without a
//   precision, which the effect library does not ask for, are refused.
// - GNU strerror_r, which returns the message (effect/PresetFile.cpp): emscripten's C library
//   has the POSIX one, which returns a number.
#ifndef MORVALEN_WEB_LIBRARY_FALLBACKS_H
#define MORVALEN_WEB_LIBRARY_FALLBACKS_H

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace morvalen::web::fallback {

inline std::to_chars_result ToChars(char *first, char *last, double value, std::chars_format format, int precision) {
    const char *form = format == std::chars_format::fixed        ? "%.*f"
                       : format == std::chars_format::scientific ? "%.*e"
                                                                 : "%.*g";
    char text[400];
    const int length = std::snprintf(text, sizeof text, form, precision, value);
    if (length < 0 || length >= static_cast<int>(sizeof text) || length > last - first)
        return {last, std::errc::value_too_large};
    std::memcpy(first, text, static_cast<std::size_t>(length));
    return {first + length, std::errc()};
}

// The text of `digits` (a sign, then digits with no point) times ten to `exponent`, with one
// digit before the point, as printf's %e writes it.
inline std::string Scientific(const std::string &digits, int exponent) {
    const std::size_t lead = digits[0] == '-' ? 1 : 0;
    std::string text = digits.substr(0, lead + 1);
    if (digits.size() > lead + 1) {
        text.push_back('.');
        text.append(digits, lead + 1);
    }
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return text + power;
}

// The text one unit away from %e's `text` in its last digit, up (`step` 1) or down (-1) in
// magnitude.
inline std::string Neighbour(const std::string &text, int step) {
    const std::size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c != '.') digits += c;
    const std::size_t lead = digits[0] == '-' ? 1 : 0;
    std::size_t i = digits.size();
    while (i-- > lead) {
        const int d = digits[i] - '0' + step;
        digits[i] = static_cast<char>('0' + (d + 10) % 10);
        if (d >= 0 && d <= 9) break;
    }
    if (step > 0 && digits[lead] == '0') {  // 9.99 up to 10.0: one more place before the point
        digits = digits.substr(0, lead) + "1" + digits.substr(lead, digits.size() - lead - 1);
        ++exponent;
    } else if (step < 0 && digits[lead] == '0') {  // 1.00 down to 0.999: one fewer
        digits = digits.substr(0, lead) + digits.substr(lead + 1) + "9";
        --exponent;
    }
    return Scientific(digits, exponent);
}

inline std::to_chars_result ToChars(char *first, char *last, double value, std::chars_format format) {
    if (format != std::chars_format::scientific) return {last, std::errc::invalid_argument};
    const auto readsBack = [value](const std::string &text) { return std::strtod(text.c_str(), nullptr) == value; };
    for (int digits = 0;; ++digits) {  // after the first
        char nearest[64];
        std::snprintf(nearest, sizeof nearest, "%.*e", digits, value);
        // Beside a power of two the values that read back reach further on one side than on the
        // other: the nearest text may miss while its neighbour on the far side reads back.
        std::string text = nearest;
        if (!readsBack(text) && digits < 16) {
            text = Neighbour(nearest, 1);
            if (!readsBack(text)) text = Neighbour(nearest, -1);
            if (!readsBack(text)) continue;
        }
        if (static_cast<std::ptrdiff_t>(text.size()) > last - first) return {last, std::errc::value_too_large};
        std::memcpy(first, text.data(), text.size());
        return {first + text.size(), std::errc()};
    }
}

}  // namespace morvalen::web::fallback

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

inline to_chars_result to_chars(char *first, char *last, double value, chars_format format, int precision) {
    return morvalen::web::fallback::ToChars(first, last, value, format, precision);
}

inline to_chars_result to_chars(char *first, char *last, double value, chars_format format) {
    return morvalen::web::fallback::ToChars(first, last, value, format);
}

}  // namespace std
#endif

#if defined(__EMSCRIPTEN__)
#include <string.h>

inline const char *MorvalenGnuStrerror(int number, char *buffer, size_t size) {
    return strerror_r(number, buffer, size) == 0 ? buffer : "unknown error";
}
#define strerror_r MorvalenGnuStrerror
#endif

#endif
