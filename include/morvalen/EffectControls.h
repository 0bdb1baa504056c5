// The effect's vocabulary as data: the tool window's controls (name, page, caption, kind, range,
// default), the settings they hold, the --set language, presets and the bundled looks. A host
// without Qt or a window (a filter operation, a script binding, a web page) asks for "impasto,
// seed 7" here and gets the very settings the tool window would hold.
//
// What holds for everything in this header:
// - Text is UTF-8. A control's name is the tool window's object name (edItera, listSack,
//   Shape3); a setting is written NAME=VALUE, as morvalen-host --set takes it.
// - Settings act as the window does: turning a radio button on turns the others of its group off,
//   choosing a kernel preset rewrites the nine kernel cells, Div and Bias, and the controls that
//   belong to one rule item (the growth semaphores, its colour and "Use single color") act on the
//   selected rule item (listSack.currentRow).
// - A function that can refuse returns false and writes why into `error` (when it is not null),
//   in the words the reference host prints; what it was to change is left as it was.
// - Rule items are the rows 0..12 of the rule list (morvalen/AutomataVocabulary.h).
#ifndef MORVALEN_EFFECT_CONTROLS_H
#define MORVALEN_EFFECT_CONTROLS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvalen::effect {

// What a control takes, by kind.
enum class ControlKind {
    Number,     // integer spin edit: a whole number within minimum..maximum
    Decimal,    // floating-point spin edit: a number within minimum..maximum, kept to `decimals` places
    Toggle,     // check box: 0 or 1
    Radio,      // radio button: 1 turns it on and the others of its group off
    Choice,     // combo box: an item index into `choices`
    RuleList,   // the rule list: the checked items, "0,2" or "none"
    Text,       // masked edit: a text its `mask` takes
    Range,      // two-thumb range slider: LOW:HIGH within minimum..maximum
    Semaphore,  // growth semaphore of the selected rule item: 0 closed, 1 open
    Colour,     // colour: #RRGGBB
    Slider,     // track bar: a whole number within minimum..maximum
    Button,     // push button: clicked, never set
};

// One control of the tool window.
struct Control {
    std::string_view name;     // the object name: NAME in NAME=VALUE
    std::string_view page;     // the page it sits on; empty for the bar below the pages
    std::string_view caption;  // what the window says it is: its text, its label's, or its hint
    ControlKind kind = ControlKind::Button;
    double minimum = 0;        // the lowest value taken: a number, a range end, an item index, 0 for a flag
    double maximum = 0;        // the highest; a Decimal from -DBL_MAX to DBL_MAX takes any number
    std::string_view initial;  // the window's default, as Settings::Value writes it
    std::string_view group;    // Radio: the group whose buttons exclude each other
    std::span<const std::string_view> choices;  // Choice: its items; RuleList: the rule items
    bool perRuleItem = false;                   // the value belongs to the selected rule item
    int32_t decimals = 0;                       // Decimal: the places a value is rounded to
    std::string_view mask;                      // Text: each '#' is one place for a digit or a sign
};

// Every control in the window's order (page by page, then the bar below the pages), the buttons
// included, as --list-controls lists them.
std::span<const Control> Controls();

// The control called `name`, or null.
const Control *FindControl(std::string_view name);

// The setting that selects the rule item the per-item controls act on (0..12).
inline constexpr std::string_view kSelectedRuleItemSetting = "listSack.currentRow";

// What a control takes, in --list-controls' words: "2 to 1000", "0 or 1", "LOW:HIGH, 0 to 255",
// "0 Blur, 1 Soften, ...", "any number", "a button: not set".
std::string AcceptedValues(const Control &control);

// A kernel preset of comboKernels (every item but the last, "Custom kernel"): choosing it writes
// the nine kernel cells (row by row from the top), Div and Bias.
struct KernelPreset {
    int32_t cells[9] = {};
    double divisor = 0;
    double bias = 0;
};

// The presets in the order of comboKernels' items.
std::span<const KernelPreset> KernelPresets();

// One setting as Settings::List gives it: a control's value in the form NAME=VALUE takes back.
struct SettingItem {
    int32_t ruleItem = -1;  // the rule item it belongs to; -1 for the window's own settings
    std::string name;       // a control name, or kSelectedRuleItemSetting
    std::string value;

    bool operator==(const SettingItem &) const = default;
};

// The settings of the tool window. A default-constructed Settings holds the window's defaults.
class Settings {
public:
    Settings();

    // Applies one item of the --set language: NAME=VALUE for the value of a control, or
    // NAME.PROPERTY=VALUE for the property that holds it (listSack.currentRow=3,
    // trackSeedRange.PosLeft=40, edItera.value=300). False and `error` for an unknown control,
    // a property that is no setting, or a value the control does not take; the settings are then
    // as they were.
    bool Set(std::string_view assignment, std::string *error = nullptr);

    // The value of a control as NAME=VALUE writes it: for a per-item control, the selected rule
    // item's; "0" for a radio button that is off; empty for a button or a name no control has.
    std::string Value(std::string_view name) const;
    // The value of a per-item control for rule item `ruleItem` (0..12); empty otherwise.
    std::string ItemValue(int32_t ruleItem, std::string_view name) const;
    // The rule item the per-item controls act on, 0..12.
    int32_t SelectedRuleItem() const { return selectedRuleItem_; }

