/*
 * Turns story text written in a DOS or Windows code page into UTF-8 for display. Bytes below 0x80
 * pass through as they are; each byte from 0x80 up is looked up in the chosen code page's table
 * (Latin-1 uses the byte itself as its code point) and encoded as UTF-8. CodepageConsole wraps
 * another console and converts every write before passing it on, reusing one buffer between
 * writes.
 */
#include "narrator/codepage.h"

#include <algorithm>
#include <cstdint>

#include "narrator/codepage_tables.h"

namespace narrator {

namespace {

constexpr unsigned char kFirstUpperByte = 0x80;

// Uses one, two or three bytes depending on the size of the code point; e.g. 0xE9 (233) gives
// 0xC0|(233>>6)=0xC3, then 0x80|(233&0x3F)=0xA9.
void appendCodePoint(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

std::uint32_t codePointOf(unsigned char byte, Codepage codepage) {
    // Only reached for bytes of 0x80 and above, so the table index runs from 0 (byte 0x80) to 127
    // (byte 0xFF).
    const std::size_t upper = static_cast<std::size_t>(byte - kFirstUpperByte);
    switch (codepage) {
        case Codepage::Cp437: return codepages::kCp437[upper];
        case Codepage::Cp850: return codepages::kCp850[upper];
        case Codepage::Cp1252: return codepages::kCp1252[upper];
        case Codepage::Latin1:
        case Codepage::None: break;
    }
    return byte;  // Latin-1's code points are its bytes
}

}  // namespace

std::optional<Codepage> codepageNamed(std::string_view name) {
    if (name == "cp437") return Codepage::Cp437;
    if (name == "cp850") return Codepage::Cp850;
    if (name == "cp1252") return Codepage::Cp1252;
    if (name == "latin1") return Codepage::Latin1;
    return std::nullopt;
}

void appendAsUtf8(std::string& out, std::string_view bytes, Codepage codepage) {
    // With no code page even the upper bytes are copied unconverted, exactly as the story holds
    // them.
    if (codepage == Codepage::None) {
        out.append(bytes);
        return;
    }
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstUpperByte) {
            out.push_back(c);
        } else {
            appendCodePoint(out, codePointOf(byte, codepage));
        }
    }
}

std::string toUtf8(std::string_view bytes, Codepage codepage) {
    std::string out;
    appendAsUtf8(out, bytes, codepage);
    return out;
}

void CodepageConsole::write(std::string_view bytes) {
    // Plain ASCII, most of a story, goes through as it is.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < kFirstUpperByte; })) {
        inner_.write(bytes);
        return;
    }
    // appendAsUtf8 appends, so the reused buffer is emptied first; clear keeps its capacity for
    // the next write.
    converted_.clear();
    appendAsUtf8(converted_, bytes, codepage_);
    inner_.write(converted_);
}

}  // namespace narrator
