// The --set language: splitting a settings text into its items, joining items into one text, and
// applying a whole text.
#include "TextForms.h"
#include "morvalen/EffectControls.h"

#include <algorithm>

namespace morvalen::effect {

namespace {}  // namespace

bool SplitSettings(std::string_view text, std::vector<std::string> *items, std::string *error) {
    // Items are cleared first and filled only at the end from `found`, so on any error the caller
    // gets no items.
    items->clear();
    std::vector<std::string> found;
    std::string item;
    bool inItem = false, quoted = false;
    // Closes the item being built. An item with no '=' or with an empty name is refused, and its
    // text goes into the error.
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
    // The text is walked a whole UTF-8 character at a time, so multi-byte blanks and characters
    // are never split.
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const std::size_t length = text::CharacterLength(rest);
        // Inside quotes, blanks are kept and a backslash takes the next character as it is: `a="x
        // \"y\""` gives the item a=x "y".
        if (quoted) {
            if (rest[0] == '"') {
                quoted = false;
            } else if (rest[0] == '\\' && rest.size() > 1) {
                i += 1;
                const std::size_t kept = text::CharacterLength(text.substr(i));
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
            // A quote may open anywhere in an item and is not kept: `a="b c"d` gives a=b cd.
            if (rest[0] == '"')
                quoted = true;
            else
                item += rest.substr(0, length);
        }
        i += length;
    }
    // A quote still open at the end is an error. This includes a quoted text whose last character
    // is a lone backslash, which is kept as it is.
    if (quoted) {
        if (error != nullptr) *error = text::Format("setting '%1' has a quote that is not closed", {item});
        return false;
    }
    if (!finish()) return false;
    *items = std::move(found);
    return true;
}

namespace {

// Whether a text reads back as it is outside quotes: no blank, quote or backslash in it.
bool Plain(std::string_view text) {
    // Only each character's first byte is compared with the quote and backslash. That is enough,
    // because these ASCII bytes never occur inside a longer UTF-8 sequence. An empty text counts
    // as plain.
    for (std::size_t i = 0; i < text.size(); i += text::CharacterLength(text.substr(i)))
        if (text[i] == '"' || text[i] == '\\' || text::BlankAt(text.substr(i)) != 0) return false;
    return true;
}

void AppendQuoted(std::string &out, std::string_view text) {
    out += '"';
    // Escaping byte by byte is enough, because the bytes of a multi-byte UTF-8 character are never
    // '\\' or '"'.
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

// Writes items in a form SplitSettings reads back: "size=3" stays as it is, "title=a b" becomes
// title="a b", and an item with no '=' or with a name that is not plain is quoted whole.
std::string JoinSettings(std::span<const std::string> items) {
    std::string joined;
    for (const std::string &item : items) {
        if (!joined.empty()) joined += ' ';
        const std::size_t equals = item.find('=');
        const std::string_view name = std::string_view(item).substr(0, equals);
        if (equals == std::string::npos || !Plain(name)) {
            AppendQuoted(joined, item);  // quotes around the whole item
        } else if (Plain(std::string_view(item).substr(equals + 1))) {
            joined += item;
        } else {
            joined += std::string_view(item).substr(0, equals + 1);
            AppendQuoted(joined, std::string_view(item).substr(equals + 1));
        }
    }
    return joined;
}

bool ApplySettingsText(Settings &settings, std::string_view text, std::string *error) {
    std::vector<std::string> items;
    if (!SplitSettings(text, &items, error)) return false;
    // Works on a copy, so when one item fails, none of the earlier items reach `settings`.
    Settings changed = settings;
    for (const std::string &item : items)
        if (!changed.Set(item, error)) return false;
    settings = std::move(changed);
    return true;
}

}  // namespace morvalen::effect
