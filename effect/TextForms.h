// How the settings read and write numbers, flags and colours as text. Users have written settings
// for the tool window's controls for years, so the forms here are exactly those the window's
// controls take and show: a number is read as the window reads it (surrounding blanks ignored, a
// sign, "0x" for hexadecimal whole numbers, "inf" and "nan" for decimals) and written as it
// writes it (six significant digits in messages, the shortest exact form for values).
//
// Text is UTF-8; the blanks are those of Unicode's separators and the ASCII controls \t to \r.
#ifndef MORVALEN_EFFECT_TEXT_FORMS_H
#define MORVALEN_EFFECT_TEXT_FORMS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvalen::effect::text {

// The length in bytes of the character that starts `text` (not empty): that of a well-formed
// UTF-8 sequence, 1 for a byte that starts none.
std::size_t CharacterLength(std::string_view text);

// The length in bytes of the blank that starts `text`, or 0 when it does not start with one.
std::size_t BlankAt(std::string_view text);
// The length in bytes of the blank that ends `text`, or 0.
std::size_t BlankBefore(std::string_view text);
// `text` without the blanks around it.
std::string_view Trimmed(std::string_view text);

// "1" or "true" (any case), "0" or "false", blanks around allowed.
std::optional<bool> ParseFlag(std::string_view text);

// A whole number: decimal, or hexadecimal after "0x"; a sign; blanks around. None when it is not
// one or lies outside the 64-bit range.
std::optional<int64_t> ParseInteger(std::string_view text);

// A decimal whole number within the 32-bit range, blanks around allowed (the rule list's items
// and the kernel cells).
std::optional<int32_t> ParseInt32(std::string_view text);

// A number: digits with an optional point and exponent, "inf" or "nan" (any case; a sign only
// before "inf"); blanks around. None for anything else, and for a value that overflows or
// underflows to zero.
std::optional<double> ParseNumber(std::string_view text);

// "#RRGGBB" (hexadecimal digits of any case, blanks around) as the colour word 0x00BBGGRR.
std::optional<uint32_t> ParseColour(std::string_view text);

// A number as messages write it: six significant digits, an exponent where %g takes one, "0" for
// a negative zero.
std::string MessageNumber(double value);

// A number as a value is written: the fewest significant digits that read back exactly, in
// plain or exponent form, whichever is shorter (plain on a tie); "0" for a negative zero.
std::string ShortestNumber(double value);

// `value` rounded to `decimals` places after the point, halves away from zero, as a floating-point
// edit keeps it.
double RoundToDecimals(double value, int32_t decimals);

// The colour word 0x00BBGGRR as "#rrggbb".
std::string ColourName(uint32_t color);

// `text` with each "%1", "%2", ... replaced by the argument of that number (a message template).
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace morvalen::effect::text

#endif
