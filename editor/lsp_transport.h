// Language Server Protocol messages on a byte stream: header lines
// ("Content-Length: N"), an empty line, then N bytes of JSON. What comes in
// may be anything: a header block that names no length, a line that never
// ends, a length past what the server takes; each is reported and skipped,
// and reading goes on with the next message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/input.h"

namespace editor {

// The largest message body taken; a larger one is read past and refused.
inline constexpr std::size_t kLargestMessage = std::size_t{64} << 20;
// A header line longer than this is no header.
inline constexpr std::size_t kLongestHeaderLine = 8192;

struct IncomingMessage {
    enum class Kind { Message, Malformed, End };
    Kind kind = Kind::End;
    std::string body;     // a Message's JSON text
    std::string problem;  // why a message was Malformed, or why the input ended inside one
};

// The next message from the input: its body, a malformed one (skipped), or
// the end of the input.
IncomingMessage readMessage(console::ByteInput& input);

// A body with its header, ready to be written.
std::string framed(std::string_view body);

}  // namespace editor
