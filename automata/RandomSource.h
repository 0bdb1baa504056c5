// The engine's pseudo-random generator: small, fast and unbiased for every bound, with a seam
// through which a test dictates the draws.
#ifndef MORVALEN_AUTOMATA_RANDOM_SOURCE_H
#define MORVALEN_AUTOMATA_RANDOM_SOURCE_H

#include <cstdint>

// Stands in for the generator while a test has one in place: every draw takes the value the
// script gives. The engine takes that value as it comes, so it must lie in 0..n-1.
class DrawScript {
public:
    virtual ~DrawScript() = default;
    virtual uint32_t Draw(uint32_t n) = 0;  // n >= 1
};

class RandomSource {
public:
    explicit RandomSource(uint64_t seed = 0) : state_(seed) {}

    void Seed(uint64_t seed) { state_ = seed; }

    // Draws come from `script` until it is taken away again (null); the generator stays where
    // it was meanwhile. The script is borrowed.
    void UseScript(DrawScript *script) { script_ = script; }

    // 64 random bits (wyrand: a Weyl sequence through a 128-bit multiply-fold).
    uint64_t Next() {
        state_ += 0xa0761d6478bd642fULL;
        const __uint128_t t = static_cast<__uint128_t>(state_) * (state_ ^ 0xe7037ed1a0b428dbULL);
        return static_cast<uint64_t>(t >> 64) ^ static_cast<uint64_t>(t);
    }

    // A uniform integer in 0..n-1 without modulo bias (multiply-shift with rejection of the
    // short first interval); 0 when n is 0.
    uint32_t Below(uint32_t n) {
        // Outside tests the pointer is null: one compare that the branch predictor always gets
        // right, which the infection benchmark does not see.
        if (script_ != nullptr) [[unlikely]]
            return Scripted(n);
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
    // Kept out of line, so that the generator's path stays as short as without the seam.
    [[gnu::noinline, gnu::cold]] uint32_t Scripted(uint32_t n) { return n == 0 ? 0 : script_->Draw(n); }

    uint64_t state_;
    DrawScript *script_ = nullptr;
};

#endif
