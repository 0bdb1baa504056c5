// Inside the engine only: the view of a cell's neighbourhood that the rules and the infections
// share, and the random choice of an open direction, kept inline so that growth attempts of the
// random rule (the panel's default) run without a call.
#ifndef MORVALEN_AUTOMATA_NEIGHBOURHOOD_H
#define MORVALEN_AUTOMATA_NEIGHBOURHOOD_H

#include "morvalen/CellAutomata.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace morvalen {

// The cell's state, its steps and the semaphore row of the rule's item, fetched once per
// decision: the rules read nothing they could change.
struct CellAutomata::Neighbourhood {
    const uint8_t *next;  // the cell in nextCellImage
    const int32_t *steps;
    const bool *semaphores;

    bool IsFree(int32_t d) const { return next[steps[d]] == kEmptyCell; }
    bool IsOpen(int32_t d) const { return IsFree(d) && semaphores[d]; }
    // The neighbour's source colour, from the cell's pixel in the source picture.
    const uint8_t *Color(const uint8_t *cellSource, int32_t d) const { return cellSource + steps[d + 8]; }

    // Bit d set when direction d is open. The eight states share one word, in which a test
    // without carries between bytes marks the empty ones; a multiply gathers the low bit of
    // each byte into the top byte.
    uint32_t OpenDirections() const {
        constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kGather = 0x0102040810204080ULL;
        uint64_t states = 0, allowed = 0;
        for (int32_t d = 0; d < kDirectionCount; ++d) states |= static_cast<uint64_t>(next[steps[d]]) << (8 * d);
        static_assert(sizeof(bool) == 1);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&allowed, semaphores, sizeof allowed);  // bytes 0 or 1
        } else {
            for (int32_t d = 0; d < kDirectionCount; ++d) allowed |= static_cast<uint64_t>(semaphores[d]) << (8 * d);
        }
        const uint64_t empty = ~(((states & kLow7) + kLow7) | states | kLow7) >> 7;  // 1 in each empty byte
        return static_cast<uint32_t>((empty & allowed) * kGather >> 56);
    }
};

inline int32_t CellAutomata::RandomDirection(const Neighbourhood &n, int32_t start) {
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        const int32_t d = RandomBelow(kDirectionCount);
        if (n.IsOpen(d)) return d;
    }
    // The scans up from start, then down from it, on a mask of the open directions: the crowded
    // neighbourhoods that get here (four choices in ten on a photo) would mispredict the steps
    // of a scan.
    const uint32_t open = n.OpenDirections();
    const int32_t first = std::clamp(start, 0, kDirectionCount - 1);
    // 8 when nothing is open from start on; the scan down then finds the highest open
    // direction, or -1 when none is open. The extra bits keep both counts free of a branch.
    const int32_t up = std::countr_zero(open >> first << first | 1u << kDirectionCount);
    const int32_t down = std::bit_width(open << 1 | 1u) - 2;
    return up < kDirectionCount ? up : down;
}

inline int32_t CellAutomata::RandomRule(const Neighbourhood &n) {
    const int32_t start = RandomBelow(kDirectionCount);
    return RandomDirection(n, start);
}

}  // namespace morvalen

#endif
