/*
 * Implements the readiness test and the shared readers over ByteInput's one-byte push-back. The
 * number and word readers skip white space and push back the byte that ends them for the next
 * read, while readLine and skipRestOfLine consume the line end instead.
 */
#include "console/input.h"

#include <limits>

namespace console {

bool ByteInput::isReadyFor(InputNeed need) const {
    const std::optional<HeldBytes> held = heldBytes();
    // Sources that wait for their own bytes are ready at once, and so are closed fed sources,
    // whose reads end in kEndOfInput.
    if (!held || !held->moreMayCome) return true;
    const bool pushed = pushedBack_ != kNothingPushed;
    if (need == InputNeed::OneByte) return pushed || !held->bytes.empty();
    // An answer: after white space, something, and then a line end.
    bool answerStarted = pushed && !isWhiteSpace(pushedBack_);
    // For held "  7\n" the spaces start nothing, the 7 starts the answer, and the line end makes
    // it ready. A blank line alone never does, since readWholeNumber skips line ends.
    for (const char c : held->bytes) {
        const int byte = static_cast<unsigned char>(c);
        if (answerStarted && byte == '\n') return true;
        if (!isWhiteSpace(byte)) answerStarted = true;
    }
    return false;
}

bool isWhiteSpace(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

static bool isDigit(int byte) { return byte >= '0' && byte <= '9'; }

static int skipWhiteSpace(ByteInput& input) {
    int byte = input.readByte();
    while (isWhiteSpace(byte)) byte = input.readByte();
    return byte;
}

NumberAnswer readWholeNumber(ByteInput& input) {
    int byte = skipWhiteSpace(input);
    if (byte == kEndOfInput) return {NumberStatus::EndOfInput, 0};
    bool negative = false;
    if (byte == '+' || byte == '-') {
        negative = byte == '-';
        byte = input.readByte();
    }
    if (!isDigit(byte)) {
        input.unreadByte(byte);
        return {NumberStatus::NotNumber, 0};
    }
    // The magnitude is capped just above the largest that fits, so any
    // number of digits can be read.
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    while (isDigit(byte)) {
        magnitude = magnitude * 10 + (byte - '0');
        // kCap is 2147483649, above both limits, so -2147483648 reads exactly while 2147483648 and
        // any longer run of digits become TooLarge. A capped value times ten plus a digit stays
        // far inside 64 bits.
        if (magnitude > kCap) magnitude = kCap;
        byte = input.readByte();
    }
    input.unreadByte(byte);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return {NumberStatus::TooLarge, 0};
    }
    return {NumberStatus::Number, static_cast<std::int32_t>(value)};
}

std::optional<std::string> readWord(ByteInput& input, std::size_t maxLength) {
    int byte = skipWhiteSpace(input);
    if (byte == kEndOfInput) return std::nullopt;
    std::string word;
    while (byte != kEndOfInput && !isWhiteSpace(byte)) {
        if (word.size() < maxLength) word.push_back(static_cast<char>(byte));
        byte = input.readByte();
    }
    input.unreadByte(byte);
    return word;
}

std::optional<std::string> readLine(ByteInput& input, std::size_t maxLength) {
    int byte = input.readByte();
    if (byte == kEndOfInput) return std::nullopt;
    std::string line;
    bool lastWasCarriageReturn = false;
    while (byte != kEndOfInput && byte != '\n') {
        // Past maxLength, a kept trailing carriage return is dropped only if every dropped byte is
        // also one: with maxLength 3, "ab\r\r\n" keeps "ab\r", and the check below turns it into
        // "ab".
        if (line.size() < maxLength) {
            line.push_back(static_cast<char>(byte));
            lastWasCarriageReturn = byte == '\r';
        } else {
            lastWasCarriageReturn = lastWasCarriageReturn && byte == '\r';
        }
        byte = input.readByte();
    }
    if (lastWasCarriageReturn && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Consumes the line end as well. A pending byte counts, so after readWholeNumber leaves its ending
// line end pending, this stops at once.
void skipRestOfLine(ByteInput& input) {
    int byte = input.readByte();
    while (byte != kEndOfInput && byte != '\n') byte = input.readByte();
}

}  // namespace console
