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

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace morvalen {

// The cell's state, its steps and the semaphore row of the rule's item, fetched once per
// decision: the rules read nothing they could change.
struct CellAutomata::Neighbourhood {
    const uint8_t *next;  // the cell in nextCellImage
    const int32_t *steps;
    const bool *semaphores;
    // The cell lies inside the border and `steps` are the fixed ones: its neighbours are the
    // three cells of the rows before and after and the two beside it.
    bool inner = false;

    bool IsFree(int32_t d) const { return next[steps[d]] == kEmptyCell; }
    bool IsOpen(int32_t d) const { return IsFree(d) && semaphores[d]; }
    // The neighbour's source colour, from the cell's pixel in the source picture.
    const uint8_t *Color(const uint8_t *cellSource, int32_t d) const { return cellSource + steps[d + 8]; }

    // Bit d set when direction d is open: a multiply gathers the low bit of each byte of
    // OpenBytes into the top byte.
    uint32_t OpenDirections() const { return static_cast<uint32_t>(OpenBytes() * 0x0102040810204080ULL >> 56); }

    // Byte d (from the low end) 1 when direction d is open, else 0.
    uint64_t OpenBytes() const {
        constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
        // A test without carries between bytes marks the empty states.
        const uint64_t states = States();
        const uint64_t empty = ~(((states & kLow7) + kLow7) | states | kLow7) >> 7;  // 1 in each empty byte
        return empty & Allowed();
    }

    // OpenBytes to isOpen[0..7], and OpenDirections as the result.
    uint32_t OpenDirections(uint8_t *isOpen) const {
#if defined(__SSE2__) && defined(__x86_64__)
        // In a vector register one compare marks the empty states and one movemask gathers the
        // bits, after a shift has moved each byte's 0 or 1 into its top bit: some ten instructions
        // fewer than the carry-free test and the multiply on a general register.
        const __m128i states = inner ? InnerStates() : _mm_cvtsi64_si128(static_cast<long long>(States()));
        const __m128i allowed = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(semaphores));  // bytes 0 or 1
        const __m128i open = _mm_and_si128(_mm_cmpeq_epi8(states, _mm_setzero_si128()), allowed);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(isOpen), open);
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(open, 7)));
#else
        const uint64_t openBytes = OpenBytes();
        for (int32_t d = 0; d < kDirectionCount; ++d) isOpen[d] = static_cast<uint8_t>(openBytes >> (8 * d));
        return static_cast<uint32_t>(openBytes * 0x0102040810204080ULL >> 56);
#endif
    }

private:
#if defined(__SSE2__) && defined(__x86_64__)
    // States() inside the border, gathered in a vector register from the same three loads: shifts
    // of whole bytes place the rows, and a pack drops the cell itself from between its two
    // neighbours in its row. Bytes from 8 up hold leftovers, which no semaphore allows.
    __m128i InnerStates() const {
        const auto load4 = [](const uint8_t *p) {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return _mm_cvtsi32_si128(v);
        };
        const int32_t row = steps[1];
        const __m128i after = _mm_srli_si128(load4(next + row - 2), 1);  // bytes 0..2
        const __m128i beside = _mm_and_si128(load4(next - 1), _mm_set1_epi16(0xff));
        const __m128i own = _mm_slli_si128(_mm_packus_epi16(beside, _mm_setzero_si128()), 3);  // bytes 3, 4
        const __m128i before = _mm_slli_si128(load4(next - row - 1), 5);                       // bytes 5..7
        return _mm_or_si128(_mm_or_si128(after, own), before);
    }
