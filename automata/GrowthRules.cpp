// The growth rules: for an active cell, the direction of the neighbour it infects next, or -1.
//
// A neighbour is free when its state in nextCellImage is 0; a direction is open when its
// neighbour is free and the semaphore of the rule's item allows it. Neighbours are reached from
// the cell through the steps of its neighbourhood (ComputeNeighbourOffsets, or a sweep's fixed
// steps): entry d in one-channel pictures, d + 8 in the source picture.
#include "Neighbourhood.h"
#include "morvalen/CellAutomata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace morvalen {

namespace {

// The two directions 45 degrees to either side of each direction.
constexpr int32_t kNeighbourPairs[kDirectionCount][2] = {{3, 1}, {0, 2}, {1, 4}, {5, 0},
                                                         {2, 7}, {6, 3}, {5, 7}, {4, 6}};

// Sector tables of the target rule, [target row above the cell's][away from the target]. For
// sector s, entry s + 1 points most nearly towards (or away from) the target.
constexpr int32_t kSectors[2][2][7] = {{{2, 4, 7, 6, 5, 3, 0}, {5, 3, 0, 1, 2, 4, 7}},
                                       {{7, 4, 2, 1, 0, 3, 5}, {0, 3, 5, 6, 7, 4, 2}}};

int32_t ColorSum(const uint8_t *pixel) { return pixel[0] + pixel[1] + pixel[2]; }

}  // namespace

CellAutomata::Neighbourhood CellAutomata::Around() const {
    return {buffers.nextCellPixels + cellGrayOffset_, neighbourSteps_, settings.semaphores[ruleItem]};
}

int32_t CellAutomata::RandomDirection(int32_t start) { return RandomDirection(Around(), start); }

int32_t CellAutomata::ChooseDirection(int32_t code, const uint8_t *sourcePixels, int32_t x, int32_t y) {
    if (!IsRuleCode(code)) return -1;
    ruleItem = RuleItemOfCode(code);
    const AutomataBuffers &b = buffers;
    switch (code) {
        case kRandomDirectionCode: return RandomRule(Around());
        case kInfectLowCode: return ExtremeSumRule(sourcePixels, false);
        case kInfectHighCode: return ExtremeSumRule(sourcePixels, true);
        case kClosestColorCode: return ClosestColorRule(sourcePixels);
        case kImplodeCode: return TargetRule(b.centerX, b.centerY, x, y, true);
        case kExplodeCode: return TargetRule(b.centerX, b.centerY, x, y, false);
        case kTrackTileCode:
            if (b.tileImage == nullptr || b.tilePixels == nullptr) return RandomRule(Around());
            return GuideRule(b.tilePixels, b.tilePixels[cellGrayOffset_], false);
        case kMomentStrokeCode:
            // Seeding makes the stroke mask whenever the sack holds this code; a grid planted by
            // other means grows at random like the other guide rules without their picture.
            if (b.momentMaskPixels == nullptr) return RandomRule(Around());
            if (b.momentMaskPixels[cellGrayOffset_] < settings.colorTolerance) return -1;
            return GuideRule(b.momentMaskPixels, 255, false);
        case kAttractCode: return AttractorRule(x, y, true);
        case kRepelCode: return AttractorRule(x, y, false);
        case kTrackIntensityCode:
            if (b.intensityPixels == nullptr) return RandomRule(Around());
            return GuideRule(b.intensityPixels, b.intensityPixels[cellGrayOffset_], true);
        default: return DirectionRule(DirectionOfCode(code));  // "Prefered" and "Strict direction"
    }
}

int32_t CellAutomata::DirectionRule(int32_t d0) {
    // The semaphore is left to InfectNeighbour here: a free neighbour in the rule's own
    // direction is chosen even when the item may not grow into it.
    const Neighbourhood n = Around();
    if (n.IsFree(d0)) return d0;
    const int32_t r = RandomBelow(2);
    const int32_t d1 = kNeighbourPairs[d0][r];
    if (n.IsOpen(d1)) return d1;
    const int32_t d2 = kNeighbourPairs[d0][1 - r];
    if (n.IsOpen(d2)) return d2;
    return RandomDirection(n, 0);
}

