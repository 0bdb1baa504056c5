// The infection stage: sweeps over the grid in which every active cell infects a neighbour
// chosen by its rule, paints it, hands it its code and retires.
//
// cellImage decides which cells act in a sweep; nextCellImage takes every change at once and
// decides which neighbours are free. Both are equal at the start of each sweep.
#include "Neighbourhood.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvalen {

namespace {

// Active states are the rule codes 1..kLastRuleCode.
bool IsActive(uint8_t state) { return static_cast<uint8_t>(state - 1) < kLastRuleCode; }

// Bit i set when byte i of the 64 at `p` holds an active state. Most stretches of a
// sweep hold none, which one test over all 64 settles; a single mask for the others leaves one
// unpredictable loop end per 64 cells rather than per 16.
uint64_t ActiveMask64(const uint8_t *p) {
#if defined(__SSE2__)
    // state - 1 is at most kLastRuleCode - 1 (unsigned) exactly for the active states.
    const __m128i one = _mm_set1_epi8(1), last = _mm_set1_epi8(kLastRuleCode - 1);
    __m128i minusOne[4];
    for (int32_t k = 0; k < 4; ++k)
        minusOne[k] = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k)), one);
    const auto inRange = [last](__m128i v) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, last), v)));
    };
    const __m128i lowest = _mm_min_epu8(_mm_min_epu8(minusOne[0], minusOne[1]), _mm_min_epu8(minusOne[2], minusOne[3]));
    if (inRange(lowest) == 0) return 0;
    uint64_t mask = 0;
    for (int32_t k = 0; k < 4; ++k) mask |= static_cast<uint64_t>(inRange(minusOne[k])) << (16 * k);
    return mask;
#else
    // The "bytes between 0 and kLastRuleCode + 1" test on 64-bit words, then the eight high bits of each word
    // gathered into one byte by a multiply.
    constexpr uint64_t kByteOnes = 0x0101010101010101ULL;
    uint64_t mask = 0;
    for (int32_t k = 0; k < 8; ++k) {
        uint64_t word;
        std::memcpy(&word, p + 8 * k, sizeof word);
        const uint64_t low7 = word & (kByteOnes * 127);
        const uint64_t high =
            (kByteOnes * (127 + kLastRuleCode + 1) - low7) & ~word & (low7 + kByteOnes * 127) & (kByteOnes * 128);
        mask |= ((high >> 7) * 0x0102040810204080ULL >> 56) << (8 * k);
    }
    return mask;
#endif
}

// The same for the last `n` (< 64) cells of a row.
uint64_t ActiveMaskTail(const uint8_t *p, int32_t n) {
    uint64_t mask = 0;
    for (int32_t i = 0; i < n; ++i) mask |= static_cast<uint64_t>(IsActive(p[i])) << i;
    return mask;
}

