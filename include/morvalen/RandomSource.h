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
        state_ += 0xa0761d6478bd642fULL;
        const __uint128_t t = static_cast<__uint128_t>(state_) * (state_ ^ 0xe7037ed1a0b428dbULL);
        return static_cast<uint64_t>(t >> 64) ^ static_cast<uint64_t>(t);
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

private:
    uint64_t state_;
#if defined(MORVALEN_DRAW_SCRIPT)
    DrawScript *script_ = nullptr;
#endif
};

}  // namespace morvalen

#endif