int32_t CellAutomata::ClosestColorRule(const uint8_t *sourcePixels) {
    // Squared integer distances order the candidates exactly as their Euclidean distances do.
    const int32_t tolerance = settings.colorTolerance;
    if (tolerance < 0) return -1;
    const int64_t limit = static_cast<int64_t>(tolerance) * tolerance;
    const uint8_t *reference = buffers.lastColor;
    const Neighbourhood n = Around();
    const uint8_t *cellSource = sourcePixels + cellColorOffset_;
    int32_t best = -1;
    int32_t bestDistance = 0;
    for (int32_t d = 0; d < kDirectionCount; ++d) {
        const uint8_t *pixel = n.Color(cellSource, d);
        int32_t distance = 0;
        for (int32_t c = 0; c < 3; ++c) distance += (pixel[c] - reference[c]) * (pixel[c] - reference[c]);
        if (distance > limit || !n.IsOpen(d)) continue;
        if (best < 0 || distance < bestDistance) {
            best = d;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t CellAutomata::ExtremeSumRule(const uint8_t *sourcePixels, bool highest) {
    const Neighbourhood n = Around();
    const uint8_t *cellSource = sourcePixels + cellColorOffset_;
    int32_t best = -1, bestSum = 0;
    int32_t steady = 0;   // directions whose sum does not rise (falls, for highest) against those before
    int32_t extreme = 0;  // smallest (largest) sum so far
    for (int32_t d = 0; d < kDirectionCount; ++d) {
        const int32_t sum = ColorSum(n.Color(cellSource, d));
        if (d == 0 || (highest ? sum >= extreme : sum <= extreme)) {
            ++steady;
            extreme = sum;
        }
        if (!n.IsOpen(d)) continue;
        if (highest ? sum > 0 && (best < 0 || sum > bestSum) : best < 0 || sum < bestSum) {
            best = d;
            bestSum = sum;
        }
    }
    return steady == kDirectionCount ? -1 : best;
}

int32_t CellAutomata::TargetRule(double targetX, double targetY, int32_t x, int32_t y, bool towards) {
    const double dx = targetX - x, dy = targetY - y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < 0.5) return -1;
    // The sector is the first s in 0..4 with |arccos(dx / distance) - s pi/4| <= pi/8. Comparing
    // the cosine with the cosines of the sector borders picks the same s without the arc cosine:
    // the two can only part on a border itself, which no point with whole coordinates reaches
    // (tan(pi/8) is irrational).
    static const double kBorderCosines[4] = {std::cos(std::numbers::pi / 8), std::cos(3 * std::numbers::pi / 8),
                                             std::cos(5 * std::numbers::pi / 8), std::cos(7 * std::numbers::pi / 8)};
    const double cosine = dx / distance;
    int32_t sector = 0;
    while (sector < 4 && cosine < kBorderCosines[sector]) ++sector;
    const int32_t d = kSectors[dy > 0 ? 1 : 0][towards ? 0 : 1][sector + RandomBelow(3)];
    const Neighbourhood n = Around();
    return n.IsOpen(d) ? d : RandomDirection(n, d);
}

int32_t CellAutomata::AttractorRule(int32_t x, int32_t y, bool towards) {
    const AutomataBuffers &b = buffers;
    if (!b.attractorXImage || !b.attractorYImage) return RandomRule(Around());
    const auto at = [x, y](const WorkImage *map) {
        return reinterpret_cast<const float *>(map->imageData + static_cast<intptr_t>(y) * map->widthStep)[x];
    };
    return TargetRule(at(b.attractorXImage.get()), at(b.attractorYImage.get()), x, y, towards);
}

int32_t CellAutomata::GuideRule(const uint8_t *guide, int32_t reference, bool rangeLimited) {
    const int32_t low = settings.intensityRangeLow, high = settings.intensityRangeHigh;
    const Neighbourhood n = Around();
    const uint8_t *cellGuide = guide + cellGrayOffset_;
    int32_t best = -1, bestDifference = 0;
    const auto visit = [&](int32_t d) {
        if (!n.IsOpen(d)) return;
        const int32_t value = cellGuide[n.steps[d]];
        if (rangeLimited && (value < low || value > high)) return;
        const int32_t difference = std::abs(value - reference);
        if (best < 0 || difference < bestDifference) {
            best = d;
            bestDifference = difference;
        }
    };
    const int32_t r = RandomBelow(kDirectionCount);
    for (int32_t d = r; d < kDirectionCount; ++d) visit(d);
    for (int32_t d = 0; d <= r; ++d) visit(d);
    return best;
}

}  // namespace morvalen
