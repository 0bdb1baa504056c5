// The table of the tool window's controls, in the window's order: the single source of the
// effect's vocabulary. The window (panel/frmMorvalenU.ui) is held against it by a test, control
// by control and in both directions. The library finds a control's row at compile time
// (ControlIndex), so that reading a setting by name costs nothing at run time.
#ifndef MORVALEN_EFFECT_CONTROL_TABLE_H
#define MORVALEN_EFFECT_CONTROL_TABLE_H

#include "morvalen/AutomataVocabulary.h"
#include "morvalen/EffectControls.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

namespace morvalen::effect::table {

using K = ControlKind;

// The page each row of kControls names; the table's sections run through these pages in this
// order, top to bottom.
inline constexpr std::string_view kSeedingPage = "Seeding style";
inline constexpr std::string_view kRulesPage = "Automata rules";
inline constexpr std::string_view kColourPage = "Infection color";
inline constexpr std::string_view kPostPage = "Post processing";
inline constexpr std::string_view kBelowPages = "";

// Radio rows that share one of these names form one set of buttons; each set has exactly one row
// whose initial value is "1": rbtSeedGrid, rbtLoopFixed and rbtAverNo.
inline constexpr std::string_view kSeedStyleGroup = "seeding style";
inline constexpr std::string_view kBranchModeGroup = "branch mode";
inline constexpr std::string_view kColorModeGroup = "colour mode";

// Decimal rows take minus and plus this value as their bounds. Both lie beyond ±1e300, so Bounds
// in Controls.cpp reports such a row as "any number".
inline constexpr double kAnyNumber = std::numeric_limits<double>::max();
// The minimum of edReduceDensity. Bounds treats a minimum at or below it as no lower bound and
// reports only "at most" the maximum, here 100.
inline constexpr double kLowestInt = std::numeric_limits<int32_t>::min();

// The rows of the rule list, as the window shows them (item 8 ends in a blank).
inline constexpr std::array<std::string_view, kRuleItemCount> kRuleItems = {
    "Prefered direction",
    "Strict direction",
    "Random direction",
    "Closest color",
    "Infect low",
    "Infect high",
    "Implode",
    "Explode",
    "Track active background tile ",
    "Track intensity (grayscaled image)",
    "Attract",
    "Repel",
    "Moment based stroke placement",
};

// The kernel presets of comboKernels; the last keeps the cells as they are.
inline constexpr std::array<std::string_view, 5> kKernelChoices = {"Blur", "Soften", "Emboss horizontal",
                                                                   "Emboss vertical", "Custom kernel"};

// One row of the table by kind; every field is given, so that nothing is left to chance.
constexpr Control Row(std::string_view name, std::string_view page, std::string_view caption, ControlKind kind,
                      double minimum, double maximum, std::string_view initial) {
    // Every row is built here. The fields after the initial value start empty, false or zero. Each
    // helper below changes only what its kind needs: a group, the choices, a decimal count, an
    // input mask or the per-item flag.
    return {name, page, caption, kind, minimum, maximum, initial, {}, {}, false, 0, {}};
}
constexpr Control Number(std::string_view name, std::string_view page, std::string_view caption, double minimum,
                         double maximum, std::string_view initial) {
    // Number and Slider rows keep their bounds as given. For example, edItera takes 1 to 99999 and
    // trackAver takes 0 to 100.
    return Row(name, page, caption, K::Number, minimum, maximum, initial);
}
constexpr Control Slider(std::string_view name, std::string_view page, std::string_view caption, double minimum,
                         double maximum, std::string_view initial) {
    return Row(name, page, caption, K::Slider, minimum, maximum, initial);
}
// A floating-point edit without bounds, kept to two decimals.
constexpr Control Decimal(std::string_view name, std::string_view page, std::string_view caption,
                          std::string_view initial) {
    // Without bounds the edit accepts any number. Only the two decimals shape what it shows, e.g.
    // edLowerSlope starts at "0.5".
    Control control = Row(name, page, caption, K::Decimal, -kAnyNumber, kAnyNumber, initial);
    control.decimals = 2;
    return control;
}
constexpr Control Toggle(std::string_view name, std::string_view page, std::string_view caption,
                         std::string_view initial) {
    // A toggle stores 0 or 1, so its bounds are fixed and only the initial value differs from row
    // to row.
    return Row(name, page, caption, K::Toggle, 0, 1, initial);
}
constexpr Control Radio(std::string_view name, std::string_view page, std::string_view caption, std::string_view group,
                        std::string_view initial) {
    // Radio rows keep the 0-to-1 bounds of a toggle. The group name ties them to the other buttons
    // of their set, of which only one is on.
    Control control = Row(name, page, caption, K::Radio, 0, 1, initial);
    control.group = group;
    return control;
}
// A two-thumb slider over the grey levels.
constexpr Control Range(std::string_view name, std::string_view page, std::string_view caption,
                        std::string_view initial) {
    // Both thumbs stay within 0 to 255. The initial value gives both ends as LOW:HIGH, e.g.
    // "50:200" for trackSeedRange. The engine mapping reads the low end rounded down and the high
    // end rounded up.
    return Row(name, page, caption, K::Range, 0, 255, initial);
}
constexpr Control Choice(std::string_view name, std::string_view page, std::string_view caption,
                         std::span<const std::string_view> choices, std::string_view initial) {
    // The bounds are item indices, not values. With the five kernel choices, comboKernels takes 0
    // to 4, and AcceptedValues lists them as "0 Blur, 1 Soften, …".
    Control control = Row(name, page, caption, K::Choice, 0, static_cast<double>(choices.size()) - 1, initial);
    control.choices = choices;
    return control;
}
constexpr Control RuleList(std::string_view name, std::string_view page, std::string_view caption,
                           std::span<const std::string_view> items, std::string_view initial) {
    // As for Choice, the bounds run from the first item index to the last, items.size() - 1. The
    // items themselves are kept in choices, which AcceptedValues reads to report its range.
    Control control = Row(name, page, caption, K::RuleList, 0, static_cast<double>(items.size()) - 1, initial);
    control.choices = items;
    return control;
}
// A cell of the 3x3 kernel: up to four digits or signs.
constexpr Control KernelCell(std::string_view name, std::string_view caption) {
    // Every cell starts at "1". Together with custom33Div at "9" and custom33Bias at "0", the
    // starting kernel equals the Blur preset, which is the item comboKernels starts on (0). The
    // engine mapping reads each cell as a whole number and counts anything else as 0.
    Control control = Row(name, kColourPage, caption, K::Text, 0, 0, "1");
    control.mask = "####";
    return control;
}
// The controls of the selected rule item.
constexpr Control PerItem(Control control) {
    // Rows marked here hold one value per rule item, not one value overall. In kControls these are
    // Shape1 to Shape8, shpInfectColor and chkUseSingleColor: ten rows.
    control.perRuleItem = true;
    return control;
}
constexpr Control Semaphore(std::string_view name, std::string_view towards) {
    // The caption names the direction. Every semaphore starts open (1, where 0 would close it) and
    // sits on the rules page.
    return PerItem(Row(name, kRulesPage, towards, K::Semaphore, 0, 1, "1"));
}
constexpr Control Colour(std::string_view name, std::string_view page, std::string_view caption,
                         std::string_view initial) {
    // The bounds are unused for colours; the value is written as #RRGGBB, e.g. "#ffffff" for
    // shpInfectColor.
    return Row(name, page, caption, K::Colour, 0, 0, initial);
}
constexpr Control Button(std::string_view name, std::string_view page, std::string_view caption) {
    // A button holds no setting, so its bounds are zero and AcceptedValues reports it as not set.
    return Row(name, page, caption, K::Button, 0, 0, "");
}

// The engine mapping checks at compile time that cxMaskEdit1 to cxMaskEdit9, and Shape1 to Shape8,
// sit in unbroken runs. Moving a row into either run stops the build. Moving the per-item rows
// changes the places PerItemIndex gives them.
inline constexpr Control kControls[] = {
    // ---- Seeding style ----
    Number("edRadius", kSeedingPage, "Seed window", 2, 1000, "10"),
    Radio("rbtSeedRandom", kSeedingPage, "1. Random seeds", kSeedStyleGroup, "0"),
    Radio("rbtSeedGrid", kSeedingPage, "2. Grid seeds", kSeedStyleGroup, "1"),
    Toggle("chkDitherGrid", kSeedingPage, "Dither grid seeding", "1"),
    Radio("rbtSeedHigh", kSeedingPage, "3. Double seed high intensity areas (threshold = 128)", kSeedStyleGroup, "0"),
    Radio("rbtSeedLow", kSeedingPage, "4. Double seed low intensity areas (threshold = 128)", kSeedStyleGroup, "0"),
    Radio("rbtSeedBayer", kSeedingPage, "5. Seed with dithered original image (Bayer)", kSeedStyleGroup, "0"),
    Radio("rbtSeedJarvis", kSeedingPage, "6. Seed with dithered original image (Jarvis-Judice-Ninke)", kSeedStyleGroup,
          "0"),
    Radio("rbtSeedContour", kSeedingPage, "7. Contour seeding*", kSeedStyleGroup, "0"),
    Radio("rbtSeedHighPass", kSeedingPage, "8. High-Pass 3x3 seeding", kSeedStyleGroup, "0"),
    Radio("rbtSeedRange", kSeedingPage, "9. Range random", kSeedStyleGroup, "0"),
    Range("trackSeedRange", kSeedingPage, "9. Range random", "50:200"),
    Toggle("chkRangeOutsideFix", kSeedingPage, "Fix pixels outside the range", "0"),
    Number("edReduceDensity", kSeedingPage, "Reduce seed density for rules [5.,8.]", kLowestInt, 100, "10"),
    Toggle("chkContourFix", kSeedingPage, "Fix contour* (contour clipping) for contour pixels above threshold", "0"),
    Slider("trackContourFixThreshold", kSeedingPage,
           "Fix contour* (contour clipping) for contour pixels above threshold", 0, 250, "200"),

    // ---- Automata rules ----
    RuleList("listSack", kRulesPage, "checked rules of the seeding sack", kRuleItems, "2"),
    Semaphore("Shape1", "growth semaphore towards upper-left"),
    Semaphore("Shape2", "growth semaphore towards up"),
    Semaphore("Shape3", "growth semaphore towards upper-right"),
    Semaphore("Shape4", "growth semaphore towards left"),
    Semaphore("Shape5", "growth semaphore towards right"),
    Semaphore("Shape6", "growth semaphore towards lower-left"),
    Semaphore("Shape7", "growth semaphore towards down"),
    Semaphore("Shape8", "growth semaphore towards lower-right"),
    PerItem(Colour("shpInfectColor", kRulesPage, "hint: Click to change color", "#ffffff")),
    PerItem(Toggle("chkUseSingleColor", kRulesPage, "Use single color", "0")),
    Slider("trackColorTolerance", kRulesPage, "Color tolerance", 0, 250, "20"),
    Number("edMomentWindow", kRulesPage, "MBSP window size", 2, 200, "14"),
    Toggle("chkBlurMomentMask", kRulesPage, "Blur MBSP mask", "0"),
    Number("edBlurKernel", kRulesPage, "Blur MBSP mask", 3, 24, "3"),
    Toggle("chkFixedStroke", kRulesPage, "Fixed MBSP width =", "0"),
    Number("edFixedStroke", kRulesPage, "Fixed MBSP width =", 1, 20, "2"),
    Number("edAttrWindow", kRulesPage, "Attr/Repel window size", 2, 1000, "100"),
    Range("trackIntensityRange", kRulesPage, "Intensity range", "0:255"),
    Slider("trackBranchProb", kRulesPage, "Branching probability %", 0, 100, "50"),
    Number("edBranchNumber", kRulesPage, "Nuber of branches", 0, 8, "1"),
    Radio("rbtLoopFixed", kRulesPage, "Fixed number of branches", kBranchModeGroup, "1"),
    Radio("rbtLoopRandom", kRulesPage, "Randomize branch number", kBranchModeGroup, "0"),
    Radio("rbtLoopBright", kRulesPage, "Brighter = more branches", kBranchModeGroup, "0"),
    Radio("rbtLoopDark", kRulesPage, "Darker = more branches", kBranchModeGroup, "0"),

    // ---- Infection color ----
    Radio("rbtAverNo", kColourPage, "Use original seed pixel value", kColorModeGroup, "1"),
    Radio("rbtAverTwo", kColourPage, "Blend output and input pixel %:", kColorModeGroup, "0"),
    Slider("trackAver", kColourPage, "Blend output and input pixel %:", 0, 100, "80"),
    Radio("rbtAverCustom", kColourPage, "Apply 3x3 filter", kColorModeGroup, "0"),
    Choice("comboKernels", kColourPage, "Apply 3x3 filter", kKernelChoices, "0"),
    KernelCell("cxMaskEdit1", "3x3 kernel, row 1 column 1"),
    KernelCell("cxMaskEdit2", "3x3 kernel, row 1 column 2"),
    KernelCell("cxMaskEdit3", "3x3 kernel, row 1 column 3"),
    KernelCell("cxMaskEdit4", "3x3 kernel, row 2 column 1"),
    KernelCell("cxMaskEdit5", "3x3 kernel, row 2 column 2"),
    KernelCell("cxMaskEdit6", "3x3 kernel, row 2 column 3"),
    KernelCell("cxMaskEdit7", "3x3 kernel, row 3 column 1"),
    KernelCell("cxMaskEdit8", "3x3 kernel, row 3 column 2"),
    KernelCell("cxMaskEdit9", "3x3 kernel, row 3 column 3"),
    Decimal("custom33Div", kColourPage, "Div", "9"),
    Decimal("custom33Bias", kColourPage, "Bias", "0"),
    Toggle("chkIntensitySlope", kColourPage, "Intensity up/down after every iteration (threshold = 128)", "0"),
    Decimal("edLowerSlope", kColourPage, "Slope for intensity < 128", "0.5"),
    Decimal("edUpperSlope", kColourPage, "Slope for intensity >= 128", "-0.5"),
    Slider("trackVaryProb", kColourPage, "Output pixel variation probability %", 0, 100, "0"),
    Slider("trackVaryIntensity", kColourPage, "Maximum variation intensity %", 0, 100, "20"),
    Toggle("chkVaryOnBranch", kColourPage, "Perform color variation only when branching occurs", "0"),

    // ---- Post processing ----
    Toggle("chkInactiveColor", kPostPage, "Replace uninfected pixels with selected color", "0"),
    Toggle("chkEliminateIsolated", kPostPage, "Eliminate isolated pixels", "0"),
    Button("btnGetDominant", kPostPage, "Get dominant color"),
    Colour("colorPicker", kPostPage, "colour of uninfected pixels (Replace uninfected pixels)", "#000000"),

    // ---- Below the pages ----
    Number("edItera", kBelowPages, "Max iterations:", 1, 99999, "1000"),
    Button("btnRun", kBelowPages, "Run"),
    Button("btnUndo", kBelowPages, "Undo"),
};

// The row count also serves as kNoControl: one past the last row, so it can never be mistaken for
// a real row.
inline constexpr std::size_t kControlCount = std::size(kControls);
inline constexpr std::size_t kNoControl = kControlCount;

// The row of the control called `name`, or kNoControl.
constexpr std::size_t ControlIndex(std::string_view name) {
    // A linear scan that returns the first row whose name matches; a second row with the same name
    // could never be found. With a constant name it runs entirely at compile time.
    for (std::size_t i = 0; i < kControlCount; ++i)
        if (kControls[i].name == name) return i;
    return kNoControl;
}

// The row of a control the library reads by name; a name the table lacks does not compile.
consteval std::size_t RowOf(std::string_view name) {
    // Being consteval, a throw here makes the call no constant expression, so a misspelt name such
    // as RowOf("edIter") fails the build rather than returning kNoControl.
    const std::size_t row = ControlIndex(name);
    if (row == kNoControl) throw "no such control";
    return row;
}

// The per-item controls in table order: their place among them indexes a rule item's values.
inline constexpr std::size_t kPerItemCount = [] {
    // Counts the per-item rows, 10 in kControls; this is the number of values each rule item
    // holds.
    std::size_t count = 0;
    for (const Control &control : kControls) count += control.perRuleItem ? 1 : 0;
    return count;
}();

// The place of a per-item control among them, or kPerItemCount.
constexpr std::size_t PerItemIndex(std::size_t row) {
    // A row out of range, or one without the per-item flag, gets kPerItemCount: one past the last
    // valid place.
    if (row >= kControlCount || !kControls[row].perRuleItem) return kPerItemCount;
    std::size_t place = 0;
    // The place is the number of per-item rows above this one. Shape1 gets 0, shpInfectColor 8 and
    // chkUseSingleColor 9.
    for (std::size_t i = 0; i < row; ++i) place += kControls[i].perRuleItem ? 1 : 0;
    return place;
}

}  // namespace morvalen::effect::table

#endif