uint32_t ClampToByte(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t Pack(const uint8_t *p) {
    if constexpr (std::endian::native == std::endian::little) {
        // Blue and green in one load: the compiler does not merge the byte loads by itself.
        uint16_t blueGreen;
        std::memcpy(&blueGreen, p, sizeof blueGreen);
        return blueGreen | static_cast<uint32_t>(p[2]) << 16;
    }
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

uint8_t Channel(uint32_t color, int32_t c) { return static_cast<uint8_t>(color >> (8 * c)); }

void Unpack(uint32_t color, uint8_t *p) {
    p[0] = Channel(color, 0);
    p[1] = Channel(color, 1);
    p[2] = Channel(color, 2);
}

// The acting cell as its infections see it: its state in nextCellImage, the steps to its
// neighbours and the semaphore row of its rule's item. Pixels are given as the cell's own pixel
// in the picture the colour goes to.
struct Spreader {
    uint8_t *next;
    const int32_t *steps;
    const bool *semaphores;

    // InfectNeighbour.
    bool Infect(int32_t d, uint32_t color, uint8_t value, uint8_t limit, uint8_t *cellPixel) const {
        if (d < 0 || d >= kDirectionCount || !semaphores[d]) return false;
        uint8_t &state = next[steps[d]];
        if (state > limit) return false;
        Unpack(color, cellPixel + steps[d + 8]);
        state = value;
        return true;
    }

    // Infect, then the source colour to the neighbour's source pixel, for a direction that is
    // open or -1, as the random rule gives: an open neighbour always takes the infection. A full
    // neighbourhood is common and unpredictable, so there is no branch on it: for -1 the writes
    // go to `sink` instead.
    [[gnu::always_inline]] bool InfectOpen(int32_t d, uint32_t color, uint32_t source, uint8_t value,
                                           uint8_t *cellPixel, uint8_t *cellSource, uint8_t *sink) const {
        const bool open = d >= 0;
        const int32_t k = d & (kDirectionCount - 1);
        // The choice of pointer on masks: the compiler would turn a conditional into a branch.
        const uintptr_t use = 0 - static_cast<uintptr_t>(open);
        const auto pick = [use, sink](uint8_t *p) {
            return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(p) & use) |
                                               (reinterpret_cast<uintptr_t>(sink) & ~use));
        };
        uint8_t *const state = pick(next + steps[k]);
        uint8_t *const pixel = pick(cellPixel + steps[k + 8]);
        uint8_t *const sourcePixel = pick(cellSource + steps[k + 8]);
        Unpack(color, pixel);
        *state = value;
        Unpack(source, sourcePixel);
        return open;
    }

    // The colour alone, for a neighbour just infected with the same code.
    void Paint(int32_t d, uint32_t color, uint8_t *cellPixel) const { Unpack(color, cellPixel + steps[d + 8]); }
};

// ---- Marks of the 64-cell blocks of the grid ----

constexpr int32_t kBlockCells = 64;

// A row of `blocks` blocks is marked in words of 64 bits, one a block: the bits of word k that
// stand for blocks.
uint64_t BlocksOfWord(int32_t blocks, int32_t k) {
    const int32_t n = blocks - 64 * k;
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// Copies the blocks of one grid row that `word` marks, the blocks `first` to `first` + 63; the last
// block of the row takes the row's padding with it.
void CopyBlocks(uint8_t *to, const uint8_t *from, size_t rowBytes, int32_t first, int32_t blocks, uint64_t word) {
    while (word != 0) {
        const int32_t start = std::countr_zero(word);
        const int32_t length = std::countr_one(word >> start);
        const int32_t end = first + start + length;
        const size_t begin = static_cast<size_t>(first + start) * kBlockCells;
        const size_t stop = end == blocks ? rowBytes : static_cast<size_t>(end) * kBlockCells;
        std::memcpy(to + begin, from + begin, stop - begin);
        word = length == 64 ? 0 : word & ~(~uint64_t{0} >> (64 - length) << start);
    }
}

// Asks for the lines of a stretch of `cellCount` cells two rows below the row being swept, in both
// grids and both colour pictures, most of which that row's growth writes. Two rows ahead is about
// as far as the next row's own hints reach, and on pictures too large for the caches the sweep
// would otherwise meet each of those lines in memory; even where they fit, the last-level cache
// is slow enough for this to pay.
void PrefetchBlockAhead(const uint8_t *cells, const uint8_t *nextCells, const uint8_t *output, const uint8_t *source,
                        int32_t cellCount) {
    __builtin_prefetch(cells);
    __builtin_prefetch(nextCells, 1);
    for (int32_t i = 0; i < 3 * cellCount; i += 64) {
        __builtin_prefetch(output + i, 1);
        __builtin_prefetch(source + i, 1);
    }
}

}  // namespace

