// The bundled looks, found by name.
#include "LooksData.h"

namespace morvalen::effect {

std::span<const Look> Looks() { return {looks::kLooks, looks::kLookCount}; }

const Look *FindLook(std::string_view name) {
    // One ".preset" ending is cut off, so "name" and "name.preset" find the same look.
    constexpr std::string_view kSuffix = ".preset";
    if (name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
    for (const Look &look : Looks())
        if (look.name == name) return &look;
    return nullptr;
}

bool ApplyLook(Settings &settings, std::string_view name, std::string *error) {
    const Look *look = FindLook(name);
    if (look == nullptr) {
        if (error != nullptr) *error = std::string(name) + ": no bundled look of that name";
        return false;
    }
    Preset preset;
    // ApplyPreset runs only once the look's text has parsed. The name with ".preset" added is
    // handed to ParsePreset with the text.
    return ParsePreset(look->text, std::string(look->name) + ".preset", &preset, error) &&
           ApplyPreset(settings, preset, error);
}

}  // namespace morvalen::effect
