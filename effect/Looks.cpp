// The bundled looks, found by name.
#include "LooksData.h"

namespace morvalen::effect {

std::span<const Look> Looks() { return {looks::kLooks, looks::kLookCount}; }

const Look *FindLook(std::string_view name) {
    constexpr std::string_view kSuffix = ".preset";
    if (name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
    for (const Look &look : Looks())
        if (look.name == name) return &look;
    return nullptr;
}

}  // namespace morvalen::effect