// The blocks of the grid that a sweep of the stage must visit and copy back.
//
// A cell is active at the start of a sweep only if the sweep before wrote its state or it was
// active at the start of that sweep already, and a cell writes no state outside its 3 x 3
// neighbourhood. So the blocks next to the blocks with active cells hold every state a sweep
// changes, the only ones to copy back, and every cell active in the next sweep, the only ones to
// visit. A sweep records its active blocks, widened by the neighbour block where a first or last
// cell of a block was active; the rows above and below are added where the marks are read.
//
// That takes both grids equal at the start of the sweep, which a completed sweep ensures for the
// next one: the first sweep of a stage and the one after a failed sweep visit and copy
// everything, and so does the sweep after them, whose marks only then become complete. The grids
// must not change between the sweeps of the stage but through them. Another sweep run in between
// (a Step from the progress callback) makes the marks start over; grids bound anew set them aside
// for the rest of the stage.
struct CellAutomata::SweepMarks {
    const uint8_t *cells, *nextCells;  // the grids the marks are for
    int32_t width, rows, stride;
    int32_t blocksPerRow, wordsPerRow;
    uint64_t sweep;                  // the engine's sweep count after the last sweep marked
    std::vector<uint64_t> previous;  // active blocks of the sweep before, when `ready`
    std::vector<uint64_t> current;   // active blocks of the sweep under way
    bool ready = false;              // `previous` is complete
    bool equalAtStart = false;       // both grids were equal when the sweep under way began

    // On narrower grids the marks would take more memory than the cells.
    static bool Worthwhile(const AutomataBuffers &b) { return b.width >= kBlockCells; }

    // The sets keep an empty row above and below the grid.
    SweepMarks(const AutomataBuffers &b, uint64_t sweepCount)
        : cells(b.cellPixels),
          nextCells(b.nextCellPixels),
          width(b.width),
          rows(b.height),
          stride(b.grayStride),
          blocksPerRow((b.width + kBlockCells - 1) / kBlockCells),
          wordsPerRow((blocksPerRow + 63) / 64),
          sweep(sweepCount),
          previous(static_cast<size_t>(wordsPerRow) * (static_cast<size_t>(rows) + 2)),
          current(previous.size()) {}

    bool For(const AutomataBuffers &b) const {
        return b.cellPixels == cells && b.nextCellPixels == nextCells && b.width == width && b.height == rows &&
               b.grayStride == stride;
    }

    // Word k of row y, with the rows next to it.
    static uint64_t Around(const uint64_t *bits, int32_t y, int32_t k, int32_t wordsPerRow) {
        const uint64_t *word = bits + static_cast<size_t>(y + 1) * wordsPerRow + k;
        return word[-wordsPerRow] | word[0] | word[wordsPerRow];
    }

    // The blocks to visit in word k of row y.
    uint64_t ToVisit(int32_t y, int32_t k) const {
        return ready ? Around(previous.data(), y, k, wordsPerRow) : BlocksOfWord(blocksPerRow, k);
    }

    // The blocks of word k of row y to copy back once the rows next to it have had their turn.
    uint64_t ToCopy(int32_t y, int32_t k) const {
        return equalAtStart ? Around(current.data(), y, k, wordsPerRow) : BlocksOfWord(blocksPerRow, k);
    }

    // Word k of row y had active cells in the blocks of `active`; `first` and `last` mark those
    // whose first and last cell were active, whose infections reach the block beside them.
    void Record(int32_t y, int32_t k, uint64_t active, uint64_t first, uint64_t last) {
        uint64_t *word = current.data() + static_cast<size_t>(y + 1) * wordsPerRow + k;
        word[0] |= (active | first >> 1 | last << 1) & BlocksOfWord(blocksPerRow, k);
        if ((first & 1) != 0 && k > 0) word[-1] |= uint64_t{1} << 63;
        if ((last >> 63) != 0 && k + 1 < wordsPerRow) word[1] |= 1;
    }

    // The sweep under way has copied back every state it changed.
    void SweepDone(uint64_t sweepCount) {
        sweep = sweepCount;
        previous.swap(current);
        std::fill(current.begin(), current.end(), 0);
        ready = equalAtStart;
        equalAtStart = true;
    }

    // A sweep failed part of the way: the grids may differ anywhere after the rows it copied.
    void Forget() {
        std::fill(previous.begin(), previous.end(), 0);
        std::fill(current.begin(), current.end(), 0);
        ready = equalAtStart = false;
    }
};

