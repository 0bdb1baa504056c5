// The engine's parameter block and its 3x3 colour filter. The run driver writes every field
// before each run; the stages and rules only read them (seeding may raise attractWindow by one
// for its own use). The engine does not check the ranges: they are those of the panel's controls.
// Colour triples are stored blue, green, red. "Item" is a sack rule item, 0..12. The modes are
// int32 fields holding the numbers of AutomataVocabulary.h's enums.
#ifndef MORVALEN_AUTOMATA_AUTOMATA_SETTINGS_H
#define MORVALEN_AUTOMATA_AUTOMATA_SETTINGS_H

#include "morvalen/AutomataVocabulary.h"

#include <cstdint>

namespace morvalen {

struct AutomataSettings {
    int32_t maxIterations = 0;      // 1..99999: upper bound on the number of infection sweeps
    int32_t seedWindow = 0;         // 2..1000 pixels: seed spacing and seed window size
    int32_t branchProbability = 0;  // 0..100: chance setting for branching
    int32_t branchCount = 0;        // 0..8: base number of branch infections; 0 = no branching
    int32_t branchMode = 0;         // BranchMode
    int32_t colorTolerance = 0;     // 0..250: "Closest color" distance; stroke mask minimum
    // Per item and direction: the direction may be grown into.
    bool semaphores[kRuleItemCount][kDirectionCount] = {};
    int32_t varyProbability = 0;      // 0..100 percent
    int32_t varyIntensity = 0;        // 0..100 colour levels
    int32_t colorMode = 0;            // ColorMode
    double blendPercent = 0.0;        // 0..100: weight of the infecting colour in Blend
    uint8_t *sack = nullptr;          // rule codes 1..27 that seeds are drawn from (run driver's)
    int32_t sackSize = 0;             // number of codes in sack
    int32_t seedStyle = 0;            // SeedStyle
    bool contourFix = false;          // block cells on strong contour pixels after seeding
    int32_t contourFixThreshold = 0;  // 0..250
    bool intensitySlope = false;      // shift infection colours with the sweep count
    double lowerSlope = 0.0;          // levels per sweep where the neighbour's mean is below 128
    double upperSlope = 0.0;          // levels per sweep where it is 128 or more
    bool ditherGrid = false;          // jitter grid seeds inside their window
    int32_t momentBlurSize = 0;       // 0, or 3..24: box blur of the stroke mask
    int32_t fixedStrokeWidth = 0;     // 0, or 1..20: 0 = width from the moments
    int32_t attractWindow = 0;        // 2..1000 pixels: attractor point spacing
    int32_t reduceDensity = 0;        // at most 100; 0 or less = no thinning
    bool varyOnBranchOnly = false;    // vary colours only for branch infections
    int32_t momentWindow = 0;         // 2..200 pixels
    int32_t seedRangeLow = 0;         // 0..255, inclusive
    int32_t seedRangeHigh = 0;        // 0..255, inclusive
    bool fixOutsideRange = false;     // retire cells whose intensity lies outside the seed range
    uint8_t intensityRangeLow = 0;    // grey levels "Track intensity" may grow into, inclusive
    uint8_t intensityRangeHigh = 0;
    bool replaceUninfected = false;               // paint never-infected pixels with inactiveColor
    bool eliminateIsolated = false;               // also paint infected pixels without an occupied neighbour
    uint8_t inactiveColor[3] = {};                // blue, green, red
    bool useSingleColor[kRuleItemCount] = {};     // infections start from infectColor
    uint8_t infectColor[kRuleItemCount][3] = {};  // per item, blue, green, red
};

// Weights of the 3x3 filter: the row after the pixel's row (x-1, x, x+1), the pixel's own row
// (x-1, the pixel, x+1), the row before; rows in storage order. In directions: 0, 1, 2, 3, the
// pixel, 4, 5, 6, 7, which is reading order on screen for bottom-up pictures.
struct FilterKernel {
    int32_t coefficients[9] = {};
    double bias = 0.0;     // added after the division
    double divisor = 0.0;  // the weighted sum is divided by it
};

}  // namespace morvalen

#endif
