// The engine's pseudo-random generator: small, fast and unbiased for every bound.
//
// Test seam: built with MORVALEN_DRAW_SCRIPT defined (the engine tests compile the engine's
// sources so), a DrawScript can stand in for the generator, so that a test dictates the draws.
// The engine library itself is built without it: the check for a script would cost every draw
// of the sweeps a load and a branch (some 5 % more instructions in the infection benchmark).
#ifndef MORVALEN_AUTOMATA_RANDOM_SOURCE_H
#define MORVALEN_AUTOMATA_RANDOM_SOURCE_H

#include <cstdint>

namespace morvalen {

#if defined(MORVALEN_DRAW_SCRIPT)
// Every draw takes the value the script gives. The engine takes it as it comes, so it must lie
// in 0..n-1.
class DrawScript {
public:
    virtual ~DrawScript() = default;
    virtual uint32_t Draw(uint32_t n) = 0;  // n >= 1
};
#endif

class RandomSource {
public:
    explicit RandomSource(uint64_t seed = 0) : state_(seed) {}

    void Seed(uint64_t seed) { state_ = seed; }

#if defined(MORVALEN_DRAW_SCRIPT)
    // Draws come from `script` until it is taken away again (null); the generator stays where
    // it was meanwhile. The script is borrowed.
    void UseScript(DrawScript *script) { script_ = script; }
#endif

    // 64 random bits (wyrand: a Weyl sequence through a 128-bit multiply-fold).
    uint64_t Next() {
        state_ += kIncrement;
        return Mix(state_);
    }

    // Lookahead. The state only ever moves by kIncrement, so the value the k-th Next() from here
    // will return is known at once, without the k - 1 before it: a hot path can draw several
    // values side by side, decide how many it used and Skip that many. Draws made so are the
    // very draws Next and Below would have made, in the same order.
    //
    // True when the draws ahead are the generator's (no script stands in for it).
    bool CanLookAhead() const {
#if defined(MORVALEN_DRAW_SCRIPT)
        return script_ == nullptr;
#else
        return true;
#endif
    }
    uint64_t Ahead(uint64_t k) const { return Mix(state_ + k * kIncrement); }  // k >= 1
    void Skip(uint64_t k) { state_ += k * kIncrement; }

    // Below(n) for a power of two n, from the raw value of its draw: such a bound never rejects.
    template <uint32_t N>
    static uint32_t BelowOf(uint64_t raw) {
        static_assert(N != 0 && (N & (N - 1)) == 0);
        return static_cast<uint32_t>(((raw >> 32) * N) >> 32);
    }

    // A uniform integer in 0..n-1 without modulo bias (multiply-shift with rejection of the
    // short first interval); 0 when n is 0.
    uint32_t Below(uint32_t n) {
#if defined(MORVALEN_DRAW_SCRIPT)
        if (script_ != nullptr) return n == 0 ? 0 : script_->Draw(n);
#endif
        uint64_t m = (Next() >> 32) * n;
        uint32_t low = static_cast<uint32_t>(m);
        if (low < n) {
            const uint32_t threshold = (0u - n) % n;
            while (low < threshold) {
                m = (Next() >> 32) * n;
                low = static_cast<uint32_t>(m);
            }
        }
        return static_cast<uint32_t>(m >> 32);
    }

    // a = Below(na), then b = Below(nb), both > 0. Two draws that pass the first test of Below
    // (all but some n in 2^32 of them) are taken side by side; the rare pair that might be
    // rejected goes the way of Below from the same state, and so consumes what Below would.
    void BelowPair(uint32_t na, uint32_t nb, uint32_t &a, uint32_t &b) {
        if (CanLookAhead()) {
            const uint64_t ma = (Ahead(1) >> 32) * na, mb = (Ahead(2) >> 32) * nb;
            if (static_cast<uint32_t>(ma) >= na && static_cast<uint32_t>(mb) >= nb) {
                Skip(2);
                a = static_cast<uint32_t>(ma >> 32);
                b = static_cast<uint32_t>(mb >> 32);
                return;
            }
        }
        a = Below(na);
        b = Below(nb);
    }

private:
    static constexpr uint64_t kIncrement = 0xa0761d6478bd642fULL;

    // The high half of the 128-bit product state x (state ^ constant) exclusive-or its low half.
    static uint64_t Mix(uint64_t state) {
        const uint64_t a = state, b = state ^ 0xe7037ed1a0b428dbULL;
#if defined(__SIZEOF_INT128__)
        const __uint128_t t = static_cast<__uint128_t>(a) * b;
        return static_cast<uint64_t>(t >> 64) ^ static_cast<uint64_t>(t);
#else
        // 32-bit targets have no 128-bit integers: the same product from four 32 x 32-bit ones.
        const uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32, bLow = b & 0xffffffffu, bHigh = b >> 32;
        const uint64_t lowLow = aLow * bLow, highLow = aHigh * bLow, lowHigh = aLow * bHigh;
        const uint64_t middle = (lowLow >> 32) + (highLow & 0xffffffffu) + lowHigh;  // at most 2^64 - 1
        const uint64_t high = aHigh * bHigh + (highLow >> 32) + (middle >> 32);
        const uint64_t low = (middle << 32) | (lowLow & 0xffffffffu);
        return high ^ low;
#endif
    }

    uint64_t state_;
#if defined(MORVALEN_DRAW_SCRIPT)
    DrawScript *script_ = nullptr;
#endif
};

}  // namespace morvalen

#endif
