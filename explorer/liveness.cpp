/*
 * Finds, for each paragraph, which changing value slots are dead: sure to be overwritten before
 * any read at the point the reader reaches. The constructor first finds what is live on entering
 * each paragraph, repeating until a fixed point because jumps and choices make paragraphs depend
 * on one another. It then records dead sets at three kinds of place: the paragraph's start, just
 * after a choice, and at a die roll. deadAt looks these up by paragraph and file offset. Slots are
 * named by their index in the sorted slot list and held as bitsets of 64-bit words.
 */
#include "explorer/liveness.h"

#include <algorithm>

#include "narrator/paragraph_text.h"
#include "narrator/script.h"

namespace explorer {

namespace {

constexpr std::size_t kBitsPerWord = 64;
// A slot whose killedAt stays at this value is never certainly overwritten in the scanned stretch.
constexpr std::size_t kNotKilled = SIZE_MAX;

bool has(const std::vector<std::uint64_t>& set, std::size_t i) { return (set[i / kBitsPerWord] >> (i % kBitsPerWord) & 1) != 0; }
void put(std::vector<std::uint64_t>& set, std::size_t i) { set[i / kBitsPerWord] |= std::uint64_t{1} << (i % kBitsPerWord); }

bool opensSection(const narrator::CommandOperands& command) { return command.form->sectionEnd != 0; }

}  // namespace

// Relies on slots being sorted, since slotIndex binary-searches them; paragraph p of texts is
// paragraph number p + 1.
Liveness::Liveness(const std::vector<const std::vector<Byte>*>& texts, const std::vector<ValueSlot>& slots,
                   std::int32_t characterCount)
    : slots_(slots), characterCount_(characterCount) {
    const std::size_t words = (slots_.size() + kBitsPerWord - 1) / kBitsPerWord;
    for (const std::vector<Byte>* text : texts) {
        Paragraph paragraph;
        if (text != nullptr) {
            for (std::size_t at = 0; at < text->size(); ++at) {
                const Byte byte = (*text)[at];
                // Text past the end mark is ignored and carriage returns are dropped, while
                // offsets keeps each kept byte's file position so places can be keyed by file
                // offsets.
                if (byte == narrator::ParagraphText::kEndOfTextMark) break;
                if (byte == narrator::ParagraphText::kCarriageReturn) continue;
                paragraph.bytes.push_back(byte);
                paragraph.offsets.push_back(static_cast<std::int64_t>(at));
            }
        }
        paragraphs_.push_back(std::move(paragraph));
    }

    // What is live on entering each paragraph grows from nothing until no
    // paragraph adds to it.
    liveIn_.assign(paragraphs_.size(), SlotSet(words, 0));
    // Each round recomputes liveAnywhere_ from the previous round's entry sets, because a return
    // command can lead anywhere and takes its live set from it. Sets only grow, so the loop ends.
    // With no slots there is nothing to compute.
    for (bool changed = true; changed && words > 0;) {
        changed = false;
        liveAnywhere_.assign(words, 0);
        for (const SlotSet& live : liveIn_) {
            for (std::size_t w = 0; w < words; ++w) liveAnywhere_[w] |= live[w];
        }
        for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
            SlotSet live = liveFrom(paragraphs_[p], 0, std::nullopt);
            if (live != liveIn_[p]) {
                liveIn_[p] = std::move(live);
                changed = true;
            }
        }
    }
    // With no slots no places are recorded, so deadAt returns none_ everywhere.
    if (words == 0) return;

