// Which values kept in a state can still matter: a value is dead at a place
// when, on every way on from there, a command overwrites it before anything
// reads it (the enemy's stamina set anew at every fight, the die's value
// before the next roll). A dead value is left out of the state there.
//
// Reads are taken from every "^" in the text, at any alignment, and every
// jump and choice leads where its fields say, so a value is only called
// dead when no reading can read it first. An overwrite counts only where it
// is certain: a replacement by a literal or by another value, or the die,
// before any conditional section and before the paragraph is left.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "explorer/script_facts.h"

namespace explorer {

class Liveness {
public:
    // texts[p - 1]: paragraph p's file, or nothing when it cannot be read;
    // slots: the values kept in a state, sorted; characterCount: how many
    // characters chars.dat holds.
    Liveness(const std::vector<const std::vector<Byte>*>& texts, const std::vector<ValueSlot>& slots,
             std::int32_t characterCount);

    // The slots (indices into slots) dead at a state waiting in paragraph p
    // at offset (just after its prompt's command), or on entering p when
    // offset is 0; nothing when no slot is dead there.
    const std::vector<std::uint16_t>& deadAt(std::int32_t paragraph, std::int64_t offset) const;

private:
    using SlotSet = std::vector<std::uint64_t>;

    struct Place {
        std::int64_t offset = 0;
        std::vector<std::uint16_t> dead;
    };
    struct Paragraph {
        std::vector<Byte> bytes;            // as the interpreter reads them
        std::vector<std::int64_t> offsets;  // of each byte in the file
        std::vector<Place> places;          // sorted by offset; offset 0 is the entry
    };

    SlotSet liveFrom(const Paragraph& paragraph, std::size_t from, std::optional<std::size_t> dieSlot) const;
    SlotSet liveInto(const std::vector<std::optional<std::int32_t>>& targets) const;
    std::optional<std::size_t> slotIndex(std::optional<ValueSlot> slot) const;
    std::vector<std::uint16_t> deadOf(const SlotSet& live) const;

    std::vector<ValueSlot> slots_;
    std::int32_t characterCount_ = 0;
    std::vector<Paragraph> paragraphs_;  // paragraph n at n - 1
    std::vector<SlotSet> liveIn_;        // on entering, by paragraph
    SlotSet liveAnywhere_;               // entering any paragraph (a value jump)
    std::vector<std::uint16_t> none_;
};

}  // namespace explorer