bool CellAutomata::Infect(const ProgressCallback &progress) {
    AutomataBuffers &b = buffers;
    if (!b.valid) return false;
    // Without memory for the marks every sweep visits and copies the whole grid.
    std::unique_ptr<SweepMarks> marks;
    try {
        if (SweepMarks::Worthwhile(b)) marks = std::make_unique<SweepMarks>(b, sweepCount_);
    } catch (const std::bad_alloc &) {
        marks.reset();
    }
    int32_t quietSweeps = 0;
    for (int32_t i = 0; i < settings.maxIterations; ++i) {
        b.iteration = i;
        if (Sweep(marks.get()) && ++quietSweeps == 2) break;
        if (progress) progress();
        if (stopInfection_) break;  // asked for from the progress callback
    }
    stopInfection_ = false;
    if (b.momentMaskImage) {
        imaging::CopyImage(b.momentMaskImage.get(), b.cellImage);
        b.momentMaskImage.reset();
        b.momentMaskPixels = nullptr;
    }
    if (b.attractorXImage) {
        b.attractorXImage.reset();
        b.attractorYImage.reset();
    }
    if (b.intensityImage) {
        b.intensityImage.reset();
        b.intensityPixels = nullptr;
    }
    return true;
}

bool CellAutomata::Step() { return Sweep(nullptr); }

bool CellAutomata::Sweep(SweepMarks *marks) {
    AutomataBuffers &b = buffers;
    if (!b.valid) return true;
    // The running flag of the whole sweep: once any cell has grown, every active cell visited
    // after it retires, whether it grew or not.
    bool changed = false;
    const size_t rowBytes = static_cast<size_t>(b.grayStride);
    InnerSteps(b.grayStride, b.colorStride, innerSteps_);
    if (marks != nullptr && !marks->For(b))
        marks = nullptr;
    else if (marks != nullptr && marks->sweep != sweepCount_)
        marks->Forget();
    ++sweepCount_;
    const int32_t blocks = (b.width + kBlockCells - 1) / kBlockCells;
    const int32_t words = (blocks + 63) / 64;
    const bool plainColors = PlainColors();
    // Without marks every block is visited and copied back.
    const auto copyRow = [&](int32_t y) {
        const size_t offset = rowBytes * static_cast<size_t>(y);
        for (int32_t k = 0; k < words; ++k)
            CopyBlocks(b.cellPixels + offset, b.nextCellPixels + offset, rowBytes, 64 * k, blocks,
                       marks != nullptr ? marks->ToCopy(y, k) : BlocksOfWord(blocks, k));
    };
    try {
        for (int32_t y = 0; y < b.height; ++y) {
            const int32_t rowGray = y * b.grayStride, rowColor = y * b.colorStride;
            uint8_t *cells = b.cellPixels + rowGray;
            uint8_t *nextCells = b.nextCellPixels + rowGray;
            // Columns 1..width-2 of the rows between the first and the last lie inside the
            // border; counted from column 1, so that one unsigned comparison tests a cell.
            const uint32_t innerColumns = y > 0 && y < b.height - 1 && b.width > 2 ? b.width - 2 : 0;
            const bool ahead = y + 2 < b.height;
            for (int32_t k = 0; k < words; ++k) {
                uint64_t active = 0, first = 0, last = 0;  // blocks for the marks
                for (uint64_t visit = marks != nullptr ? marks->ToVisit(y, k) : BlocksOfWord(blocks, k); visit != 0;
                     visit &= visit - 1) {
                    const int32_t bit = std::countr_zero(visit);
                    const int32_t x = (64 * k + bit) * kBlockCells;
                    if (ahead)
                        PrefetchBlockAhead(cells + 2 * rowBytes + x, nextCells + 2 * rowBytes + x,
                                           b.outputPixels + rowColor + 2 * b.colorStride + 3 * x,
                                           b.sourcePixels + rowColor + 2 * b.colorStride + 3 * x,
                                           std::min(kBlockCells, b.width - x));
                    // Growth writes only nextCellImage and the current cell, so the cells ahead in
                    // this row keep the states the mask was made from.
                    const uint64_t mask =
                        x + kBlockCells <= b.width ? ActiveMask64(cells + x) : ActiveMaskTail(cells + x, b.width - x);
                    if (mask == 0) continue;
                    active |= uint64_t{1} << bit;
                    first |= (mask & 1) << bit;
                    last |= (mask >> 63) << bit;
                    for (uint64_t cell = mask; cell != 0; cell &= cell - 1) {
                        const int32_t cx = x + std::countr_zero(cell);
                        const bool inside = static_cast<uint32_t>(cx - 1) < innerColumns;
                        if (GrowCellAt(cx, y, rowGray + cx, rowColor + 3 * cx, inside, plainColors)) changed = true;
                        if (changed) cells[cx] = nextCells[cx] = kRetiredCell;
                    }
                }
                if (marks != nullptr && active != 0) marks->Record(y, k, active, first, last);
            }
            // Row y - 1 of nextCellImage is final once row y has had its turn: copy it while it
            // is still in cache. Together with the last row below this is the copy of the grid
            // that ends the sweep.
            if (y > 0) copyRow(y - 1);
        }
        if (b.height > 0) copyRow(b.height - 1);
        if (marks != nullptr) marks->SweepDone(sweepCount_);
    } catch (...) {
        // A failing sweep ends at once and counts by what happened before; the next one goes on.
        // (Rows finished before the failure have already been copied.)
        if (marks != nullptr) marks->Forget();
    }
    return !changed;
}