#endif

    // Byte d (from the low end) the state of the neighbour in direction d.
    uint64_t States() const {
        uint64_t states = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (inner) {
                // Three loads of four bytes instead of eight of one. The row after is read from
                // column x - 2 and the others up to column x + 2, so that no load leaves the grid
                // (the cell is inside, so a row lies on either side of it).
                const int32_t row = steps[1];
                uint32_t after, own, before;
                std::memcpy(&after, next + row - 2, sizeof after);
                std::memcpy(&own, next - 1, sizeof own);
                std::memcpy(&before, next - row - 1, sizeof before);
                return after >> 8 | static_cast<uint64_t>((own & 0xff) | (own >> 8 & 0xff00)) << 24 |
                       static_cast<uint64_t>(before & 0xffffff) << 40;
            }
        }
        for (int32_t d = 0; d < kDirectionCount; ++d) states |= static_cast<uint64_t>(next[steps[d]]) << (8 * d);
        return states;
    }

    // Byte d (from the low end) 1 when the semaphores allow direction d, else 0.
    uint64_t Allowed() const {
        static_assert(sizeof(bool) == 1);
        uint64_t allowed = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&allowed, semaphores, sizeof allowed);  // bytes 0 or 1
        } else {
            for (int32_t d = 0; d < kDirectionCount; ++d) allowed |= static_cast<uint64_t>(semaphores[d]) << (8 * d);
        }
        return allowed;
    }
};

// The open direction the scans find, up from start, then down from it, for every start and
// mask of open directions (-1 when none is open): one lookup in 2 KB instead of a dozen
// operations, and no branch either way.
struct ScanTable {
    int8_t found[kDirectionCount][256];
};

constexpr ScanTable MakeScanTable() {
    ScanTable table{};
    for (int32_t start = 0; start < kDirectionCount; ++start) {
        for (int32_t open = 0; open < 256; ++open) {
            int32_t found = -1;
            for (int32_t d = start; d < kDirectionCount && found < 0; ++d)
                if (open >> d & 1) found = d;
            for (int32_t d = start - 1; d >= 0 && found < 0; --d)
                if (open >> d & 1) found = d;
            table.found[start][open] = static_cast<int8_t>(found);
        }
    }
    return table;
}

inline constexpr ScanTable kScanTable = MakeScanTable();

inline int32_t ScanForOpen(uint32_t open, int32_t start) {
    return kScanTable.found[std::clamp(start, 0, kDirectionCount - 1)][open & 0xff];
}

inline int32_t CellAutomata::RandomDirection(const Neighbourhood &n, int32_t start) {
    if (!random_.CanLookAhead()) {
        // A script dictates the draws one at a time (the engine tests): the tries as they come.
        for (int32_t attempt = 0; attempt < 3; ++attempt) {
            const int32_t d = RandomBelow(kDirectionCount);
            if (n.IsOpen(d)) return d;
        }
        return ScanForOpen(n.OpenDirections(), start);
    }
    // Three random tries, then the scans. Whether a try finds its direction open is a coin toss
    // for the branch predictor (four choices in ten on a photo end in the scans), so all three
    // tries are drawn ahead, tested on the bytes of the open directions, and the first that hits
    // is picked without a branch. The generator then moves by the tries that were actually made.
    // The tries look their directions up in memory: a shift by a variable count costs more.
    uint8_t isOpen[kDirectionCount];
    const uint32_t open = n.OpenDirections(isOpen);
    const uint32_t d1 = RandomSource::BelowOf<kDirectionCount>(random_.Ahead(1));
    const uint32_t d2 = RandomSource::BelowOf<kDirectionCount>(random_.Ahead(2));
    const uint32_t d3 = RandomSource::BelowOf<kDirectionCount>(random_.Ahead(3));
    const uint32_t hits = isOpen[d1] | isOpen[d2] << 1 | isOpen[d3] << 2;
    random_.Skip(static_cast<uint64_t>(std::countr_zero(hits | 4u)) + 1);
    // One byte per outcome: the three tries, then the scans (-1 as 0xff).
    const uint32_t outcomes = d1 | d2 << 8 | d3 << 16 | static_cast<uint32_t>(ScanForOpen(open, start)) << 24;
    return static_cast<int8_t>(outcomes >> (8 * std::countr_zero(hits | 8u)));
}

inline int32_t CellAutomata::RandomRule(const Neighbourhood &n) {
    const int32_t start = RandomBelow(kDirectionCount);
    return RandomDirection(n, start);
}

}  // namespace morvalen

#endif
