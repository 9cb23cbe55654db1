/*
 * Reads one Language Server Protocol message from a byte stream and frames outgoing ones.
 * readMessage reads header lines through readHeaderLine until an empty line, takes the
 * Content-Length value through lowered and lengthIn, then reads exactly that many body bytes. A
 * bad header is recorded while the block is still read to its empty line, and an oversized body is
 * read past, so the stream stays lined up with the next message. Only an input that ends inside a
 * message leaves the kind End, with a problem.
 */
#include "editor/lsp_transport.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace editor {

namespace {

// Compared with the lowered header name, so "Content-Length" matches whatever its case.
constexpr std::string_view kLengthHeader = "content-length";

enum class LineEnd { Line, TooLong, EndOfInput };

// One header line without its "\r\n" (or "\n"). A line that runs past the
// longest allowed is read through its end and reported as too long.
LineEnd readHeaderLine(console::ByteInput& input, std::string& line) {
    line.clear();
    bool tooLong = false;
    for (;;) {
        const int byte = input.readByte();
        if (byte == console::kEndOfInput) return LineEnd::EndOfInput;
        if (byte == '\n') break;
        // Bytes past the limit are dropped but still consumed, so the line's end is found and the
        // next line starts at its beginning.
        if (line.size() < kLongestHeaderLine) {
            line.push_back(static_cast<char>(byte));
        } else {
            tooLong = true;
        }
    }
    // Accepts both "\r\n" and a bare "\n" as line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong ? LineEnd::TooLong : LineEnd::Line;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// The length a "Content-Length" value gives: decimal digits, with blanks
// around them; nothing for anything else or a length past any the server
// could hold.
std::optional<std::size_t> lengthIn(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // At most 18 digits, so the value stays below 10^18; for example " 42\t" gives 42, while "4x"
    // or an empty value gives nothing.
    if (value.empty() || value.size() > 18) return std::nullopt;
    std::size_t length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    return length;
}

}  // namespace

IncomingMessage readMessage(console::ByteInput& input) {
    IncomingMessage message;
    std::optional<std::size_t> length;
    bool anyHeader = false;
    std::string problem;
    std::string line;
    for (;;) {
        const LineEnd end = readHeaderLine(input, line);
        // The kind stays End; a problem is set only when a header block had begun, so an input
        // that ends cleanly between messages carries none.
        if (end == LineEnd::EndOfInput) {
            if (anyHeader || !line.empty()) message.problem = "l'ingresso finisce dentro le intestazioni di un messaggio";
            return message;
        }
        // A too-long line counts as a header, so the empty line after it ends the block instead of
        // being skipped as a separator.
        if (end == LineEnd::TooLong) {
            problem = "una riga di intestazione passa " + std::to_string(kLongestHeaderLine) + " byte";
            anyHeader = true;
            continue;
        }
        if (line.empty()) {
            // Empty lines before any header are skipped rather than taken as an empty header
            // block.
            if (!anyHeader) continue;  // blank lines between messages
            break;
        }
        anyHeader = true;
        const std::size_t colon = line.find(':');
        // A line without a colon is recorded, but reading goes on to the empty line so that the
        // whole block is consumed.
        if (colon == std::string::npos) {
            problem = "un'intestazione senza \":\"";
            continue;
        }
        // Headers other than Content-Length are ignored; a later Content-Length replaces an
        // earlier one.
        if (lowered(std::string_view(line).substr(0, colon)) == kLengthHeader) {
            length = lengthIn(std::string_view(line).substr(colon + 1));
            if (!length) problem = "Content-Length non è un numero";
        }
    }
    // Header problems are reported only when no usable length was found; with a valid length,
    // earlier bad lines are ignored.
    if (!length) {
        message.kind = IncomingMessage::Kind::Malformed;
        message.problem = problem.empty() ? "un messaggio senza Content-Length" : problem;
        return message;
    }
    if (*length > kLargestMessage) {
        // Read past it, so that the next message is found where it begins.
        for (std::size_t skipped = 0; skipped < *length; ++skipped) {
            if (input.readByte() == console::kEndOfInput) break;
        }
        message.kind = IncomingMessage::Kind::Malformed;
        message.problem = "un messaggio di " + std::to_string(*length) + " byte, oltre i " +
                          std::to_string(kLargestMessage) + " accettati";
        return message;
    }
    message.body.reserve(*length);
    while (message.body.size() < *length) {
        const int byte = input.readByte();
        // The kind stays End with the body cleared, since nothing can follow a cut-off body.
        if (byte == console::kEndOfInput) {
            message.body.clear();
            message.problem = "l'ingresso finisce dentro un messaggio (Content-Length " + std::to_string(*length) + ")";
            return message;
        }
        message.body.push_back(static_cast<char>(byte));
    }
    message.kind = IncomingMessage::Kind::Message;
    return message;
}

// The length counts bytes, not characters: "{}" becomes "Content-Length: 2\r\n\r\n{}".
std::string framed(std::string_view body) {
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message.append(body);
    return message;
}

}  // namespace editor