    // Every setting: the window's own in window order (radio buttons only where on, no buttons),
    // then each rule item's per-item settings, item by item, then the selected rule item.
    std::vector<SettingItem> List() const;

    bool operator==(const Settings &other) const;

private:
    friend struct SettingsAccess;  // the library's readers and writers of the stored values

    // A control's value: a number (a flag, an index, a colour 0x00BBGGRR, the checked rule items
    // as bits, a range's low end), the high end of a range, or a text.
    struct Slot {
        double number = 0;
        double high = 0;
        std::string text;
        bool operator==(const Slot &) const = default;
    };

    std::vector<Slot> values_;        // by index into Controls()
    std::vector<double> itemValues_;  // per-item controls: [rule item][per-item control]
    int32_t selectedRuleItem_ = 0;
};

// ---- The --set language ----
//
// Several settings in one text: NAME=VALUE items separated by blanks (spaces, tabs, new lines).
// A value with blanks goes in double quotes, around the value or the whole item (NAME="a b" or
// "NAME=a b"); inside quotes a backslash keeps the next character as it is.

// The items in order, quotes removed. False and `error` naming the item for one without '=' or a
// quote left open; `items` is then empty.
bool SplitSettings(std::string_view text, std::vector<std::string> *items, std::string *error = nullptr);

// The items as one text SplitSettings gives back: separated by spaces, values quoted where they
// hold blanks, quotes or backslashes.
std::string JoinSettings(std::span<const std::string> items);

// Every item of a settings text, in order. False and `error` (the first refused item's) when the
// text does not split or an item is refused; the settings are then as they were.
bool ApplySettingsText(Settings &settings, std::string_view text, std::string *error = nullptr);

// ---- Presets ----
//
// A preset file holds settings in the --set language, one NAME=VALUE per line, applied from the
// top down; '#' at the start of a line or after a blank starts a comment (so colorPicker=#ff00ff
// is a value). --save-preset writes what differs from the defaults, each rule item's settings
// after the line that selects it.

struct PresetLine {
    int32_t line = 0;        // 1-based line number in the file
    std::string assignment;  // ready for Settings::Set
};

struct Preset {
    std::string source;  // the file name, for messages
    std::vector<PresetLine> lines;
};

// The largest preset file ReadPresetFile takes.
inline constexpr std::size_t kMaxPresetFileBytes = std::size_t{1} << 20;

// Splits a preset's text. False and `error` ("SOURCE:LINE: why") for a line that is not one
// NAME=VALUE or has a quote left open.
bool ParsePreset(std::string_view text, std::string_view source, Preset *preset, std::string *error = nullptr);

// Splits a settings text that mixes both forms: preset syntax (comments, blank lines) whose lines
// may each hold several items of the --set language, as a plug-in's settings parameter takes them.
// Every item becomes a line of `preset` with the number of the line it stands on. False and
// `error` ("SOURCE:LINE: why") for an item that is not NAME=VALUE or a quote left open on its line.
bool ParseSettingsLines(std::string_view text, std::string_view source, Preset *preset, std::string *error = nullptr);

// Reads and parses a preset file. Only a regular file is read, never more than
// kMaxPresetFileBytes, and a fifo or device is refused without blocking on it. False and `error`
// ("PATH: why") when it cannot be read or parsed.
bool ReadPresetFile(const std::string &path, Preset *preset, std::string *error = nullptr);

// Applies a preset line by line. False and `error` ("SOURCE:LINE: why") at the first line refused;
// the settings are then as they were.
bool ApplyPreset(Settings &settings, const Preset &preset, std::string *error = nullptr);

// The preset text that turns `defaults` into `settings`: the window's own settings that differ,
// then, for each rule item whose settings differ, the line that selects it and those settings,
// then the selected item where needed. `comment` lines go first, each behind "# ".
std::string PresetText(const Settings &settings, const Settings &defaults, std::span<const std::string> comment = {});

// The same from two lists laid out as Settings::List lays them out (a window read the same way).
std::string PresetText(std::span<const SettingItem> settings, std::span<const SettingItem> defaults,
                       std::span<const std::string> comment = {});

// The items of a preset text in order, each as Settings::Set takes it; empty when it does not parse.
std::vector<std::string> PresetAssignments(std::string_view presetText);

// ---- Bundled looks ----

// A bundled look: a preset of presets/, built into the library.
struct Look {
    std::string_view name;     // the file name without ".preset"
    std::string_view text;     // the preset text
    std::string_view summary;  // the first line of its comment: what the look shows
};

// Every bundled look, by name.
std::span<const Look> Looks();

// The look called `name`, with or without ".preset", or null.
const Look *FindLook(std::string_view name);

// Applies the look called `name` (with or without ".preset") to `settings`. False and `error` for
// a name no look has; the settings are then as they were.
bool ApplyLook(Settings &settings, std::string_view name, std::string *error = nullptr);

}  // namespace morvalen::effect

#endif
