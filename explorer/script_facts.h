// What the paragraph texts allow, read from every "^" in them, whatever the
// reading that reaches it, so that it holds for every reading: which values
// a command can change, the jumps and end commands that move the nesting
// level, and which paragraphs have a visit test.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "datafiles/records.h"

namespace explorer {

using datafiles::Byte;


// A value a command may change: character and index.
struct ValueSlot {
    std::int32_t character = 0;
    int index = 0;
    bool operator<(const ValueSlot& other) const {
        return character != other.character ? character < other.character : index < other.index;
    }
    bool operator==(const ValueSlot&) const = default;
};

// One event on the way through a paragraph, for the nesting level: an end
// command, or a jump to some paragraphs (any paragraph for a value jump).
struct LevelEvent {
    bool end = false;
    bool anyTarget = false;
    std::vector<std::int32_t> targets;
};

// A command that changes a value: the value, the operation (a, r or s;
// the die sets), and what it changes it by: a literal or another value.
struct ValueWrite {
    ValueSlot slot;
    int operation = 'r';
    std::optional<std::int32_t> literal;
    std::optional<ValueSlot> source;
};

struct ParagraphFacts {
    std::vector<LevelEvent> events;
    bool testsVisits = false;  // a visit test: its visit counter can be told
    // The highest visit count a test tells apart from the next: 1, 2 or 3
    // ("^d" tells 3 from more); 0 without a visit test.
    std::int32_t highestVisitTold = 0;
    // The same, of the visit tests other than those below.
    std::int32_t highestVisitToldByActions = 0;
    // The file offsets of the "^" of the visit tests that every entry of the
    // paragraph reaches, in its opening, and whose sections only show text:
    // shown or skipped, such a section leaves the reading at the same byte
    // with the same values, so the count changes nothing but the text, and
    // the section is shown when some reading enters the paragraph as often
    // as its test needs.
    std::vector<std::int64_t> visitTestsOnlyShowingText;
    std::vector<ValueSlot> reads;  // by tests and value jumps
    std::vector<ValueWrite> writes;
};

// A paragraph's script bytes as the interpreter reads them: up to a Ctrl-Z,
// without carriage returns.
std::vector<Byte> scriptBytes(const std::vector<Byte>& text);
// The offset in the file of each of those bytes.
std::vector<std::int64_t> scriptByteOffsets(const std::vector<Byte>& text);

// The paragraph's level events, visit tests, the values its tests read and
// the commands that change values; the values its commands can change are
// added to written.
ParagraphFacts readFacts(const std::vector<Byte>& text, std::vector<ValueSlot>& written);

// The most that end commands can take off the nesting level from any place
// in the story, each jump putting one back; nothing when a loop can take off
// more than it puts back, without bound.
std::optional<std::int64_t> mostEndsAhead(const std::vector<ParagraphFacts>& facts);

}  // namespace explorer
