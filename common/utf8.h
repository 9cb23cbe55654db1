// UTF-8 as editors and terminals count it: a character takes one column,
// whatever its bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace common {

// A byte that continues a UTF-8 character: it takes no column of its own.
constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The characters a terminal shows for UTF-8 text: its bytes but for the ones
// that continue a character.
inline std::size_t utf8Width(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !isUtf8Continuation(static_cast<unsigned char>(c)); }));
}

// The length of the well-formed UTF-8 character that starts at bytes[at], or
// 0 when none does (a stray or overlong form, a surrogate, past U+10FFFF).
inline std::size_t utf8Length(std::span<const unsigned char> bytes, std::size_t at) {
    const unsigned char lead = bytes[at];
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    std::uint32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!isUtf8Continuation(bytes[at + i])) return 0;
        point = (point << 6) | (bytes[at + i] & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace common
