// From the tool window's controls to the engine's parameter block: the one place where a control
// becomes an engine setting, for the window's own "Run" and for every host of the library.
#include "SettingsAccess.h"
#include "TextForms.h"
#include "morvalen/Effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvalen::effect {

namespace {

using table::RowOf;

// A slider reading truncated toward zero; values beyond the int range saturate, NaN gives 0.
int32_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// A colour word 0x00BBGGRR as the engine's blue, green, red bytes.
void StoreBgr(uint32_t color, uint8_t *bgr) {
    bgr[0] = static_cast<uint8_t>(color >> 16 & 0xFF);
    bgr[1] = static_cast<uint8_t>(color >> 8 & 0xFF);
    bgr[2] = static_cast<uint8_t>(color & 0xFF);
}

class Reading {
public:
    explicit Reading(const Settings &settings) : settings_(settings) {}

    int32_t Whole(std::size_t row) const { return static_cast<int32_t>(SettingsAccess::Number(settings_, row)); }
    double Number(std::size_t row) const { return SettingsAccess::Number(settings_, row); }
    bool On(std::size_t row) const { return SettingsAccess::Flag(settings_, row); }
    // The ends of a range slider as it reads whole numbers: the low end down, the high end up.
    int32_t Low(std::size_t row) const { return Truncate(std::floor(SettingsAccess::Slot(settings_, row).number)); }
    int32_t High(std::size_t row) const { return Truncate(std::ceil(SettingsAccess::Slot(settings_, row).high)); }

    ColorMode ColorModeSetting() const {
        if (On(RowOf("rbtAverTwo"))) return ColorMode::Blend;
        if (On(RowOf("rbtAverCustom"))) return ColorMode::Filter3x3;
        return ColorMode::Copy;
    }

    // The first button on in this order; none of them means the last one, rbtSeedRange.
    SeedStyle SeedStyleSetting() const {
        constexpr std::pair<std::size_t, SeedStyle> kStyles[] = {
            {RowOf("rbtSeedRandom"), SeedStyle::Random},       {RowOf("rbtSeedGrid"), SeedStyle::Grid},
            {RowOf("rbtSeedContour"), SeedStyle::Contour},     {RowOf("rbtSeedBayer"), SeedStyle::BayerDither},
            {RowOf("rbtSeedJarvis"), SeedStyle::JarvisDither}, {RowOf("rbtSeedHigh"), SeedStyle::DoubleHigh},
            {RowOf("rbtSeedLow"), SeedStyle::DoubleLow},       {RowOf("rbtSeedHighPass"), SeedStyle::HighPass}};
        for (const auto &[row, style] : kStyles)
            if (On(row)) return style;
        return SeedStyle::IntensityRange;
    }

    BranchMode BranchModeSetting() const {
        if (On(RowOf("rbtLoopFixed"))) return BranchMode::Fixed;
        if (On(RowOf("rbtLoopRandom"))) return BranchMode::Random;
        if (On(RowOf("rbtLoopBright"))) return BranchMode::Brighter;
        return BranchMode::Darker;
    }

    // The nine cells row by row from the top, then bias and divisor. A cell is read as the whole
    // decimal number it shows; anything else (empty, a lone sign) counts 0.
    FilterKernel Kernel() const {
        FilterKernel kernel;
        constexpr std::size_t first = RowOf("cxMaskEdit1");
        static_assert(RowOf("cxMaskEdit9") == first + 8, "the kernel cells in a row, row by row");
        for (std::size_t i = 0; i < 9; ++i)
            kernel.coefficients[i] = text::ParseInt32(SettingsAccess::Slot(settings_, first + i).text).value_or(0);
        kernel.bias = Number(RowOf("custom33Bias"));
        kernel.divisor = Number(RowOf("custom33Div"));
        return kernel;
    }

    // The codes of the checked items are pushed in list order and popped off into the sack: the
    // sack holds them in the reverse of the push order.
    std::vector<uint8_t> Sack() const {
        const auto checked = static_cast<uint32_t>(Number(RowOf("listSack")));
        std::vector<uint8_t> sack;
        for (int32_t item = 0; item < kRuleItemCount; ++item) {
            if ((checked >> item & 1) == 0) continue;
            const RuleCodeRun codes = kCodesOfItem[item];
            for (int32_t i = 0; i < codes.count; ++i) sack.push_back(static_cast<uint8_t>(codes.first + i));
        }
        std::reverse(sack.begin(), sack.end());
        return sack;
    }

