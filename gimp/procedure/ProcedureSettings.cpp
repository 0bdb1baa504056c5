// Reading the settings parameter: the effect library's preset syntax with several items a line,
// and the look chosen by name before the rest.
#include "ProcedureSettings.h"

#include <optional>
#include <utility>

namespace effect = morvalen::effect;

namespace gimphost {

namespace {

constexpr std::string_view kSource = "settings line";

// The library names another program where the names are listed; a GIMP user has the procedure's help.
std::string InGimpWords(std::string why) {
    constexpr std::string_view kElsewhere = "(--list-controls shows them)";
    constexpr std::string_view kHere = "(the procedure's help in Help > Procedure Browser lists them)";
    if (const std::size_t at = why.find(kElsewhere); at != std::string::npos) why.replace(at, kElsewhere.size(), kHere);
    constexpr std::string_view kWhatItTakes = "(--list-controls shows what it takes)";
    constexpr std::string_view kHelpTakes = "(the procedure's help lists what it takes)";
    if (const std::size_t at = why.find(kWhatItTakes); at != std::string::npos)
        why.replace(at, kWhatItTakes.size(), kHelpTakes);
    return why;
}

std::string AtLine(int32_t line, std::string_view why) {
    return std::string(kSource) + " " + std::to_string(line) + ": " + std::string(why);
}

std::string LookNames() {
    std::string names;
    for (const effect::Look &look : effect::Looks()) names += (names.empty() ? "" : ", ") + std::string(look.name);
    return names;
}

// The item's name: what stands before '=' (and before '.', for NAME.PROPERTY).
std::string_view ItemName(std::string_view item) {
    item = item.substr(0, item.find('='));
    return item.substr(0, item.find('.'));
}

// The lines of the text, the look taken out of them. False and `error` for a line that does not
// split, or a second look.
struct SplitText {
    effect::Preset items;
    std::optional<effect::PresetLine> look;
};

bool Split(std::string_view text, SplitText *split, std::string *error) {
    effect::Preset lines;
    std::string why;
    // The library writes "SOURCE:LINE: why"; the source is left empty to put the line our way.
    if (!effect::ParseSettingsLines(text, "", &lines, &why)) {
        const std::size_t colon = why.find(':', 1);
        *error = std::string(kSource) + " " + why.substr(1, colon - 1) + why.substr(colon);
        return false;
    }
    SplitText result;
    for (effect::PresetLine &line : lines.lines) {
        if (ItemName(line.assignment) != kLookItem) {
            result.items.lines.push_back(std::move(line));
            continue;
        }
        if (result.look) {
            *error =
                AtLine(line.line, "a second look (the first is on line " + std::to_string(result.look->line) + ")");
            return false;
        }
        result.look = std::move(line);
    }
    *split = std::move(result);
    return true;
}

// Applies `look=NAME`; false and `error` for a name no look has, or a property of it.
bool ApplyLookItem(effect::Settings &settings, const effect::PresetLine &line, std::string *error) {
    const std::string_view item = line.assignment;
    const std::size_t equals = item.find('=');
    if (item.substr(0, equals) != kLookItem) {
        *error = AtLine(line.line, std::string(item.substr(0, equals)) + " is no setting; write look=NAME");
        return false;
    }
    const std::string_view name = item.substr(equals + 1);
    if (!effect::ApplyLook(settings, name)) {
        *error = AtLine(line.line, "no look named '" + std::string(name) + "'; the looks are " + LookNames());
        return false;
    }
    return true;
}

}  // namespace

bool ReadProcedureSettings(std::string_view text, effect::Settings *settings, std::string *error) {
    if (text.size() > kMaxSettingsBytes) {
        *error = "the settings text is " + std::to_string(text.size()) + " bytes long; at most " +
                 std::to_string(kMaxSettingsBytes) + " are taken";
        return false;
    }
    SplitText split;
    if (!Split(text, &split, error)) return false;
    effect::Settings read;
    if (split.look && !ApplyLookItem(read, *split.look, error)) return false;
    for (const effect::PresetLine &line : split.items.lines) {
        std::string why;
        if (!read.Set(line.assignment, &why)) {
            *error = AtLine(line.line, InGimpWords(why));
            return false;
        }
    }
    *settings = std::move(read);
    return true;
}

effect::Settings ReadProcedureSettingsLeniently(std::string_view text, std::vector<std::string> *skipped) {
    effect::Settings read;
    skipped->clear();
    if (text.size() > kMaxSettingsBytes) {
        skipped->push_back("the settings text is over " + std::to_string(kMaxSettingsBytes) + " bytes long");
        return read;
    }
    // Line by line, so that a line that does not split costs that line alone.
    int32_t number = 0;
    std::optional<effect::PresetLine> look;
    std::vector<effect::PresetLine> items;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        SplitText line;
        std::string why;
        if (!Split(text.substr(start, end - start), &line, &why)) {
            skipped->push_back(AtLine(number, why.substr(why.find(':') + 2)));
        } else {
            if (line.look && look)
                skipped->push_back(
                    AtLine(number, "a second look (the first is on line " + std::to_string(look->line) + ")"));
            else if (line.look)
                look = effect::PresetLine{number, std::move(line.look->assignment)};
            for (effect::PresetLine &item : line.items.lines) items.push_back({number, std::move(item.assignment)});
        }
        start = end + 1;
    }
    std::string why;
    if (look && !ApplyLookItem(read, *look, &why)) skipped->push_back(why);
    for (const effect::PresetLine &item : items)
        if (!read.Set(item.assignment, &why)) skipped->push_back(AtLine(item.line, InGimpWords(why)));
    return read;
}

std::string ProcedureSettingsText(const effect::Settings &settings) {
    return effect::PresetText(settings, effect::Settings());
}

}  // namespace gimphost
