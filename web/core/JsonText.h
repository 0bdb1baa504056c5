// A JSON text written front to back, for the answers the page's script parses. The caller opens
// and closes objects and arrays in order; commas go in by themselves. Strings are UTF-8 and are
// escaped as JSON requires; numbers are written so that they read back the same.
#ifndef MORVALEN_WEB_JSON_TEXT_H
#define MORVALEN_WEB_JSON_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace morvalen::web {

class JsonText {
public:
    JsonText &BeginObject() { return Open('{'); }
    JsonText &EndObject() { return Close('}'); }
    JsonText &BeginArray() { return Open('['); }
    JsonText &EndArray() { return Close(']'); }

    // The key of the next value in an object.
    JsonText &Key(std::string_view key) {
        String(key);
        text_ += ':';
        afterKey_ = true;
        return *this;
    }

    JsonText &String(std::string_view value) {
        Separate();
        text_ += '"';
        for (const char c : value) {
            switch (c) {
                case '"': text_ += "\\\""; break;
                case '\\': text_ += "\\\\"; break;
                case '\n': text_ += "\\n"; break;
                case '\r': text_ += "\\r"; break;
                case '\t': text_ += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                        text_ += escaped;
                    } else {
                        text_ += c;
                    }
            }
        }
        text_ += '"';
        return *this;
    }

    JsonText &Number(double value) {
        Separate();
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.17g", value);
        text_ += digits;
        return *this;
    }

    JsonText &Bool(bool value) {
        Separate();
        text_ += value ? "true" : "false";
        return *this;
    }

    const std::string &Text() const { return text_; }

private:
    JsonText &Open(char bracket) {
        Separate();
        text_ += bracket;
        first_ = true;
        return *this;
    }
    JsonText &Close(char bracket) {
        text_ += bracket;
        first_ = false;
        return *this;
    }
    // A comma before every value of an object or array but its first; none after a key.
    void Separate() {
        if (!afterKey_ && !first_) text_ += ',';
        afterKey_ = false;
        first_ = false;
    }

    std::string text_;
    bool first_ = true;
    bool afterKey_ = false;
};

}  // namespace morvalen::web

#endif
