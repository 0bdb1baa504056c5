// The engine's three stages on a small picture with fuzzed settings: every value a user can give
// through the tool window's controls (their ranges, the spin edits without bounds included), any
// mix of rule codes in the sack, with or without a contour picture and a tiled background.
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace morvalen;

namespace {

constexpr int32_t kMaxSide = 24;
constexpr int32_t kMaxSweeps = 40;

// A picture of the given kind; its pixels come from the input as far as it lasts, then from a
// fixed pattern.
imaging::OwnedImage Picture(FuzzedDataProvider &input, int32_t width, int32_t height, int32_t kind) {
    imaging::OwnedImage image = CreateImageHeader(width, height, kind);
    if (!image || !imaging::AllocateImage(image.get(), false, 0)) return nullptr;
    const int32_t rowBytes = width * image->channels;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = image->imageData + static_cast<intptr_t>(y) * image->widthStep;
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(static_cast<size_t>(rowBytes));
        for (int32_t i = 0; i < rowBytes; ++i)
            row[i] = i < static_cast<int32_t>(bytes.size()) ? bytes[i] : static_cast<uint8_t>(i * 7 + y * 13);
    }
    return image;
}

double AnyFinite(FuzzedDataProvider &input) {
    // Mostly the small values people type, sometimes the ends of the range.
    return input.ConsumeBool() ? input.ConsumeFloatingPointInRange(-300.0, 300.0)
                               : input.ConsumeFloatingPoint<double>();
}

void ReadSettings(FuzzedDataProvider &input, AutomataSettings &s, FilterKernel &kernel, std::vector<uint8_t> &sack) {
    s.maxIterations = input.ConsumeIntegralInRange<int32_t>(1, kMaxSweeps);
    s.seedWindow = input.ConsumeIntegralInRange<int32_t>(2, 1000);
    s.branchProbability = input.ConsumeIntegralInRange<int32_t>(0, 100);
    s.branchCount = input.ConsumeIntegralInRange<int32_t>(0, 8);
    s.branchMode = input.ConsumeIntegralInRange<int32_t>(ToSetting(BranchMode::Fixed), ToSetting(BranchMode::Darker));
    s.colorTolerance = input.ConsumeIntegralInRange<int32_t>(0, 250);
    for (auto &item : s.semaphores)
        for (bool &open : item) open = input.ConsumeIntegralInRange<int>(0, 3) != 0;
    s.varyProbability = input.ConsumeIntegralInRange<int32_t>(0, 100);
    s.varyIntensity = input.ConsumeIntegralInRange<int32_t>(0, 100);
    const int32_t colorModes[] = {ToSetting(ColorMode::Copy), ToSetting(ColorMode::Blend),
                                  ToSetting(ColorMode::Filter3x3)};
    s.colorMode = input.PickValueInArray(colorModes);
    s.blendPercent = input.ConsumeIntegralInRange<int32_t>(0, 100);
    s.seedStyle =
        input.ConsumeIntegralInRange<int32_t>(ToSetting(SeedStyle::Random), ToSetting(SeedStyle::IntensityRange));
    s.contourFix = input.ConsumeBool();
    s.contourFixThreshold = input.ConsumeIntegralInRange<int32_t>(0, 250);
    s.intensitySlope = input.ConsumeBool();
    s.lowerSlope = AnyFinite(input);
    s.upperSlope = AnyFinite(input);
    s.ditherGrid = input.ConsumeBool();
    s.momentBlurSize = input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(3, 24) : 0;
    s.fixedStrokeWidth = input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(1, 20) : 0;
    s.attractWindow = input.ConsumeIntegralInRange<int32_t>(2, 1000);
    s.reduceDensity = input.ConsumeBool()
                          ? input.ConsumeIntegralInRange<int32_t>(-5, 100)
                          : input.ConsumeIntegralInRange<int32_t>(std::numeric_limits<int32_t>::min(), 100);
    s.varyOnBranchOnly = input.ConsumeBool();
    s.momentWindow = input.ConsumeIntegralInRange<int32_t>(2, 200);
    s.seedRangeLow = input.ConsumeIntegralInRange<int32_t>(0, 255);
    s.seedRangeHigh = input.ConsumeIntegralInRange<int32_t>(0, 255);
    s.fixOutsideRange = input.ConsumeBool();
    s.intensityRangeLow = input.ConsumeIntegral<uint8_t>();
    s.intensityRangeHigh = input.ConsumeIntegral<uint8_t>();
    s.replaceUninfected = input.ConsumeBool();
    s.eliminateIsolated = input.ConsumeBool();
    for (uint8_t &c : s.inactiveColor) c = input.ConsumeIntegral<uint8_t>();
    for (int i = 0; i < kRuleItemCount; ++i) {
        s.useSingleColor[i] = input.ConsumeBool();
        for (uint8_t &c : s.infectColor[i]) c = input.ConsumeIntegral<uint8_t>();
    }
    // The kernel cells take four characters: -999..9999.
    for (int32_t &c : kernel.coefficients) c = input.ConsumeIntegralInRange<int32_t>(-999, 9999);
    kernel.bias = AnyFinite(input);
    kernel.divisor = AnyFinite(input);

    // 1 to 27 codes of 1..27, as the run driver builds the sack from the checked rule items.
    sack.resize(input.ConsumeIntegralInRange<size_t>(1, kLastRuleCode));
    for (uint8_t &code : sack) code = input.ConsumeIntegralInRange<uint8_t>(1, kLastRuleCode);
    s.sack = sack.data();
    s.sackSize = static_cast<int32_t>(sack.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int32_t width = input.ConsumeIntegralInRange<int32_t>(1, kMaxSide);
    const int32_t height = input.ConsumeIntegralInRange<int32_t>(1, kMaxSide);
    const bool withContour = input.ConsumeBool();
    const bool withTile = input.ConsumeBool();

    CellAutomata engine;
    engine.SeedRandom(input.ConsumeIntegral<uint64_t>());
    std::vector<uint8_t> sack;
    ReadSettings(input, engine.settings, engine.kernel, sack);

    imaging::OwnedImage output = Picture(input, width, height, kColorImage);
    imaging::OwnedImage source = Picture(input, width, height, kColorImage);
    imaging::OwnedImage cells = Picture(input, width, height, kGrayImage);
    imaging::OwnedImage nextCells = Picture(input, width, height, kGrayImage);
    imaging::OwnedImage contour = withContour ? Picture(input, width, height, kGrayImage) : nullptr;
    imaging::OwnedImage tile = withTile ? Picture(input, width, height, kGrayImage) : nullptr;
    imaging::SetImage(cells.get(), 0);  // as the run driver clears it

    if (!engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), contour.get(), tile.get()))
        __builtin_trap();  // valid pictures of one size must be taken
    engine.Seed(nullptr);
    engine.Infect(nullptr);
    engine.PostProcess(nullptr);
    return 0;
}