bool CellAutomata::GrowCell(int32_t x, int32_t y) {
    const AutomataBuffers &b = buffers;
    return Grow<false>(x, y, y * b.grayStride + x, y * b.colorStride + 3 * x, false);
}

bool CellAutomata::CopiesBaseColor() const {
    const ColorMode colorMode = AsColorMode(settings.colorMode);
    return colorMode != ColorMode::Blend && colorMode != ColorMode::Filter3x3 && !settings.intensitySlope;
}

bool CellAutomata::PlainColors() const { return CopiesBaseColor() && settings.varyProbability <= 0; }

template <bool kPlainColors>
inline bool CellAutomata::Grow(int32_t x, int32_t y, int32_t grayOffset, int32_t colorOffset, bool inside) {
    AutomataBuffers &b = buffers;
    const AutomataSettings &s = settings;
    // Locals, not members: a byte store may alias any member, so the compiler would fetch the
    // members again after each store of an infection.
    uint8_t *const sourcePixels = b.sourcePixels;
    uint8_t *const cellOutput = b.outputPixels + colorOffset;
    uint8_t *const cellSource = sourcePixels + colorOffset;
    const uint8_t code = b.cellPixels[grayOffset];
    const uint32_t source = Pack(cellSource);
    uint8_t *const next = b.nextCellPixels + cellGrayOffset_;
    const int32_t *const steps = neighbourSteps_;
    if (inside) {
        // A sweep meets the row after the cell's for the first time since the last sweep, and
        // its lines are far apart: without a hint each one costs a wait on memory. Some 250
        // pixels ahead are half a dozen growth attempts on a photo.
        __builtin_prefetch(next + steps[1] + 256);
        __builtin_prefetch(cellOutput + steps[9] + 768);
        __builtin_prefetch(cellSource + steps[9] + 768);
    }

    // The random rule, the panel's default, runs inline; the item, and so the semaphore row, is
    // the same for every choice of the cell.
    const auto choose = [&] {
        if (code != kRandomDirectionCode) return ChooseDirection(code, sourcePixels, x, y);
        ruleItem = kRandomDirectionItem;
        return RandomRule(Neighbourhood{next, steps, s.semaphores[kRandomDirectionItem], inside});
    };
    int32_t d = choose();
    const int32_t item = ruleItem;
    const Spreader cell{next, steps, s.semaphores[item]};
    const uint8_t *base = s.useSingleColor[item] ? s.infectColor[item] : cellOutput;
    // A plain copy, the panel's default, needs none of the colour pipeline. The sweep settles
    // that once for all its attempts (kPlainColors); GrowCell asks every time.
    uint32_t color = kPlainColors || CopiesBaseColor() ? Pack(base) : InfectionColor(d, base);
    Unpack(color, b.lastColor);
    const bool varyOnBranchOnly = s.varyOnBranchOnly;
    if (!kPlainColors && !varyOnBranchOnly && s.varyProbability > 0) color = VariedColor(color);
    bool made;
    if (code == kRandomDirectionCode) {
        uint8_t sink[3];
        made = cell.InfectOpen(d, color, source, code, cellOutput, cellSource, sink);
    } else {
        made = cell.Infect(d, color, code, 0, cellOutput);
        // The source colour goes where the colour went: semaphore and state test pass again.
        if (made) cell.Paint(d, source, cellSource);
    }

    const int32_t p = s.branchProbability;
    bool branch = p == 100;
    if (p > 0 && p != 100) {
        uint32_t a = 0, limit = 0;
        random_.BelowPair(101, static_cast<uint32_t>(p), a, limit);
        branch = a <= limit;
    } else if (p < 0) {
        const int32_t a = RandomBelow(101);  // out of the panel's range: the bound draws nothing
        branch = a <= RandomBelow(p);
    }
    if (!branch) return made;
    const int32_t n = s.branchCount;
    if (n == 0) return made;

    const auto brightness = [source] { return (Channel(source, 0) + Channel(source, 1) + Channel(source, 2)) / 3; };
    int32_t count;
    switch (AsBranchMode(s.branchMode)) {
        case BranchMode::Random: count = RandomBelow(n + 1); break;
        case BranchMode::Brighter: count = n * brightness() / 255 + 1; break;
        case BranchMode::Darker: count = n * (255 - brightness()) / 255 + 1; break;
        default: count = n; break;  // Fixed, and any other value
    }
    uint32_t last = varyOnBranchOnly ? Pack(b.lastColor) : color;
    for (int32_t i = 0; i < count; ++i) {
        d = choose();
        if (code == kRandomDirectionCode && !varyOnBranchOnly) {
            // The random rule's branch, as its first infection: plain colours, the same code.
            uint8_t sink[3];
            if (cell.InfectOpen(d, color, source, code, cellOutput, cellSource, sink)) made = true;
            continue;
        }
        if (d < 0) continue;
        uint32_t branchColor = color;
        if (varyOnBranchOnly) {
            // The variations add up over the branches of the cell.
            if (!kPlainColors && s.varyProbability > 0) last = VariedColor(last);
            Unpack(last, b.lastColor);
            branchColor = last;
        }
        // A "Prefered direction" branch carries on in the direction it took.
        const uint8_t branchCode = IsPreferedDirectionCode(code) ? PreferedDirectionCode(d) : code;
        if (cell.Infect(d, branchColor, branchCode, 0, cellOutput)) {
            made = true;
            cell.Paint(d, source, cellSource);
        } else if (made) {
            // Once the cell has infected anything, a branch into an occupied (open) direction
            // still hands on the source colour and the code.
            cell.Infect(d, source, branchCode, 255, cellSource);
        }
    }
    return made;
}

