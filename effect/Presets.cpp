// Presets: parsing a preset's text, applying it, and writing the text that gives back settings.
#include "TextForms.h"
#include "morvalen/EffectControls.h"

#include <map>
#include <utility>

namespace morvalen::effect {

namespace {

// The line without its comment: '#' at the start or after a blank, outside quotes.
std::string_view WithoutComment(std::string_view line) {
    // Tracks whether the scan is inside a double-quoted value, so that a '#' between quotes is
    // kept, as in a="x # y".
    bool quoted = false;
    // Steps by CharacterLength rather than by byte, so that i lands only where CharacterLength
    // says a character starts.
    for (std::size_t i = 0; i < line.size(); i += text::CharacterLength(line.substr(i))) {
        const char c = line[i];
        if (quoted) {
            // A backslash inside quotes skips the character after it, so an escaped quote does not
            // end the quoted part.
            if (c == '\\' && i + 1 < line.size())
                i += text::CharacterLength(line.substr(i));  // the next character is kept as it is
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '#' && (i == 0 || text::BlankBefore(line.substr(0, i)) != 0)) {
            // Cuts at a '#' that opens the line or follows a blank: "a=1 # note" gives "a=1 ",
            // while "a=x#y" is kept whole.
            return line.substr(0, i);
        }
    }
    return line;
}

// A value as SplitSettings reads it back: quoted where it is empty or holds blanks, quotes,
// backslashes or a '#' that would start a comment.
std::string Quoted(std::string_view value) {
    // An empty value is never plain, so it is written as "" and still reads back as an empty
    // value.
    bool plain = !value.empty();
    for (std::size_t i = 0; i < value.size() && plain; i += text::CharacterLength(value.substr(i)))
        plain =
            text::BlankAt(value.substr(i)) == 0 && value[i] != '"' && value[i] != '\\' && (value[i] != '#' || i == 0);
    if (plain) return std::string(value);
    // Only quotes and backslashes are escaped. For example, say "hi" becomes "say \"hi\"".
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string Line(const SettingItem &setting) { return setting.name + '=' + Quoted(setting.value); }

// Choosing a kernel loads its cells, divisor and bias into the controls after it. Once a preset
// chooses a kernel, those controls are written even where they equal the defaults: otherwise the
// text would read back with the chosen kernel's cells in their place.
bool LoadedByKernelChoice(std::string_view name) {
    // Covers the nine kernel cells, the divisor and the bias, which Writer::Choose overwrites
    // whenever a preset kernel is chosen.
    return name.starts_with("cxMaskEdit") || name == "custom33Div" || name == "custom33Bias";
}

std::string SelectionLine(std::string_view item) {
    return std::string(kSelectedRuleItemSetting) + "=" + std::string(item);
}

}  // namespace

namespace {

// The preset's lines, each without its comment; `severalPerLine` lets a line hold several items.
bool ParseLines(std::string_view text, std::string_view source, bool severalPerLine, Preset *preset,
                std::string *error) {
    // Parses into a local Preset and assigns *preset only at the end, so a failed parse leaves the
    // caller's preset untouched.
    Preset parsed;
    parsed.source = source;
    int32_t number = 0;
    // The test uses <=, so empty text still gives one empty line, and text ending in '\n' gives a
    // final empty line that yields no items.
    for (std::size_t start = 0; start <= text.size();) {
        // When there is no further '\n', find returns npos and min clamps it to the end. Then
        // start becomes size + 1 and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        std::vector<std::string> items;
        std::string why;
        if (!SplitSettings(WithoutComment(text.substr(start, end - start)), &items, &why)) {
            if (error != nullptr) *error = text::Format("%1:%2: %3", {source, std::to_string(number), why});
            return false;
        }
        if (items.size() > 1 && !severalPerLine) {
            if (error != nullptr)
                *error = text::Format("%1:%2: one NAME=VALUE per line, not %3",
                                      {source, std::to_string(number), std::to_string(items.size())});
            return false;
        }
        // Each item keeps the 1-based number of its line, which ApplyPreset uses in its error
        // messages.
        for (std::string &item : items) parsed.lines.push_back({number, std::move(item)});
        start = end + 1;
    }
    *preset = std::move(parsed);
    return true;
}

}  // namespace

bool ParsePreset(std::string_view text, std::string_view source, Preset *preset, std::string *error) {
    return ParseLines(text, source, false, preset, error);
}

bool ParseSettingsLines(std::string_view text, std::string_view source, Preset *preset, std::string *error) {
    return ParseLines(text, source, true, preset, error);
}

bool ApplyPreset(Settings &settings, const Preset &preset, std::string *error) {
    // Works on a copy and commits it only after every line is taken, so one refused line leaves
    // the settings as they were.
    Settings changed = settings;
    for (const PresetLine &line : preset.lines) {
        std::string why;
        if (!changed.Set(line.assignment, &why)) {
            if (error != nullptr) *error = text::Format("%1:%2: %3", {preset.source, std::to_string(line.line), why});
            return false;
        }
    }
    settings = std::move(changed);
    return true;
}

std::string PresetText(const Settings &settings, const Settings &defaults, std::span<const std::string> comment) {
    return PresetText(settings.List(), defaults.List(), comment);
}

std::string PresetText(std::span<const SettingItem> current, std::span<const SettingItem> defaults,
                       std::span<const std::string> comment) {
    // Keyed by rule item and name, so the same control in different rule items is compared
    // separately. The selection is kept aside.
    std::map<std::pair<int32_t, std::string>, std::string> initial;
    std::string initialSelection;
    for (const SettingItem &setting : defaults) {
        if (setting.name == kSelectedRuleItemSetting)
            initialSelection = setting.value;
        else
            initial[{setting.ruleItem, setting.name}] = setting.value;
    }
    const auto differs = [&](const SettingItem &s) {
        const auto found = initial.find({s.ruleItem, s.name});
        // A setting that is absent from the defaults always counts as changed.
        return found == initial.end() || found->second != s.value;
    };

    std::vector<std::string> lines;
    for (const std::string &line : comment) lines.push_back(line.empty() ? "#" : "# " + line);
    std::string selection;
    for (const SettingItem &s : current)
        if (s.ruleItem < 0 && s.name == kSelectedRuleItemSetting) selection = s.value;
    bool kernelChosen = false;
    for (const SettingItem &s : current) {
        if (s.ruleItem >= 0 || s.name == kSelectedRuleItemSetting) continue;
        // Only controls listed after comboKernels in `current` are forced out by the kernel
        // choice.
        if (s.name == "comboKernels" && differs(s)) kernelChosen = true;
        if (differs(s) || (kernelChosen && LoadedByKernelChoice(s.name))) lines.push_back(Line(s));
    }
    std::string lastSelected = initialSelection;
    // Walks rule items 0, 1, 2, and so on, until one has no settings at all. Items without changes
    // are skipped, but the walk goes on.
    for (int32_t item = 0;; ++item) {
        std::vector<std::string> own;
        bool any = false;
        for (const SettingItem &s : current) {
            if (s.ruleItem != item) continue;
            any = true;
            if (differs(s)) own.push_back(Line(s));
        }
        if (!any) break;
        if (own.empty()) continue;
        lastSelected = std::to_string(item);
        // Per-item settings are written to the selected rule item, so each changed item's lines
        // are preceded by a line that selects it.
        lines.push_back(SelectionLine(lastSelected));
        lines.insert(lines.end(), own.begin(), own.end());
    }
    // Restores the chosen selection last if the per-item lines left a different item selected. For
    // example, if item 2 was changed and "0" is chosen, the text ends with a line selecting 0.
    if (!selection.empty() && selection != lastSelected) lines.push_back(SelectionLine(selection));
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    return text + '\n';
}

std::vector<std::string> PresetAssignments(std::string_view presetText) {
    Preset preset;
    std::vector<std::string> assignments;
    // Text that fails to parse gives an empty list, and its error is dropped.
    if (!ParsePreset(presetText, {}, &preset, nullptr)) return assignments;
    for (PresetLine &line : preset.lines) assignments.push_back(std::move(line.assignment));
    return assignments;
}

}  // namespace morvalen::effect
