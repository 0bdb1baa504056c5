// The infection stage: sweeps over the grid in which every active cell infects a neighbour
// chosen by its rule, paints it, hands it its code and retires.
//
// cellImage decides which cells act in a sweep; nextCellImage takes every change at once and
// decides which neighbours are free. Both are equal at the start of each sweep.
#include "CellAutomata.h"
#include "IplImageUnit.h"

#include <cstring>

namespace {

constexpr uint64_t kByteOnes = 0x0101010101010101ULL;

// Whether any of the eight bytes of `word` is an active state (1..27): the "has a byte between
// 0 and 28" test on 64-bit words, so that sweeps skip empty and retired stretches eight cells
// at a time.
bool HasActiveByte(uint64_t word) {
    const uint64_t low7 = word & (kByteOnes * 127);
    return (((kByteOnes * (127 + 28) - low7) & ~word & (low7 + kByteOnes * 127)) & (kByteOnes * 128)) != 0;
}

bool IsActive(uint8_t state) { return static_cast<uint8_t>(state - 1) < 27; }

uint8_t ClampToByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

bool CellAutomata::Infect(const ProgressCallback &progress) {
    AutomataBuffers &b = *buffers;
    if (!b.valid) return false;
    int32_t quietSweeps = 0;
    for (int32_t i = 0; i < settings->maxIterations; ++i) {
        b.iteration = i;
        if (Step() && ++quietSweeps == 2) break;
        if (progress) progress();
    }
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

bool CellAutomata::Step() {
    AutomataBuffers &b = *buffers;
    // The running flag of the whole sweep: once any cell has grown, every active cell visited
    // after it retires, whether it grew or not.
    bool changed = false;
    const size_t rowBytes = static_cast<size_t>(b.grayStride);
    try {
        for (int32_t y = 0; y < b.height; ++y) {
            uint8_t *cells = b.cellPixels + static_cast<intptr_t>(y) * b.grayStride;
            uint8_t *nextCells = b.nextCellPixels + static_cast<intptr_t>(y) * b.grayStride;
            int32_t x = 0;
            while (x < b.width) {
                // Growth writes only nextCellImage and the current cell, so the cells ahead in
                // this row keep their state while we skip over them.
                if (x + 8 <= b.width) {
                    uint64_t word;
                    std::memcpy(&word, cells + x, sizeof word);
                    if (!HasActiveByte(word)) {
                        x += 8;
                        continue;
                    }
                }
                if (IsActive(cells[x])) {
                    ComputeNeighbourOffsets(x, y, false);
                    if (GrowCell(x, y)) changed = true;
                    if (changed) cells[x] = nextCells[x] = kRetiredCell;
                }
                ++x;
            }
            // Row y - 1 of nextCellImage is final once row y has had its turn: copy it while it
            // is still in cache. Together with the last row below this is the copy of the grid
            // that ends the sweep.
            if (y > 0) std::memcpy(cells - rowBytes, nextCells - rowBytes, rowBytes);
        }
        if (b.height > 0) {
            const size_t last = rowBytes * static_cast<size_t>(b.height - 1);
            std::memcpy(b.cellPixels + last, b.nextCellPixels + last, rowBytes);
        }
    } catch (...) {
        // A failing sweep ends at once and counts by what happened before; the next one goes on.
    }
    return !changed;
}

bool CellAutomata::GrowCell(int32_t x, int32_t y) {
    const AutomataBuffers &b = *buffers;
    const AutomataSettings &s = *settings;
    const uint8_t code = b.cellPixels[static_cast<intptr_t>(y) * b.grayStride + x];
    const uint8_t *source = b.sourcePixels + static_cast<intptr_t>(y) * b.colorStride + 3 * x;

    int32_t d = ChooseDirection(code, b.sourcePixels, x, y);
    const uint8_t *base = s.useSingleColor[ruleItem] ? s.infectColor[ruleItem]
                                                     : b.outputPixels + static_cast<intptr_t>(y) * b.colorStride + 3 * x;
    uint8_t color[3];
    ComputeInfectColor(d, base, color);
    buffers->lastColor[0] = color[0];
    buffers->lastColor[1] = color[1];
    buffers->lastColor[2] = color[2];
    if (!s.varyOnBranchOnly) VaryColor(color);
    bool made = InfectNeighbour(color, code, 0, d, b.outputPixels);
    if (made) InfectNeighbour(source, code, 255, d, b.sourcePixels);

    const int32_t p = s.branchProbability;
    bool branch = p == 100;
    if (p != 0 && p != 100) {
        const int32_t a = RandomBelow(101);
        branch = a <= RandomBelow(p);
    }
    if (!branch) return made;
    const int32_t n = s.branchCount;
    if (n == 0) return made;

    const int32_t v = (source[0] + source[1] + source[2]) / 3;
    int32_t count;
    switch (s.branchMode) {
        case 1: count = RandomBelow(n + 1); break;
        case 2: count = n * v / 255 + 1; break;
        case 3: count = n * (255 - v) / 255 + 1; break;
        default: count = n; break;
    }
    for (int32_t i = 0; i < count; ++i) {
        d = ChooseDirection(code, b.sourcePixels, x, y);
        if (d < 0) continue;
        const uint8_t *branchColor = color;
        if (s.varyOnBranchOnly) {
            // The variations add up over the branches of the cell.
            VaryColor(buffers->lastColor);
            branchColor = buffers->lastColor;
        }
        // A "Prefered direction" branch carries on in the direction it took.
        const uint8_t branchCode = code <= 8 ? static_cast<uint8_t>(d + 1) : code;
        if (InfectNeighbour(branchColor, branchCode, 0, d, b.outputPixels)) made = true;
        // Once the cell has infected anything, a branch into an occupied (open) direction still
        // hands on the source colour and the code.
        if (made) InfectNeighbour(source, branchCode, 255, d, b.sourcePixels);
    }
    return made;
}

bool CellAutomata::InfectNeighbour(const uint8_t *color, uint8_t value, uint8_t limit, int32_t d,
                                   uint8_t *targetPixels) {
    if (d < 0 || d >= kDirectionCount || !settings->semaphores[ruleItem][d]) return false;
    uint8_t &state = buffers->nextCellPixels[neighbourOffsets[d]];
    if (state > limit) return false;
    // Byte by byte: the colour was just written that way (a wider load would stall on it), and
    // it may be the target pixel itself.
    uint8_t *target = targetPixels + neighbourOffsets[d + 8];
    target[0] = color[0];
    target[1] = color[1];
    target[2] = color[2];
    state = value;
    return true;
}

void CellAutomata::ComputeInfectColor(int32_t d, const uint8_t *base, uint8_t *out) {
    const AutomataBuffers &b = *buffers;
    const AutomataSettings &s = *settings;
    const int32_t *offsets = neighbourOffsets.get();
    // Without a neighbour to infect, the cell's own source colour stands in for the neighbour's.
    const uint8_t *neighbour =
        b.sourcePixels + (d >= 0 && d < kDirectionCount ? offsets[d + 8] : cellColorOffset_);

    switch (s.colorMode) {
        case 2: {
            const double own = s.blendPercent * 0.01, other = (100.0 - s.blendPercent) * 0.01;
            for (int32_t c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(RoundToInt(static_cast<float>(base[c] * own + neighbour[c] * other)));
            break;
        }
        case 4: {
            const int32_t *k = kernel->coefficients;
            for (int32_t c = 0; c < 3; ++c) {
                int64_t sum = static_cast<int64_t>(k[4]) * base[c];
                for (int32_t dd = 0; dd < kDirectionCount; ++dd)
                    sum += static_cast<int64_t>(k[dd < 4 ? dd : dd + 1]) * b.sourcePixels[offsets[dd + 8] + c];
                double v = static_cast<double>(sum) / kernel->divisor + kernel->bias;
                if (v > 255.0) v = 255.0;
                if (!(v >= 0.0)) v = 0.0;  // also a divisor of 0 over a zero sum
                out[c] = static_cast<uint8_t>(RoundToInt(static_cast<float>(v)));
            }
            break;
        }
        default:
            for (int32_t c = 0; c < 3; ++c) out[c] = base[c];
            break;
    }

    if (s.intensitySlope) {
        const double mean = (neighbour[0] + neighbour[1] + neighbour[2]) / 3.0;
        const double shift = b.iteration * (mean < 128.0 ? s.lowerSlope : s.upperSlope);
        for (int32_t c = 0; c < 3; ++c) {
            const double v = out[c] + shift;
            out[c] = v > 255.0 ? 255 : !(v >= 0.0) ? 0 : static_cast<uint8_t>(v);
        }
    }
}

void CellAutomata::VaryColor(uint8_t *color) {
    const int32_t probability = settings->varyProbability;
    if (probability <= 0) return;
    if (probability < 100 && RandomBelow(101) >= probability) return;
    const int32_t intensity = settings->varyIntensity;
    const int32_t delta = intensity - RandomBelow(2 * intensity);
    for (int32_t c = 0; c < 3; ++c) color[c] = ClampToByte(color[c] + delta);
}
