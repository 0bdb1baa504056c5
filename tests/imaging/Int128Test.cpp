// The 128-bit integer that stands in for __int128 where the compiler has none (32-bit x86), held
// against __int128 itself on the targets that have it: sums, differences, products, quotients,
// order, and the conversions to double (correctly rounded, ties to even) and to int64_t. On
// 32-bit targets the moment and polygon tests exercise it instead.
#include "Int128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#if defined(__SIZEOF_INT128__)

using morvalen::imaging::detail::Int128;

namespace {

// One value in both representations, made the same way: a b + c.
struct Pair {
    Int128 ours;
    __int128 theirs;
};

Pair Make(int64_t a, int64_t b, int64_t c) {
    return {Int128(a) * Int128(b) + Int128(c), static_cast<__int128>(a) * b + c};
}

constexpr int64_t kTwo32 = int64_t{1} << 32;

// The value's two halves: the low 64 bits, and the low 64 bits of its quotient by 2^64.
void ExpectSame(const Int128 &ours, __int128 theirs, const char *what) {
    const Int128 two64 = Int128(kTwo32) * Int128(kTwo32);
    const __int128 theirTwo64 = static_cast<__int128>(kTwo32) * kTwo32;
    EXPECT_EQ(static_cast<int64_t>(ours), static_cast<int64_t>(theirs)) << what;
    EXPECT_EQ(static_cast<int64_t>(ours / two64), static_cast<int64_t>(theirs / theirTwo64)) << what;
    EXPECT_EQ(ours.ToDouble(), static_cast<double>(theirs)) << what;
}

}  // namespace

TEST(Int128, AgreesWithTheCompilersOwn) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    std::vector<Pair> values;
    for (const int64_t a : {int64_t{0}, int64_t{1}, int64_t{-1}, kMin, kMax, kTwo32})
        for (const int64_t b : {int64_t{0}, int64_t{-1}, kMin, kMax, int64_t{3}})
            for (const int64_t c : {int64_t{0}, int64_t{-1}, kMax}) values.push_back(Make(a, b, c));
    std::mt19937_64 random(17);
    for (int i = 0; i < 200; ++i) {
        const auto draw = [&] {
            const auto v = static_cast<int64_t>(random());
            return i % 3 == 0 ? v >> (random() % 63) : v;  // small ones too
        };
        values.push_back(Make(draw(), draw(), draw()));
    }

    for (const Pair &x : values) {
        ExpectSame(x.ours, x.theirs, "value");
        for (const Pair &y : {values[7], values[42], values[values.size() - 1], values[values.size() / 2]}) {
            // Modulo 2^128, as unsigned arithmetic keeps it without overflow.
            const auto a = static_cast<unsigned __int128>(x.theirs), b = static_cast<unsigned __int128>(y.theirs);
            ExpectSame(x.ours + y.ours, static_cast<__int128>(a + b), "sum");
            ExpectSame(x.ours - y.ours, static_cast<__int128>(a - b), "difference");
            ExpectSame(x.ours * y.ours, static_cast<__int128>(a * b), "product");
            EXPECT_EQ(x.ours < y.ours, x.theirs < y.theirs);
            EXPECT_EQ(x.ours == y.ours, x.theirs == y.theirs);
            // __int128's own quotient overflows only for -2^127 / -1, which no value here is.
            if (y.theirs != 0) ExpectSame(x.ours / y.ours, x.theirs / y.theirs, "quotient");
        }
    }
}

// Values just around halfway between two doubles: 2^53 + 1 shifted up, plus or minus one.
TEST(Int128, ConvertsToTheNearestDoubleWithTiesToEven) {
    for (int shift = 1; shift <= 70; ++shift) {
        for (const int64_t odd : {(int64_t{1} << 53) + 1, (int64_t{1} << 53) + 3, -(int64_t{1} << 53) - 1}) {
            Int128 ours(odd);
            __int128 theirs = odd;
            for (int i = 0; i < shift; ++i) {
                ours = ours * Int128(2);
                theirs *= 2;
            }
            for (const int64_t nudge : {int64_t{-1}, int64_t{0}, int64_t{1}})
                EXPECT_EQ((ours + Int128(nudge)).ToDouble(), static_cast<double>(theirs + nudge))
                    << odd << " << " << shift << " + " << nudge;
        }
    }
}

#endif
