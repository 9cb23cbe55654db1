// A JSON string literal of some text, for the programs' JSON output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace common {

enum class JsonPlace { Anywhere, InsideScript };

// Quotes and backslashes escaped, control bytes as \u00XX; bytes from 0x80
// pass as they are. Inside an HTML script element "<", ">" and "&" are
// escaped too, so that nothing in the text can close the element.
inline std::string jsonString(std::string_view text, JsonPlace place = JsonPlace::Anywhere) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool markup = place == JsonPlace::InsideScript && (c == '<' || c == '>' || c == '&');
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F || markup) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace common
