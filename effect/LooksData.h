// The bundled looks as data: kLooks is generated from presets/*.preset at build time
// (cmake/EmbedLooks.cmake), one Entry per file, sorted by name.
#ifndef MORVALEN_EFFECT_LOOKS_DATA_H
#define MORVALEN_EFFECT_LOOKS_DATA_H

#include "morvalen/EffectControls.h"

#include <cstddef>
#include <string_view>

namespace morvalen::effect::looks {

// The first line of the comment at the top of a preset: what the look shows. Comment lines
// without text are passed over; the first line that is no comment ends the search.
constexpr std::string_view SummaryOf(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\f\v";
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line.remove_prefix(std::min(line.find_first_not_of(kBlanks), line.size()));
        if (line.empty()) continue;
        if (line[0] != '#') break;
        line.remove_prefix(1);
        line.remove_prefix(std::min(line.find_first_not_of(kBlanks), line.size()));
        line = line.substr(0, line.find_last_not_of(kBlanks) + 1);
        if (!line.empty()) return line;
    }
    return {};
}

constexpr Look Entry(std::string_view name, std::string_view text) { return {name, text, SummaryOf(text)}; }

extern const Look kLooks[];
extern const std::size_t kLookCount;

}  // namespace morvalen::effect::looks

#endif
