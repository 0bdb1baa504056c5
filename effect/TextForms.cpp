// Numbers, flags and colours as the settings read and write them.
#include "TextForms.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>

namespace morvalen::effect::text {

namespace {

// Unicode's separators (Zs, Zl, Zp), the ASCII controls \t to \r and NEL.
bool IsBlank(char32_t c) {
    if (c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    return (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of a well-formed UTF-8 sequence of `length` bytes at `bytes`, or none.
std::optional<char32_t> Decode(const unsigned char *bytes, std::size_t length) {
    // A single byte is a character only below 0x80; a higher byte must start a longer sequence.
    if (length == 1) return bytes[0] < 0x80 ? std::optional<char32_t>(bytes[0]) : std::nullopt;
    const unsigned char lead = bytes[0];
    const unsigned char leadMask = length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
    const unsigned char leadBits = length == 2 ? 0xC0 : length == 3 ? 0xE0 : 0xF0;
    // The lead byte must carry the marker for its length: 110xxxxx for two bytes, 1110xxxx for
    // three, 11110xxx for four.
    if ((lead & static_cast<unsigned char>(~leadMask)) != leadBits) return std::nullopt;
    char32_t c = lead & leadMask;
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte must be 10xxxxxx and adds six bits: C3 A9 gives 0x03 << 6 | 0x29
        // = 0xE9.
        c = c << 6 | (bytes[i] & 0x3F);
    }
    return c;
}

// Matches only ASCII blanks. ParseDigits trims these, while Trimmed also removes Unicode blanks.
bool IsAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A whole number as the toolkit's conversion reads it: ASCII blanks around, a sign, the digits of
// `base` (and for base 16 an optional "0x" after the sign); the 64-bit range.
std::optional<int64_t> ParseDigits(std::string_view text, int base) {
    while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The prefix is skipped only when something follows it, so "0x" alone is read as "0" followed
    // by 'x' and refused.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    // from_chars into an unsigned number reads no sign, so a second sign such as "--5" is refused,
    // and so is any text left after the digits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t kLargest = std::numeric_limits<int64_t>::max();
    // The negative side reaches one further: "-9223372036854775808" is accepted, but
    // "9223372036854775808" is not.
    if (magnitude > kLargest + (negative ? 1 : 0)) return std::nullopt;
    if (negative)
        return magnitude == kLargest + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    // `word` must already be lower case; only the ASCII letters of `text` are folded.
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// The value of a decimal number already checked to be digits, a point and an exponent; none when
// it overflows or underflows to zero. Without the C++ library's floating-point from_chars (libc++
// before its 20th version) a stream in the classic locale reads it, whatever the global locale.
std::optional<double> DecimalValue(std::string_view digits) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports overflow and underflow as errors, so both give none.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
#else
    std::istringstream stream{std::string(digits)};
    stream.imbue(std::locale::classic());
    double value = 0;
    // On the stream path, overflow is refused whether the stream fails or gives an infinity. A
    // zero read from a mantissa with a nonzero digit is refused as underflow: "1e-400" gives none,
    // while "0e-400" gives 0.
    if (!(stream >> value) || stream.peek() != std::char_traits<char>::eof() || std::isinf(value)) return std::nullopt;
    const std::string_view mantissa = digits.substr(0, digits.find_first_of("eE"));
    if (value == 0 && mantissa.find_first_of("123456789") != std::string_view::npos) return std::nullopt;
    return value;
#endif
}

// The digits and decimal exponent of the shortest exact form: value = 0.d1d2d3... * 10^point.
struct Digits {
    std::string digits;
    int point = 0;
};

// Scientific to_chars without a precision writes the shortest text that reads back as the same
// double. For example, 1234.5 gives "1.2345e+03", which is digits "12345" and point 4.
Digits ShortestDigits(double magnitude) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    Digits d;
    for (char c : text.substr(0, e))
        if (c != '.') d.digits += c;
    int exponent = 0;
    // Integer from_chars takes a '-' but not a '+', so a '+' in the exponent is skipped first.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    d.point = exponent + 1;
    return d;
}

}  // namespace

std::size_t CharacterLength(std::string_view text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    // Takes the shortest length that decodes. A byte that starts no valid sequence counts as one,
    // so callers always move forward.
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length)
        if (Decode(bytes, length)) return length;
    return 1;
}

std::size_t BlankAt(std::string_view text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        const std::optional<char32_t> c = Decode(bytes, length);
        // Gives 0 when the text starts with a character that is not blank or does not decode.
        if (c) return IsBlank(*c) ? length : 0;
    }
    return 0;
}

