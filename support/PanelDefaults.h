// The settings the tool window starts with, for tests, benchmarks and the gallery: grid seeds
// every 10 pixels with jitter, "Random direction", 1000 sweeps, branching at 50 with one branch,
// colours copied, every semaphore open, post-processing off.
#ifndef MORVALEN_SUPPORT_PANEL_DEFAULTS_H
#define MORVALEN_SUPPORT_PANEL_DEFAULTS_H

#include "morvalen/CellAutomata.h"

#include <cstdint>
#include <vector>

namespace engine_test {

using namespace morvalen;

// Rule codes each rule item puts into the seed sack, in the order the run driver pushes them.
inline std::vector<uint8_t> SackCodes(int32_t item) {
    const RuleCodeRun codes = kCodesOfItem[item];
    std::vector<uint8_t> sack(codes.count);
    for (int32_t i = 0; i < codes.count; ++i) sack[i] = static_cast<uint8_t>(codes.first + i);
    return sack;
}

// Writes the defaults into the engine; `sack` must outlive the run.
inline void ApplyPanelDefaults(CellAutomata &engine, std::vector<uint8_t> &sack) {
    AutomataSettings &s = engine.settings;
    s = AutomataSettings{};
    s.maxIterations = 1000;
    s.seedWindow = 10;
    s.branchProbability = 50;
    s.branchCount = 1;
    s.branchMode = ToSetting(BranchMode::Fixed);
    s.colorTolerance = 20;
    for (auto &item : s.semaphores)
        for (bool &open : item) open = true;
    s.varyProbability = 0;
    s.varyIntensity = 20;
    s.colorMode = ToSetting(ColorMode::Copy);
    s.blendPercent = 80;
    sack = {kRandomDirectionCode};
    s.sack = sack.data();
    s.sackSize = static_cast<int32_t>(sack.size());
    s.seedStyle = ToSetting(SeedStyle::Grid);
    s.contourFixThreshold = 200;
    s.lowerSlope = 0.5;
    s.upperSlope = -0.5;
    s.ditherGrid = true;
    s.attractWindow = 100;
    s.reduceDensity = 10;
    s.momentWindow = 14;
    s.seedRangeLow = 50;
    s.seedRangeHigh = 200;
    s.intensityRangeLow = 0;
    s.intensityRangeHigh = 255;
    for (auto &color : s.infectColor) color[0] = color[1] = color[2] = 255;
    FilterKernel &k = engine.kernel;
    for (int32_t &c : k.coefficients) c = 1;
    k.divisor = 9.0;
    k.bias = 0.0;
}

// Points the sack at the codes of one rule item.
inline void UseRuleItem(CellAutomata &engine, std::vector<uint8_t> &sack, int32_t item) {
    sack = SackCodes(item);
    engine.settings.sack = sack.data();
    engine.settings.sackSize = static_cast<int32_t>(sack.size());
}

}  // namespace engine_test

#endif
