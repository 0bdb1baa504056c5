// Settings as the window holds them, without a window: what an item does besides setting its own
// control, what the library refuses that the window's widgets took, and texts of several items.
// (WindowTableTest and SetAgainstWindowTest hold every kind of item against the real window.)
#include "PanelDefaults.h"
#include "morvalen/Effect.h"
#include "morvalen/EffectControls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace effect = morvalen::effect;

namespace {

effect::Settings With(std::initializer_list<const char *> items) {
    effect::Settings settings;
    for (const char *item : items) {
        std::string error;
        EXPECT_TRUE(settings.Set(item, &error)) << item << ": " << error;
    }
    return settings;
}

TEST(Settings, ItemsActAsTheWindowsControlsDo) {
    // A radio button turns the others of its group off, and only those.
    const effect::Settings jarvis = With({"rbtSeedJarvis=1", "rbtLoopDark=1"});
    EXPECT_EQ(jarvis.Value("rbtSeedJarvis"), "1");
    EXPECT_EQ(jarvis.Value("rbtSeedGrid"), "0");
    EXPECT_EQ(jarvis.Value("rbtLoopFixed"), "0");
    EXPECT_EQ(jarvis.Value("rbtAverNo"), "1");

    // A kernel preset rewrites the cells, Div and Bias when the choice changes, not when it stays.
    const effect::Settings emboss = With({"comboKernels=2"});
    EXPECT_EQ(emboss.Value("cxMaskEdit1"), "-1");
    EXPECT_EQ(emboss.Value("cxMaskEdit5"), "0");
    EXPECT_EQ(emboss.Value("custom33Div"), "1");
    EXPECT_EQ(emboss.Value("custom33Bias"), "128");
    EXPECT_EQ(With({"cxMaskEdit5=7", "comboKernels=0"}).Value("cxMaskEdit5"), "7");
    EXPECT_EQ(With({"comboKernels=3", "cxMaskEdit5=7", "comboKernels=4"}).Value("cxMaskEdit5"), "7");

    // The per-item controls act on the selected rule item.
    const effect::Settings items = With({"listSack.currentRow=5", "Shape2=0", "shpInfectColor=#102030",
                                         "chkUseSingleColor=1", "listSack.currentRow=7"});
    EXPECT_EQ(items.SelectedRuleItem(), 7);
    EXPECT_EQ(items.Value("Shape2"), "1");
    EXPECT_EQ(items.ItemValue(5, "Shape2"), "0");
    EXPECT_EQ(items.ItemValue(5, "shpInfectColor"), "#102030");
    EXPECT_EQ(items.ItemValue(5, "chkUseSingleColor"), "1");
    EXPECT_EQ(items.ItemValue(4, "chkUseSingleColor"), "0");
    EXPECT_EQ(items.Value(effect::kSelectedRuleItemSetting), "7");
    EXPECT_EQ(items.ItemValue(5, "edItera"), "") << "not a per-item control";
    EXPECT_EQ(items.Value("nosuch"), "");
}

// Properties of the window's widgets that hold no setting (ranges, a semaphore's drawn state), a
// colour for a semaphore, which the window took without any effect on a run, and values a widget's
// property took outside its control's range.
TEST(Settings, RefusesWhatIsNoSettingOfTheEffect) {
    const struct {
        const char *item;
        const char *message;
    } cases[] = {
        {"edItera.maximum=50", "edItera.maximum is not a setting of the effect; set edItera=VALUE"},
        {"Shape1.Tag=0", "Shape1.Tag is not a setting of the effect"},
        {"listSack.count=3", "listSack.count is not a setting of the effect"},
        {"Shape1=#ff0000", "Shape1 takes 0 (closed) or 1 (open), not '#ff0000'"},
        {"btnRun.text=Go", "btnRun.text is not a setting of the effect"},
        {"trackSeedRange.PosLeft=300", "trackSeedRange: 300 is out of range (0 to 255)"},
        {"trackSeedRange.PosRight=30", "trackSeedRange takes LOW:HIGH with LOW <= HIGH, not '50:30'"},
        {"trackSeedRange.PosLeft=201", "trackSeedRange takes LOW:HIGH with LOW <= HIGH, not '201:200'"},
        {"comboKernels.currentIndex=-1", "comboKernels: -1 is out of range (0 to 4)"},
    };
    for (const auto &c : cases) {
        effect::Settings settings;
        std::string error;
        EXPECT_FALSE(settings.Set(c.item, &error)) << c.item;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.item << ": " << error;
        EXPECT_EQ(settings, effect::Settings());
    }
}

TEST(Settings, ASettingsTextAppliesWholeOrNotAtAll) {
    effect::Settings settings;
    std::string error;
    ASSERT_TRUE(effect::ApplySettingsText(settings, "edItera=40 \"colorPicker=#0a0b0c\"\nlistSack=0,2", &error))
        << error;
    EXPECT_EQ(settings, With({"edItera=40", "colorPicker=#0a0b0c", "listSack=0,2"}));

    const effect::Settings before = settings;
    EXPECT_FALSE(effect::ApplySettingsText(settings, "edRadius=20 edItera=0", &error));
    EXPECT_EQ(error, "edItera: 0 is out of range (1 to 99999)");
    EXPECT_FALSE(effect::ApplySettingsText(settings, "edRadius=20 oops", &error));
    EXPECT_EQ(error, "setting 'oops' is not NAME=VALUE");
    EXPECT_EQ(settings, before);
}

TEST(Settings, ListedValuesSetBackToTheSameSettings) {
    const effect::Settings changed =
        With({"rbtSeedRange=1", "trackSeedRange=3:250", "custom33Div=-2.5", "edLowerSlope=1e-2", "listSack=none",
              "cxMaskEdit9=", "listSack.currentRow=12", "Shape8=0", "colorPicker=#abcdef", "listSack.currentRow=0"});
    effect::Settings back;
    for (const effect::SettingItem &item : changed.List()) {
        const std::string select = std::string(effect::kSelectedRuleItemSetting) + "=" + std::to_string(item.ruleItem);
        if (item.ruleItem >= 0) {
            ASSERT_TRUE(back.Set(select));
        }
        std::string error;
        ASSERT_TRUE(back.Set(item.name + "=" + item.value, &error)) << item.name << ": " << error;
    }
    EXPECT_EQ(back, changed);
}

TEST(EngineMapping, WithoutAContourContourSeedingFallsBackAsInTheWindow) {
    const effect::Settings contour = With({"rbtSeedContour=1", "chkContourFix=1", "listSack=0,2"});
    const effect::EngineSetup with = effect::ToEngineSetup(contour, true);
    const effect::EngineSetup without = effect::ToEngineSetup(contour, false);
    EXPECT_EQ(with.settings.seedStyle, morvalen::ToSetting(morvalen::SeedStyle::Contour));
    EXPECT_TRUE(with.settings.contourFix);
    EXPECT_EQ(without.settings.seedStyle, morvalen::ToSetting(morvalen::SeedStyle::Random));
    EXPECT_FALSE(without.settings.contourFix);
    // The sack holds the checked items' codes in the reverse of the order they are pushed.
    EXPECT_EQ(with.sack, (std::vector<uint8_t>{17, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(with.kernel) << "the kernel goes to the engine in the 3x3 filter's colour mode only";
    EXPECT_TRUE(effect::ToEngineSetup(With({"rbtAverCustom=1"}), true).kernel);
}

// The engine's tests and benchmarks start from support/PanelDefaults.h, written by hand: it must
// stay what the window's defaults map to.
TEST(EngineMapping, TheWindowsDefaultsAreThoseTheEngineTestsStartFrom) {
    morvalen::CellAutomata engine;
    std::vector<uint8_t> sack;
    engine_test::ApplyPanelDefaults(engine, sack);
    const morvalen::AutomataSettings &want = engine.settings;
    const effect::EngineSetup setup = effect::ToEngineSetup(effect::Settings(), true);
    const morvalen::AutomataSettings &got = setup.settings;
    EXPECT_EQ(setup.sack, sack);
    const auto same = [](const auto &a, const auto &b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(got.semaphores, want.semaphores));
    EXPECT_TRUE(same(got.useSingleColor, want.useSingleColor));
    EXPECT_TRUE(same(got.infectColor, want.infectColor));
    EXPECT_TRUE(same(got.inactiveColor, want.inactiveColor));
    const std::pair<double, double> fields[] = {
        {got.maxIterations, want.maxIterations},
        {got.seedWindow, want.seedWindow},
        {got.branchProbability, want.branchProbability},
        {got.branchCount, want.branchCount},
        {got.branchMode, want.branchMode},
        {got.colorTolerance, want.colorTolerance},
        {got.varyProbability, want.varyProbability},
        {got.varyIntensity, want.varyIntensity},
        {got.colorMode, want.colorMode},
        {got.blendPercent, want.blendPercent},
        {got.seedStyle, want.seedStyle},
        {got.contourFix, want.contourFix},
        {got.contourFixThreshold, want.contourFixThreshold},
        {got.intensitySlope, want.intensitySlope},
        {got.lowerSlope, want.lowerSlope},
        {got.upperSlope, want.upperSlope},
        {got.ditherGrid, want.ditherGrid},
        {got.momentBlurSize, want.momentBlurSize},
        {got.fixedStrokeWidth, want.fixedStrokeWidth},
        {got.attractWindow, want.attractWindow},
        {got.reduceDensity, want.reduceDensity},
        {got.varyOnBranchOnly, want.varyOnBranchOnly},
        {got.momentWindow, want.momentWindow},
        {got.seedRangeLow, want.seedRangeLow},
        {got.seedRangeHigh, want.seedRangeHigh},
        {got.fixOutsideRange, want.fixOutsideRange},
        {got.intensityRangeLow, want.intensityRangeLow},
        {got.intensityRangeHigh, want.intensityRangeHigh},
        {got.replaceUninfected, want.replaceUninfected},
        {got.eliminateIsolated, want.eliminateIsolated},
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    // The kernel cells the window starts with, which a run in the 3x3 filter's mode hands over.
    effect::Settings filter;
    ASSERT_TRUE(filter.Set("rbtAverCustom=1"));
    const morvalen::FilterKernel kernel = *effect::ToEngineSetup(filter, true).kernel;
    EXPECT_TRUE(same(kernel.coefficients, engine.kernel.coefficients));
    EXPECT_EQ(kernel.divisor, engine.kernel.divisor);
    EXPECT_EQ(kernel.bias, engine.kernel.bias);
}

}  // namespace
