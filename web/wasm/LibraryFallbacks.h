// What the effect library takes from the C and C++ libraries of glibc and libstdc++ and Debian's
// emscripten lacks: the page's build includes this header ahead of every source of the effect
// library (web/CMakeLists.txt). Where a library has its own, it adds nothing.
//
// - Floating-point std::to_chars, which effect/TextForms.cpp writes numbers with: emscripten's
//   libc++ 13 declares it in its synopsis only.
// - GNU strerror_r, which returns the message (effect/PresetFile.cpp): emscripten's C library
//   has the POSIX one, which returns a number.
//
// The texts of to_chars are those the standard asks for: a precision gives printf's %.*f, %.*e or %.*g; none
// gives the shortest text that reads back to the same value, found by widening printf's %.*e
// until strtod gives the value back (the fewest digits, and the nearest ones at that count; at a
// power of two a text of as few digits further off but still reading back is not found).
#ifndef MORVALEN_WEB_LIBRARY_FALLBACKS_H
#define MORVALEN_WEB_LIBRARY_FALLBACKS_H

#include <charconv>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace std {

inline to_chars_result to_chars(char *first, char *last, double value, chars_format format, int precision) {
    const char *form = format == chars_format::fixed ? "%.*f" : format == chars_format::scientific ? "%.*e" : "%.*g";
    char text[400];
    const int length = std::snprintf(text, sizeof text, form, precision, value);
    if (length < 0 || length >= static_cast<int>(sizeof text) || length > last - first)
        return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc()};
}

// The shortest text in scientific or general form (the forms the effect library asks for); a
// fixed form without a precision is refused.
inline to_chars_result to_chars(char *first, char *last, double value, chars_format format) {
    if (format != chars_format::scientific && format != chars_format::general) return {last, errc::invalid_argument};
    char text[64];
    int digits = 0;
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return to_chars(first, last, value, format, format == chars_format::scientific ? digits : digits + 1);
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