std::size_t BlankBefore(std::string_view text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        // Decodes the last 1 to 4 bytes, so a multi-byte blank at the end is found from its tail.
        const std::optional<char32_t> c = Decode(bytes + text.size() - length, length);
        if (c) return IsBlank(*c) ? length : 0;
    }
    return 0;
}

std::string_view Trimmed(std::string_view text) {
    while (const std::size_t blank = BlankAt(text)) text.remove_prefix(blank);
    while (const std::size_t blank = BlankBefore(text)) text.remove_suffix(blank);
    return text;
}

std::optional<bool> ParseFlag(std::string_view text) {
    const std::string_view t = Trimmed(text);
    // After trimming, accepts "1", "0", or true and false in any letter case. Anything else, such
    // as "yes" or "2", gives none.
    if (t == "1" || EqualsIgnoringCase(t, "true")) return true;
    if (t == "0" || EqualsIgnoringCase(t, "false")) return false;
    return std::nullopt;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    const std::string_view t = Trimmed(text);
    // A 0x or 0X prefix reads hexadecimal: "0x1F" gives 31.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return ParseDigits(t.substr(2), 16);
    return ParseDigits(t, 10);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    // Reads decimal only and must fit in int32_t: "3000000000" gives none.
    const std::optional<int64_t> value = ParseDigits(Trimmed(text), 10);
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::optional<double> ParseNumber(std::string_view text) {
    std::string_view t = Trimmed(text);
    // `signed_` matters only for nan: "+nan" and "-nan" are refused, while "-inf" gives negative
    // infinity.
    bool negative = false, signed_ = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        signed_ = true;
        t.remove_prefix(1);
    }
    if (EqualsIgnoringCase(t, "inf")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (EqualsIgnoringCase(t, "nan")) return signed_ ? std::nullopt : std::optional<double>(std::nan(""));
    // Digits, an optional point and more digits (one digit at least), an optional exponent.
    std::size_t i = 0, digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    // Anything after the number, such as "2px", makes the whole text fail.
    if (i != t.size()) return std::nullopt;
    // DecimalValue sees the text without its sign, and the sign is applied after.
    const std::optional<double> value = DecimalValue(t);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

std::optional<uint32_t> ParseColour(std::string_view text) {
    const std::string_view t = Trimmed(text);
    // Accepts exactly '#' and six hexadecimal digits, in either case.
    if (t.size() != 7 || t[0] != '#') return std::nullopt;
    uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(t.data() + 1, t.data() + t.size(), rgb, 16);
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    // Stored with red in the low byte: "#102030" becomes 0x302010, and ColourName reverses this.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

std::string MessageNumber(double value) {
    if (std::isnan(value)) return "nan";
    // Both zeros give "0", so a negative zero prints without its sign.
    if (value == 0) return "0";
    std::array<char, 32> buffer{};
    // Writes six significant digits in %g style: 1234567 gives "1.23457e+06", and 0.5 gives "0.5".
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

std::string ShortestNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";
    const Digits d = ShortestDigits(std::fabs(value));
    const std::string sign = value < 0 ? "-" : "";
    // Plain: the digits with the point where it falls, zeros filled in.
    std::string plain;
    const int count = static_cast<int>(d.digits.size());
    // When the point is at or below zero, the text gets a leading "0." and -point zeros. Digits
    // "25" with point -1 give "0.025".
    if (d.point <= 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
    } else if (d.point >= count) {
        plain = d.digits + std::string(static_cast<std::size_t>(d.point - count), '0');
    } else {
        plain = d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
                d.digits.substr(static_cast<std::size_t>(d.point));
    }
    // Exponent form: one digit before the point, an exponent of two digits at least.
    const int exponent = d.point - 1;
    std::array<char, 16> power{};
    std::snprintf(power.data(), power.size(), "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    std::string scientific(1, d.digits[0]);
    if (count > 1) {
        scientific.push_back('.');
        scientific.append(d.digits, 1);
    }
    scientific.append(power.data());
    // The exponent form is used only when it is strictly shorter. So 0.001 stays "0.001" (a tie
    // with "1e-03"), 0.0001 becomes "1e-04", and 1e21 becomes "1e+21".
    return sign + (plain.size() <= scientific.size() ? plain : scientific);
}

double RoundToDecimals(double value, int32_t decimals) {
    // Non-finite values and place counts outside 0 to 15 come back unchanged.
    if (!std::isfinite(value) || decimals < 0 || decimals > 15) return value;
    // Fixed-point text is exact and rounded correctly, but halves go to even; away from zero they go.
    std::array<char, 400> buffer{};
    const auto fixed = [&](int places) {
        const auto result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, places);
        return std::string(buffer.data(), result.ptr);
    };
    // Falls back to the unrounded value if the digits do not read back.
    const auto read = [value](const std::string &digits) { return DecimalValue(digits).value_or(value); };
    // On a half, value * 10^decimals * 2 is an odd integer: the lowest set bit of the value lies
    // exactly decimals + 1 binary places below the point.
    int exponent = 0;
    // Scaling the fraction by 2^53 makes its bits a whole number, so the lowest set bit of the
    // value sits at exponent - 53 + countr_zero. For example, 2.5 = 0.625 * 2^2 gives mantissa 5 *
    // 2^50, so the lowest bit is at 2 - 53 + 50 = -1, a half for 0 places.
    const double fraction = std::frexp(value, &exponent);
    const auto mantissa = static_cast<uint64_t>(std::fabs(std::ldexp(fraction, 53)));
    const bool half = mantissa != 0 && (exponent - 53) + std::countr_zero(mantissa) == -(decimals + 1);
    if (!half) return read(fixed(decimals));
    // One more place ends in an exact 5. Dropping it and adding one to the last digit rounds away
    // from zero: 2.5 gives "2." and then "3.", and -2.5 gives "-3.".
    std::string digits = fixed(decimals + 1);  // "...5", exact
    digits.pop_back();
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '.' || digits[i] == '-') continue;
        if (digits[i] != '9') {
            ++digits[i];
            return read(digits);
        }
        // A 9 becomes 0 and carries to the digit before, skipping the point and sign.
        digits[i] = '0';
    }
    // When every digit was 9, a leading 1 goes in after any sign: 9.5 gives "10." and -9.5 gives
    // "-10.".
    const bool negative = digits[0] == '-';
    std::string carried(negative ? "-1" : "1");
    carried.append(digits, negative ? 1 : 0);
    return read(carried);
}

std::string ColourName(uint32_t color) {
    std::array<char, 8> buffer{};
    // Writes the low byte first, so 0x302010 gives "#102030". Eight chars hold '#', six digits and
    // the terminating null.
    std::snprintf(buffer.data(), buffer.size(), "#%02x%02x%02x", color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF);
    return buffer.data();
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // "%1" to "%9" take that argument. A '%' before anything else, or before a number past the
        // given arguments, is copied as it is: with one argument, "%1/%2" gives the argument
        // followed by "/%2".
        if (pattern[i] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < arguments.size()) {
            out += arguments.begin()[next - '1'];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace morvalen::effect::text
