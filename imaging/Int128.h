// Private to imaging/: a signed 128-bit integer for compilers that have none (GCC on 32-bit x86),
// with what the exact moment sums and polygon edges need. Sums, differences and products wrap
// modulo 2^128 and quotients round toward zero, as __int128's do; the conversion to double rounds
// correctly (to nearest, ties to even) and the one to int64_t keeps the low 64 bits, as those of
// __int128 do. Where __int128 exists the engine uses it; this stands in elsewhere and gives the
// same values.
#ifndef MORVALEN_IMAGING_INT128_H
#define MORVALEN_IMAGING_INT128_H

#include <bit>
#include <cmath>
#include <cstdint>

namespace morvalen::imaging::detail {

class Int128 {
public:
    constexpr Int128() = default;
    // Implicit, as a built-in integer converts.
    constexpr Int128(int64_t value) : low_(static_cast<uint64_t>(value)), high_(value < 0 ? ~uint64_t{0} : 0) {}

    friend constexpr Int128 operator+(Int128 a, Int128 b) {
        const uint64_t low = a.low_ + b.low_;
        return Int128(low, a.high_ + b.high_ + (low < a.low_ ? 1 : 0));
    }
    friend constexpr Int128 operator-(Int128 a, Int128 b) {
        return Int128(a.low_ - b.low_, a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0));
    }
    // The low 128 bits of the product, which are the same for signed and unsigned operands.
    friend constexpr Int128 operator*(Int128 a, Int128 b) {
        Int128 product = MultiplyHalves(a.low_, b.low_);
        product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
        return product;
    }
    // Toward zero; b nonzero. Bit by bit on the magnitudes: slow, and only for 32-bit targets.
    friend constexpr Int128 operator/(Int128 a, Int128 b) {
        const Int128 n = a.Negative() ? Int128() - a : a, d = b.Negative() ? Int128() - b : b;  // read unsigned
        Int128 quotient, remainder;
        for (int bit = 127; bit >= 0; --bit) {
            const uint64_t next = (bit >= 64 ? n.high_ >> (bit - 64) : n.low_ >> bit) & 1;
            remainder = Int128((remainder.low_ << 1) | next, (remainder.high_ << 1) | (remainder.low_ >> 63));
            if (!UnsignedLess(remainder, d)) {
                remainder = remainder - d;
                (bit >= 64 ? quotient.high_ : quotient.low_) |= uint64_t{1} << (bit % 64);
            }
        }
        return a.Negative() != b.Negative() ? Int128() - quotient : quotient;
    }
    constexpr Int128 &operator+=(Int128 b) { return *this = *this + b; }
    friend constexpr bool operator==(Int128 a, Int128 b) = default;
    friend constexpr bool operator<(Int128 a, Int128 b) {
        const auto aHigh = static_cast<int64_t>(a.high_), bHigh = static_cast<int64_t>(b.high_);
        return aHigh != bHigh ? aHigh < bHigh : a.low_ < b.low_;
    }
    explicit constexpr operator int64_t() const { return static_cast<int64_t>(low_); }

    double ToDouble() const {
        const bool negative = Negative();
        const Int128 magnitude = negative ? Int128() - *this : *this;  // read as unsigned: 2^127 too
        const uint64_t low = magnitude.low_, high = magnitude.high_;
        if (high == 0) return negative ? -static_cast<double>(low) : static_cast<double>(low);
        // The 64 leading bits, with any nonzero bit below them folded into the lowest one: that
        // bit lies 11 places below where a double rounds, so only the direction of a tie changes,
        // exactly as the dropped bits would change it.
        const int shift = 64 - std::countl_zero(high);  // 1..64
        const uint64_t top = shift == 64
                                 ? high | (low != 0 ? 1 : 0)
                                 : (high << (64 - shift)) | (low >> shift) | ((low << (64 - shift)) != 0 ? 1 : 0);
        const double value = std::ldexp(static_cast<double>(top), shift);
        return negative ? -value : value;
    }

private:
    constexpr Int128(uint64_t low, uint64_t high) : low_(low), high_(high) {}

    constexpr bool Negative() const { return (high_ >> 63) != 0; }
    static constexpr bool UnsignedLess(Int128 a, Int128 b) {
        return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
    }

    // The full 128-bit product of two unsigned 64-bit numbers, from four 32 x 32-bit products.
    static constexpr Int128 MultiplyHalves(uint64_t a, uint64_t b) {
        const uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32, bLow = b & 0xffffffffu, bHigh = b >> 32;
        const uint64_t lowLow = aLow * bLow, highLow = aHigh * bLow, lowHigh = aLow * bHigh;
        const uint64_t middle = (lowLow >> 32) + (highLow & 0xffffffffu) + lowHigh;  // at most 2^64 - 1
        return Int128((middle << 32) | (lowLow & 0xffffffffu), aHigh * bHigh + (highLow >> 32) + (middle >> 32));
    }

    uint64_t low_ = 0;
    uint64_t high_ = 0;
};

}  // namespace morvalen::imaging::detail

#endif
