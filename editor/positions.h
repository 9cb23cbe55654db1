// Where a client's positions fall in a story file's text, and the URIs that
// name the files. A position is a line and a character in the line, the
// character counted in UTF-16 code units (the protocol's default) or in
// bytes of UTF-8 when the client offers it; a byte that is no UTF-8 counts
// as one, as the replacement character an editor shows for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

enum class PositionEncoding { Utf16, Utf8 };

struct TextPosition {
    std::uint64_t line = 0;
    std::uint64_t character = 0;
};

// The byte a position stands on: past the end of its line, the line's end;
// past the last line, the end of the text.
std::int64_t offsetAt(const std::string& text, TextPosition position, PositionEncoding encoding);

// The position of a byte (clamped to the text).
TextPosition positionAt(const std::string& text, std::int64_t offset, PositionEncoding encoding);

// A URI "file://..." for an absolute path, and back (nothing for a URI that
// is no file, names another host, or holds a zero byte).
std::string fileUri(const std::string& path);
std::optional<std::string> pathOfUri(std::string_view uri);

}  // namespace editor
