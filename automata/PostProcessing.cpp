// The post-processing stage: never-infected pixels, and optionally lone infected ones, take the
// inactive colour. Cell states are read from nextCellImage, which holds the final grid (after
// the infection stage cellImage may hold the stroke mask).
#include "morvalen/CellAutomata.h"

#include <cstring>

namespace morvalen {

bool CellAutomata::PostProcess(const ProgressCallback &progress) {
    const AutomataBuffers &b = buffers;
    if (!b.valid) return false;
    const AutomataSettings &s = settings;
    if (!s.replaceUninfected) return true;
    for (int32_t y = 0; y < b.height; ++y) {
        if (progress) progress();
        const uint8_t *states = b.nextCellPixels + static_cast<intptr_t>(y) * b.grayStride;
        uint8_t *output = b.outputPixels + static_cast<intptr_t>(y) * b.colorStride;
        for (int32_t x = 0; x < b.width; ++x, output += 3) {
            bool paint = states[x] == kEmptyCell;
            if (!paint && s.eliminateIsolated) {
                ComputeNeighbourOffsets(x, y, false);
                paint = IsIsolated();
            }
            if (paint) std::memcpy(output, s.inactiveColor, 3);
        }
    }
    return true;
}

bool CellAutomata::IsIsolated() const {
    // On the border the clamped neighbourhood holds the pixel itself, so it is never isolated.
    const uint8_t *states = buffers.nextCellPixels;
    for (int32_t d = 0; d < kDirectionCount; ++d)
        if (states[neighbourOffsets[d]] != kEmptyCell) return false;
    return true;
}

}  // namespace morvalen