    const auto dieSlot = slotIndex(ValueSlot{narrator::kDieCharacter, static_cast<int>(narrator::kDieValueIndex)});
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        Paragraph& paragraph = paragraphs_[p];
        // Entry is keyed at offset 0.
        paragraph.places.push_back({0, deadOf(liveIn_[p])});
        const auto& bytes = paragraph.bytes;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] != narrator::kEscapeMarker) continue;
            const narrator::CommandOperands command = narrator::readOperands(bytes, i + 1);
            if (command.form == nullptr) continue;
            if (command.form->letter == 's' && command.optionCount >= 0) {
                // After the answer the choice only jumps: what its targets read.
                paragraph.places.push_back({paragraph.offsets[i + 2] + 1, deadOf(liveInto(command.targets))});
            } else if (command.form->letter == '6') {
                // The roll overwrites the die's value before anything else.
                paragraph.places.push_back({paragraph.offsets[i + 1] + 1, deadOf(liveFrom(paragraph, i + 2, dieSlot))});
            }
        }
        // Sorted so deadAt can binary-search; deadAt answers only at an exact offset and gives
        // none_ between places.
        std::sort(paragraph.places.begin(), paragraph.places.end(),
                  [](const Place& a, const Place& b) { return a.offset < b.offset; });
    }
}

const std::vector<std::uint16_t>& Liveness::deadAt(std::int32_t paragraph, std::int64_t offset) const {
    if (paragraph < 1 || static_cast<std::size_t>(paragraph) > paragraphs_.size()) return none_;
    const auto& places = paragraphs_[static_cast<std::size_t>(paragraph) - 1].places;
    const auto found = std::lower_bound(places.begin(), places.end(), offset,
                                        [](const Place& place, std::int64_t at) { return place.offset < at; });
    return found != places.end() && found->offset == offset ? found->dead : none_;
}

// An absent slot or one not in the list has no index, so reads and overwrites of it are ignored.
std::optional<std::size_t> Liveness::slotIndex(std::optional<ValueSlot> slot) const {
    if (!slot) return std::nullopt;
    const auto found = std::lower_bound(slots_.begin(), slots_.end(), *slot);
    if (found == slots_.end() || !(*found == *slot)) return std::nullopt;
    return static_cast<std::size_t>(found - slots_.begin());
}

// Indices are stored as 16-bit values.
std::vector<std::uint16_t> Liveness::deadOf(const SlotSet& live) const {
    std::vector<std::uint16_t> dead;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (!has(live, s)) dead.push_back(static_cast<std::uint16_t>(s));
    }
    return dead;
}

Liveness::SlotSet Liveness::liveInto(const std::vector<std::optional<std::int32_t>>& targets) const {
    SlotSet live(liveAnywhere_.size(), 0);
    for (const auto& target : targets) {
        // Missing or out-of-range targets add nothing.
        if (!target || *target < 1 || static_cast<std::size_t>(*target) > liveIn_.size()) continue;
        const SlotSet& into = liveIn_[static_cast<std::size_t>(*target) - 1];
        for (std::size_t w = 0; w < live.size(); ++w) live[w] |= into[w];
    }
    return live;
}

