// The engine's pseudo-random generator: small, fast and unbiased for every bound.
#ifndef MORVALEN_AUTOMATA_RANDOM_SOURCE_H
#define MORVALEN_AUTOMATA_RANDOM_SOURCE_H

#include <cstdint>

class RandomSource {
public:
    explicit RandomSource(uint64_t seed = 0) : state_(seed) {}

    void Seed(uint64_t seed) { state_ = seed; }

    // 64 random bits (wyrand: a Weyl sequence through a 128-bit multiply-fold).
    uint64_t Next() {
        state_ += 0xa0761d6478bd642fULL;
        const __uint128_t t = static_cast<__uint128_t>(state_) * (state_ ^ 0xe7037ed1a0b428dbULL);
        return static_cast<uint64_t>(t >> 64) ^ static_cast<uint64_t>(t);
    }

    // A uniform integer in 0..n-1 without modulo bias (multiply-shift with rejection of the
    // short first interval); 0 when n is 0.
    uint32_t Below(uint32_t n) {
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
};

#endif
