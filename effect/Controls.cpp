// The control table seen from outside: the controls, what each takes, and the kernel presets.
#include "ControlTable.h"
#include "TextForms.h"

#include <cmath>

namespace morvalen::effect {

namespace {

// The presets of comboKernels' items 0..3.
constexpr KernelPreset kKernelPresets[] = {
    {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},       // Blur
    {{1, 1, 1, 1, 9, 1, 1, 1, 1}, 17, 0},      // Soften
    {{-1, -1, -1, 0, 0, 0, 1, 1, 1}, 1, 128},  // Emboss horizontal
    {{-1, 0, 1, -1, 0, 1, -1, 0, 1}, 1, 128},  // Emboss vertical
};
// Four presets for five choices: the last choice, Custom kernel, keeps the cells and has no
// preset. Adding a choice without a preset, or a preset without a choice, stops the build.
static_assert(std::size(kKernelPresets) + 1 == table::kKernelChoices.size(), "every item but Custom kernel");

std::string Bounds(double low, double high) {
    // Any bound past ±1e300 counts as open. This catches the ±max double that the table gives
    // Decimal rows.
    constexpr double kUnbounded = 1e300;
    if (low <= -kUnbounded && high >= kUnbounded) return "any number";
    // A minimum at the lowest int means no lower bound. For edReduceDensity only "at most" with
    // its maximum, 100, is reported.
    if (low <= table::kLowestInt) return "at most " + text::MessageNumber(high);
    return text::MessageNumber(low) + " to " + text::MessageNumber(high);
}

}  // namespace

std::span<const Control> Controls() { return table::kControls; }

// The run-time counterpart of RowOf: an unknown name gives nullptr rather than a failed build.
const Control *FindControl(std::string_view name) {
    const std::size_t row = table::ControlIndex(name);
    return row == table::kNoControl ? nullptr : &table::kControls[row];
}

std::span<const KernelPreset> KernelPresets() { return kKernelPresets; }

std::string AcceptedValues(const Control &control) {
    switch (control.kind) {
        case ControlKind::Number:
        case ControlKind::Decimal:
        case ControlKind::Slider: return Bounds(control.minimum, control.maximum);
        case ControlKind::Toggle: return "0 or 1";
        case ControlKind::Radio: return "1 (the others of its group: 0)";
        case ControlKind::Choice: {
            std::string items;
            // Each item reads as its index and text, separated by ", ". For example, comboKernels
            // starts "0 Blur, 1 Soften".
            for (std::size_t i = 0; i < control.choices.size(); ++i)
                items += (i == 0 ? "" : ", ") + std::to_string(i) + " " + std::string(control.choices[i]);
            return items;
        }
        case ControlKind::RuleList:
            return "items 0 to " + std::to_string(control.choices.size() - 1) + ", e.g. 0,2, or none";
        case ControlKind::Text: return control.mask.empty() ? "text" : "text, mask " + std::string(control.mask);
        case ControlKind::Range:
            return "LOW:HIGH, " + text::MessageNumber(control.minimum) + " to " + text::MessageNumber(control.maximum);
        case ControlKind::Semaphore: return "0 closed, 1 open";
        case ControlKind::Colour: return "#RRGGBB";
        case ControlKind::Button: return "a button: not set";
    }
    // Reached only for a kind the switch does not name, which gives an empty text.
    return {};
}

}  // namespace morvalen::effect