inline bool CellAutomata::GrowCellAt(int32_t x, int32_t y, int32_t grayOffset, int32_t colorOffset, bool inside,
                                     bool plainColors) {
    if (inside) {
        // Inside the border the neighbours lie at the sweep's fixed steps from the cell. Each
        // call of Grow makes a copy of it, with its own answers to `inside` and kPlainColors.
        cellGrayOffset_ = grayOffset;
        cellColorOffset_ = colorOffset;
        neighbourSteps_ = innerSteps_;
        return plainColors ? Grow<true>(x, y, grayOffset, colorOffset, true)
                           : Grow<false>(x, y, grayOffset, colorOffset, true);
    }
    // Cells on the border are few: one copy of the attempt serves them under all settings.
    ComputeNeighbourOffsets(x, y, false);
    return Grow<false>(x, y, grayOffset, colorOffset, false);
}

bool CellAutomata::InfectNeighbour(const uint8_t *color, uint8_t value, uint8_t limit, int32_t d,
                                   uint8_t *targetPixels) {
    return InfectWith(Pack(color), value, limit, d, targetPixels);
}

bool CellAutomata::InfectWith(uint32_t color, uint8_t value, uint8_t limit, int32_t d, uint8_t *targetPixels) {
    const Spreader cell{buffers.nextCellPixels + cellGrayOffset_, neighbourSteps_, settings.semaphores[ruleItem]};
    return cell.Infect(d, color, value, limit, targetPixels + cellColorOffset_);
}

