// The --set language: splitting a settings text into its items, joining items into one text, and
// applying a whole text.
#include "TextForms.h"
#include "morvalen/EffectControls.h"

#include <algorithm>

namespace morvalen::effect {

namespace {

// The length of the UTF-8 character that starts `text` (1 for a byte that starts none).
std::size_t CharacterAt(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(length, text.size());
}

}  // namespace

bool SplitSettings(std::string_view text, std::vector<std::string> *items, std::string *error) {
    items->clear();
    std::vector<std::string> found;
    std::string item;
    bool inItem = false, quoted = false;
    const auto finish = [&] {
        if (!inItem) return true;
        inItem = false;
        if (item.find('=') == std::string::npos || item.starts_with('=')) {
            if (error != nullptr) *error = text::Format("setting '%1' is not NAME=VALUE", {item});
            return false;
        }
        found.push_back(std::move(item));
        item.clear();
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const std::size_t length = CharacterAt(rest);
        if (quoted) {
            if (rest[0] == '"') {
                quoted = false;
            } else if (rest[0] == '\\' && rest.size() > 1) {
                i += 1;
                const std::size_t kept = CharacterAt(text.substr(i));
                item += text.substr(i, kept);
                i += kept;
                continue;
            } else {
                item += rest.substr(0, length);
            }
        } else if (const std::size_t blank = text::BlankAt(rest)) {
            if (!finish()) return false;
            i += blank;
            continue;
        } else {
            inItem = true;
            if (rest[0] == '"')
                quoted = true;
            else
                item += rest.substr(0, length);
        }
        i += length;
    }
    if (quoted) {
        if (error != nullptr) *error = text::Format("setting '%1' has a quote that is not closed", {item});
        return false;
    }
    if (!finish()) return false;
    *items = std::move(found);
    return true;
}

std::string JoinSettings(std::span<const std::string> items) {
    std::string joined;
    for (const std::string &item : items) {
        const std::size_t equals = item.find('=');
        const std::string_view name =
            equals == std::string::npos ? std::string_view(item) : std::string_view(item).substr(0, equals);
        const std::string_view value =
            equals == std::string::npos ? std::string_view(item) : std::string_view(item).substr(equals + 1);
        bool plain = name.find('"') == std::string_view::npos;
        for (std::size_t i = 0; i < value.size() && plain; i += CharacterAt(value.substr(i)))
            plain = value[i] != '"' && value[i] != '\\' && text::BlankAt(value.substr(i)) == 0;
        if (!joined.empty()) joined += ' ';
        if (plain) {
            joined += item;
            continue;
        }
        joined += equals == std::string::npos ? std::string_view() : std::string_view(item).substr(0, equals + 1);
        joined += '"';
        for (const char c : value) {
            if (c == '\\' || c == '"') joined += '\\';
            joined += c;
        }
        joined += '"';
    }
    return joined;
}

bool ApplySettingsText(Settings &settings, std::string_view text, std::string *error) {
    std::vector<std::string> items;
    if (!SplitSettings(text, &items, error)) return false;
    Settings changed = settings;
    for (const std::string &item : items)
        if (!changed.Set(item, error)) return false;
    settings = std::move(changed);
    return true;
}

}  // namespace morvalen::effect