    void RuleItems(AutomataSettings &s) const {
        constexpr std::size_t kFirstSemaphore = RowOf("Shape1");
        static_assert(RowOf("Shape8") == kFirstSemaphore + kDirectionCount - 1, "Shape1..Shape8 in a row");
        for (int32_t item = 0; item < kRuleItemCount; ++item) {
            s.useSingleColor[item] = SettingsAccess::Item(settings_, item, RowOf("chkUseSingleColor")) != 0;
            StoreBgr(static_cast<uint32_t>(SettingsAccess::Item(settings_, item, RowOf("shpInfectColor"))),
                     s.infectColor[item]);
            for (int32_t d = 0; d < kDirectionCount; ++d)
                s.semaphores[item][d] = SettingsAccess::Item(settings_, item, kFirstSemaphore + d) != 0;
        }
    }

private:
    const Settings &settings_;
};

}  // namespace

EngineSetup ToEngineSetup(const Settings &settings, bool hasContour) {
    const Reading r(settings);
    EngineSetup setup;
    const ColorMode colorMode = r.ColorModeSetting();
    if (colorMode == ColorMode::Filter3x3) setup.kernel = r.Kernel();
    setup.sack = r.Sack();

    AutomataSettings &s = setup.settings;
    r.RuleItems(s);
    s.maxIterations = r.Whole(RowOf("edItera"));
    s.seedWindow = r.Whole(RowOf("edRadius"));
    s.branchCount = r.Whole(RowOf("edBranchNumber"));
    s.branchMode = ToSetting(r.BranchModeSetting());
    s.colorMode = ToSetting(colorMode);
    s.blendPercent = r.Number(RowOf("trackAver"));
    s.varyProbability = r.Whole(RowOf("trackVaryProb"));
    s.varyIntensity = r.Whole(RowOf("trackVaryIntensity"));
    s.colorTolerance = r.Whole(RowOf("trackColorTolerance"));
    s.branchProbability = r.Whole(RowOf("trackBranchProb"));
    s.ditherGrid = r.On(RowOf("chkDitherGrid"));
    s.seedRangeLow = r.Low(RowOf("trackSeedRange"));
    s.seedRangeHigh = r.High(RowOf("trackSeedRange"));
    s.fixOutsideRange = r.On(RowOf("chkRangeOutsideFix"));
    // Without a contour picture contour seeding becomes random seeding and the fix goes off.
    const SeedStyle style = r.SeedStyleSetting();
    s.seedStyle = ToSetting(!hasContour && style == SeedStyle::Contour ? SeedStyle::Random : style);
    s.contourFix = hasContour && r.On(RowOf("chkContourFix"));
    s.contourFixThreshold = r.Whole(RowOf("trackContourFixThreshold"));
    s.momentBlurSize = r.On(RowOf("chkBlurMomentMask")) ? r.Whole(RowOf("edBlurKernel")) : 0;
    s.fixedStrokeWidth = r.On(RowOf("chkFixedStroke")) ? r.Whole(RowOf("edFixedStroke")) : 0;
    s.attractWindow = r.Whole(RowOf("edAttrWindow"));
    s.reduceDensity = r.Whole(RowOf("edReduceDensity"));
    s.intensitySlope = r.On(RowOf("chkIntensitySlope"));
    s.lowerSlope = r.Number(RowOf("edLowerSlope"));
    s.upperSlope = r.Number(RowOf("edUpperSlope"));
    s.varyOnBranchOnly = r.On(RowOf("chkVaryOnBranch"));
    s.momentWindow = r.Whole(RowOf("edMomentWindow"));
    s.intensityRangeLow = static_cast<uint8_t>(r.Low(RowOf("trackIntensityRange")));
    s.intensityRangeHigh = static_cast<uint8_t>(r.High(RowOf("trackIntensityRange")));
    s.replaceUninfected = r.On(RowOf("chkInactiveColor"));
    s.eliminateIsolated = r.On(RowOf("chkEliminateIsolated"));
    StoreBgr(static_cast<uint32_t>(r.Number(RowOf("colorPicker"))), s.inactiveColor);
    return setup;
}

}  // namespace morvalen::effect