void CellAutomata::ComputeInfectColor(int32_t d, const uint8_t *base, uint8_t *out) {
    Unpack(InfectionColor(d, base), out);
}

uint32_t CellAutomata::InfectionColor(int32_t d, const uint8_t *base) {
    const AutomataBuffers &b = buffers;
    const AutomataSettings &s = settings;
    const int32_t *steps = neighbourSteps_;
    const uint8_t *cellSource = b.sourcePixels + cellColorOffset_;
    // Without a neighbour to infect, the cell's own source colour stands in for the neighbour's.
    const uint8_t *neighbour = cellSource + (d >= 0 && d < kDirectionCount ? steps[d + 8] : 0);

    uint32_t out = 0;
    switch (AsColorMode(s.colorMode)) {
        case ColorMode::Blend: {
            const double blend = s.blendPercent;
            for (int32_t c = 0; c < 3; ++c) {
                const double mixed = base[c] * blend * 0.01 + neighbour[c] * (100.0 - blend) * 0.01;
                const auto v = static_cast<uint8_t>(RoundToInt(static_cast<float>(mixed)));
                out |= static_cast<uint32_t>(v) << (8 * c);
            }
            break;
        }
        case ColorMode::Filter3x3: {
            const int32_t *k = kernel.coefficients;
            for (int32_t c = 0; c < 3; ++c) {
                int64_t sum = static_cast<int64_t>(k[4]) * base[c];
                for (int32_t dd = 0; dd < kDirectionCount; ++dd)
                    sum += static_cast<int64_t>(k[dd < 4 ? dd : dd + 1]) * cellSource[steps[dd + 8] + c];
                double v = static_cast<double>(sum) / kernel.divisor + kernel.bias;
                if (v > 255.0) v = 255.0;
                if (!(v >= 0.0)) v = 0.0;  // also a divisor of 0 over a zero sum
                out |= static_cast<uint32_t>(static_cast<uint8_t>(RoundToInt(static_cast<float>(v)))) << (8 * c);
            }
            break;
        }
        default: out = Pack(base); break;  // Copy, and any other value
    }

    if (s.intensitySlope) {
        const double mean = (neighbour[0] + neighbour[1] + neighbour[2]) / 3.0;
        const double shift = b.iteration * (mean < 128.0 ? s.lowerSlope : s.upperSlope);
        uint32_t sloped = 0;
        for (int32_t c = 0; c < 3; ++c) {
            const double v = Channel(out, c) + shift;
            const uint32_t level = v > 255.0 ? 255 : !(v >= 0.0) ? 0 : static_cast<uint32_t>(v);
            sloped |= level << (8 * c);
        }
        out = sloped;
    }
    return out;
}

void CellAutomata::VaryColor(uint8_t *color) { Unpack(VariedColor(Pack(color)), color); }

uint32_t CellAutomata::VariedColor(uint32_t color) {
    const int32_t probability = settings.varyProbability;
    if (probability <= 0) return color;
    if (probability < 100 && RandomBelow(101) >= probability) return color;
    const int32_t intensity = settings.varyIntensity;
    const int32_t delta = intensity - RandomBelow(2 * intensity);
    uint32_t varied = 0;
    for (int32_t c = 0; c < 3; ++c) varied |= ClampToByte(Channel(color, c) + delta) << (8 * c);
    return varied;
}

}  // namespace morvalen