// What is live at a byte of a paragraph: read before it is certainly
// overwritten, or live where a jump or choice before that overwrite leads.
Liveness::SlotSet Liveness::liveFrom(const Paragraph& paragraph, std::size_t from,
                                     std::optional<std::size_t> dieSlot) const {
    // Only characters 1..characterCount_ count as named here.
    const auto& bytes = paragraph.bytes;
    const auto named = [&](std::optional<ValueSlot> slot) {
        return slot && slot->character >= 1 && slot->character <= characterCount_;
    };
    auto slotOf = [](std::optional<std::int32_t> c, std::optional<std::int32_t> k) -> std::optional<ValueSlot> {
        if (c && k && *k < static_cast<std::int32_t>(datafiles::CharacterRecord::kValueSlots)) return ValueSlot{*c, *k};
        return std::nullopt;
    };

    // Certain overwrites: commands read as the interpreter aligns them, up to
    // the first conditional section or the first command that may leave.
    std::vector<std::size_t> killedAt(slots_.size(), kNotKilled);
    auto kill = [&](std::optional<ValueSlot> slot, std::size_t at) {
        if (const auto s = slotIndex(slot); s && killedAt[*s] == kNotKilled) killedAt[*s] = at;
    };
    // At a roll the die's slot counts as overwritten right at from, so no read from there on makes
    // it live.
    if (dieSlot) killedAt[*dieSlot] = from;
    // This pass steps command by command from command.end, as the interpreter reads them, and
    // keeps only the first overwrite of each slot.
    for (std::size_t i = from; i + 1 < bytes.size();) {
        if (bytes[i] != narrator::kEscapeMarker) {
            ++i;
            continue;
        }
        const narrator::CommandOperands command = narrator::readOperands(bytes, i + 1);
        if (command.form == nullptr) {
            i = command.end;
            continue;
        }
        // Past a conditional section or a way out, a later write might not happen, so nothing
        // further counts as certain.
        if (opensSection(command)) break;
        const auto& field = command.fields;
        const char letter = command.form->letter;
        if (letter == 'j' || letter == 'r' || (letter == 's' && command.optionCount >= 0)) break;
        if (letter == '6' && narrator::kDieCharacter <= characterCount_) {
            kill(ValueSlot{narrator::kDieCharacter, static_cast<int>(narrator::kDieValueIndex)}, i);
        } else if (letter == 'm' && command.letterOperand == narrator::kReplace && field[3]) {
            const auto slot = slotOf(field[1], field[2]);
            if (named(slot)) kill(slot, i);
        } else if ((letter == 'M' || letter == 't') && command.letterOperand == narrator::kReplace) {
            const auto first = slotOf(field[1], field[2]);
            const auto second = slotOf(field[3], field[4]);
            const auto changed = command.form->changedPair == 1 ? second : first;
            const auto source = command.form->changedPair == 1 ? first : second;
            // Copying a slot onto itself keeps its value, so it is no overwrite.
            if (named(changed) && named(source) && !(*changed == *source)) kill(changed, i);
        }
        i = command.end;
    }

    // Reads and ways out at every "^", at any alignment.
    SlotSet live(liveAnywhere_.size(), 0);
    auto read = [&](std::optional<ValueSlot> slot, std::size_t at) {
        // A read counts only before the slot's first certain overwrite. For example, killed at
        // byte 10 and read at byte 20 stays dead; read at byte 5 it is live.
        if (const auto s = slotIndex(slot); s && at < killedAt[*s]) put(live, *s);
    };
    auto leave = [&](const SlotSet& into, std::size_t at) {
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            if (at < killedAt[s] && has(into, s)) put(live, s);
        }
    };
    // This pass tries every marker byte, not only aligned commands, so a read that any alignment
    // could make is counted.
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != narrator::kEscapeMarker) continue;
        const narrator::CommandOperands command = narrator::readOperands(bytes, i + 1);
        if (command.form == nullptr) continue;
        const auto& field = command.fields;
        switch (command.form->letter) {
            case 'V':
            case '<':
            case '>': read(slotOf(field[0], field[1]), i); break;
            case '!':
            case '(':
            case ')':
                read(slotOf(field[0], field[1]), i);
                read(slotOf(field[2], field[3]), i);
                break;
            case 'r':
                read(slotOf(field[0], field[1]), i);
                // A return may resume anywhere, so whatever is live on entering any paragraph is
                // taken as live.
                leave(liveAnywhere_, i);
                break;
            case 'm':
                // Only a replacing move skips reading the slot's old value; any other form reads
                // it first.
                if (command.letterOperand != 'r') read(slotOf(field[1], field[2]), i);
                break;
            case 'M':
            case 't': {
                const auto first = slotOf(field[1], field[2]);
                const auto second = slotOf(field[3], field[4]);
                // The source pair is always read; the changed pair is read too unless it is
                // replaced outright.
                read(command.form->letter == 'M' ? first : second, i);
                if (command.letterOperand != 'r') read(command.form->letter == 'M' ? second : first, i);
                break;
            }
            // A jump carries over what its target paragraph needs on entry, unless it was already
            // overwritten before the jump.
            case 'j': leave(liveInto({field[0]}), i); break;
            case 's':
                if (command.optionCount >= 0) leave(liveInto(command.targets), i);
                break;
            default: break;
        }
    }
    return live;
}

}  // namespace explorer
