/*
 * Converts between byte offsets in UTF-8 text and protocol line and character positions, and
 * between file paths and file URIs. offsetAt and positionAt both step one character at a time
 * through characterAt, so the two agree on where each character begins. Characters are counted as
 * UTF-8 bytes or UTF-16 units, depending on the encoding.
 */
#include "editor/positions.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "common/utf8.h"

namespace editor {

namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::size_t kSurrogatePairBytes = 4;  // a character past U+FFFF: two UTF-16 units

bool keptInUri(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// How many bytes the character at `at` takes, and how many units the
// encoding counts for it.
std::pair<std::size_t, std::uint64_t> characterAt(const std::string& text, std::size_t at, PositionEncoding encoding) {
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Each character is taken as at least one byte, so every walk over the text moves forward.
    const std::size_t length = std::max<std::size_t>(common::utf8Length(bytes, at), 1);
    // For example "é" is 2 bytes and one UTF-16 unit, and a 4-byte character is 2 units; in UTF-8
    // the units equal the bytes.
    const std::uint64_t units = encoding == PositionEncoding::Utf8 ? length : length == kSurrogatePairBytes ? 2 : 1;
    return {length, units};
}

}  // namespace

std::int64_t offsetAt(const std::string& text, TextPosition position, PositionEncoding encoding) {
    std::size_t at = 0;
    for (std::uint64_t l = 0; l < position.line; ++l) {
        const std::size_t end = text.find('\n', at);
        // A line past the last one gives the end of the text.
        if (end == std::string::npos) return static_cast<std::int64_t>(text.size());
        at = end + 1;
    }
    // A character past the line's end stops at its newline; a position inside a character lands
    // after it, e.g. character 1 before a 4-byte character gives offset 4.
    for (std::uint64_t counted = 0; at < text.size() && text[at] != '\n' && counted < position.character;) {
        const auto [length, units] = characterAt(text, at, encoding);
        counted += units;
        at += length;
    }
    return static_cast<std::int64_t>(std::min(at, text.size()));
}

TextPosition positionAt(const std::string& text, std::int64_t offset, PositionEncoding encoding) {
    // Offsets outside the text are clamped into it.
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size())));
    TextPosition position;
    std::size_t lineStart = 0;
    // Only newlines before the offset count, so the offset of a '\n' is the end of its own line.
    for (std::size_t at = text.find('\n'); at != std::string::npos && at < end; at = text.find('\n', at + 1)) {
        ++position.line;
        lineStart = at + 1;
    }
    for (std::size_t at = lineStart; at < end;) {
        const auto [length, units] = characterAt(text, at, encoding);
        position.character += units;
        at += length;
    }
    return position;
}

std::string fileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri(kFileScheme);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptInUri(byte)) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    return uri;
}

std::optional<std::string> pathOfUri(std::string_view uri) {
    if (!uri.starts_with(kFileScheme)) return std::nullopt;
    uri.remove_prefix(kFileScheme.size());
    if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view("localhost").size());
    if (!uri.starts_with("/")) return std::nullopt;  // another host
    std::string path;
    for (std::size_t at = 0; at < uri.size(); ++at) {
        if (uri[at] != '%') {
            path.push_back(uri[at]);
            continue;
        }
        // A '%' needs two hex digits after it, or the URI is refused.
        if (at + 2 >= uri.size() || hexValue(uri[at + 1]) < 0 || hexValue(uri[at + 2]) < 0) return std::nullopt;
        path.push_back(static_cast<char>(hexValue(uri[at + 1]) * 16 + hexValue(uri[at + 2])));
        at += 2;
    }
    // A decoded NUL byte cannot belong to a path, so such a URI is refused.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace editor
