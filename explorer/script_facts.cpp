#include "explorer/script_facts.h"

#include <algorithm>
#include <string_view>

#include "narrator/paragraph_text.h"
#include "narrator/script.h"

namespace explorer {

using datafiles::CharacterRecord;
using narrator::kDieCharacter;
constexpr int kDieValueIndex = static_cast<int>(narrator::kDieValueIndex);

std::vector<Byte> scriptBytes(const std::vector<Byte>& text) {
    std::vector<Byte> bytes;
    bytes.reserve(text.size());
    for (const Byte byte : text) {
        if (byte == narrator::ParagraphText::kEndOfTextMark) break;
        if (byte != narrator::ParagraphText::kCarriageReturn) bytes.push_back(byte);
    }
    return bytes;
}

std::vector<std::int64_t> scriptByteOffsets(const std::vector<Byte>& text) {
    std::vector<std::int64_t> offsets;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == narrator::ParagraphText::kEndOfTextMark) break;
        if (text[at] != narrator::ParagraphText::kCarriageReturn) offsets.push_back(static_cast<std::int64_t>(at));
    }
    return offsets;
}

namespace {

std::optional<ValueSlot> slotOf(std::optional<std::int32_t> c, std::optional<std::int32_t> k) {
    if (c && k && *k < static_cast<std::int32_t>(CharacterRecord::kValueSlots)) return ValueSlot{*c, *k};
    return std::nullopt;
}

void addSlot(std::vector<ValueSlot>& slots, std::optional<std::int32_t> c, std::optional<std::int32_t> k) {
    if (const auto slot = slotOf(c, k)) slots.push_back(*slot);
}

int operationOf(const narrator::CommandOperands& command) {
    return narrator::isOperationLetter(command.letterOperand) ? command.letterOperand : 0;
}

// The highest visit count a visit test tells apart from the next.
std::int32_t visitsTold(const narrator::CommandForm& form) { return std::min(form.visits, narrator::kVisitsPastThree - 1); }

// Commands that only show, pause, clear or change values: a reading goes on
// past them in the same paragraph and section.
bool goesOnPast(const narrator::CommandForm& form) {
    return form.category != narrator::Category::Flow && form.category != narrator::Category::Section;
}

// Whether the bytes from `from` to the first end marker of a visit section
// (or to the end) hold only text and commands that show something: a name,
// a value, a parameter's name, a cleared screen, or a "^" that is no command,
// each wholly before the marker. Skipping them and reading them then leave
// the reading at the same byte.
bool onlyShowsText(std::span<const Byte> bytes, std::size_t from) {
    const auto marker = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                                  bytes.end(), static_cast<Byte>(narrator::kVisitSectionEnd));
    const auto end = static_cast<std::size_t>(marker - bytes.begin());
    for (std::size_t at = from; at < end; ++at) {
        if (bytes[at] != narrator::kEscapeMarker || at + 1 == end) continue;
        const narrator::CommandOperands command = narrator::readOperands(bytes, at + 1);
        if (command.form == nullptr) continue;
        const int letter = command.form->letter;
        const bool shows = letter == 'n' || letter == 'v' || letter == 'f' || letter == 'c';
        if (!shows || command.end > end) return false;
    }
    return true;
}

// Where the visit tests stand that every entry of the paragraph reaches, in
// its opening as the player reads it: plain text, commands that only show,
// change a value, roll the die or pause, and visit tests whose sections only
// show text (read on after their "~", where both readings go on). The
// opening ends at any other command: a way out, a value test, a visit test
// whose section does more.
std::vector<std::size_t> openingVisitTests(std::span<const Byte> bytes) {
    std::vector<std::size_t> tests;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] != narrator::kEscapeMarker) {
            ++at;
            continue;
        }
        if (at + 1 >= bytes.size()) break;
        const narrator::CommandOperands command = narrator::readOperands(bytes, at + 1);
        if (command.form == nullptr) {
            at += 2;  // a letter that is no command is read and does nothing
            continue;
        }
        if (goesOnPast(*command.form)) {
            // After an operation letter that is none, the player reads on
            // right after it, where the reader here looks further: what
            // comes next is not surely what every entry reaches.
            const bool operation = command.form->operandCount > 0 && command.form->operands[0] == narrator::Operand::Operation;
            if (operation && !narrator::isOperationLetter(command.letterOperand)) break;
            at = command.end;
            continue;
        }
        if (command.form->sectionEnd != narrator::kVisitSectionEnd || !onlyShowsText(bytes, command.end)) break;
        tests.push_back(at);
        const auto marker = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(command.end, bytes.size())),
                                      bytes.end(), static_cast<Byte>(narrator::kVisitSectionEnd));
        at = static_cast<std::size_t>(marker - bytes.begin()) + 1;
    }
    return tests;
}

}  // namespace

// Every "^" is read as a command, whatever alignment a skipped section
// would give, so the facts hold for every reading.
ParagraphFacts readFacts(const std::vector<Byte>& text, std::vector<ValueSlot>& written) {
    ParagraphFacts facts;
    const std::vector<Byte> bytes = scriptBytes(text);
    std::vector<std::int64_t> offsets;
    const std::vector<std::size_t> opening = openingVisitTests(bytes);
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != narrator::kEscapeMarker) continue;
        const narrator::CommandOperands command = narrator::readOperands(bytes, i + 1);
        if (command.form == nullptr) continue;
        const auto& field = command.fields;
        switch (command.form->letter) {
            case 'e': facts.events.push_back({true, false, {}}); break;
            case 'j':
                if (field[0]) facts.events.push_back({false, false, {*field[0]}});
                break;
            case 'r':
                facts.events.push_back({false, true, {}});
                addSlot(facts.reads, field[0], field[1]);
                break;
            case 's': {
                if (command.optionCount < 0) break;
                LevelEvent choice;
                for (const auto& target : command.targets) {
                    if (target) choice.targets.push_back(*target);
                }
                facts.events.push_back(choice);
                break;
            }
            case '6':
                written.push_back({kDieCharacter, kDieValueIndex});
                facts.writes.push_back({{kDieCharacter, kDieValueIndex}, 'r', std::nullopt, std::nullopt});
                break;
            case 'm':
                addSlot(written, field[1], field[2]);
                if (const auto slot = slotOf(field[1], field[2]); slot && operationOf(command) != 0 && field[3]) {
                    facts.writes.push_back({*slot, operationOf(command), field[3], std::nullopt});
                }
                break;
            case 'M':
            case 't': {
                addSlot(written, field[1], field[2]);
                addSlot(written, field[3], field[4]);
                // "M" changes the second value by the first, "t" the first by the second.
                const auto first = slotOf(field[1], field[2]);
                const auto second = slotOf(field[3], field[4]);
                const auto changed = command.form->changedPair == 1 ? second : first;
                const auto source = command.form->changedPair == 1 ? first : second;
                if (changed && operationOf(command) != 0) {
                    facts.writes.push_back({*changed, operationOf(command), std::nullopt, source});
                }
                break;
            }
            case 'V':
            case '<':
            case '>': addSlot(facts.reads, field[0], field[1]); break;
            case '!':
            case '(':
            case ')':
                addSlot(facts.reads, field[0], field[1]);
                addSlot(facts.reads, field[2], field[3]);
                break;
            default:
                if (command.form->sectionEnd == narrator::kVisitSectionEnd) {
                    facts.testsVisits = true;
                    const std::int32_t told = visitsTold(*command.form);
                    facts.highestVisitTold = std::max(facts.highestVisitTold, told);
                    if (std::binary_search(opening.begin(), opening.end(), i)) {
                        if (offsets.empty()) offsets = scriptByteOffsets(text);
                        facts.visitTestsOnlyShowingText.push_back(offsets[i]);
                    } else {
                        facts.highestVisitToldByActions = std::max(facts.highestVisitToldByActions, told);
                    }
                }
                break;
        }
    }
    return facts;
}

// The most that end commands can take off the nesting level from any place
// in the story, each jump putting one back; nothing when a loop can take off
// more than it puts back, without bound. Every end command counts as
// carried out and every jump as optional, so the bound holds for every
// reading. A level above it can never reach zero, whatever it is.
std::optional<std::int64_t> mostEndsAhead(const std::vector<ParagraphFacts>& facts) {
    const std::size_t count = facts.size();  // paragraph n at n - 1
    std::vector<std::int64_t> ahead(count, 0);
    for (std::size_t p = 0; p < count; ++p) {
        for (const LevelEvent& event : facts[p].events) ahead[p] += event.end ? 1 : 0;
    }
    for (std::size_t round = 0; round <= count + 1; ++round) {
        const std::int64_t best = count == 0 ? 0 : *std::max_element(ahead.begin(), ahead.end());
        bool changed = false;
        for (std::size_t p = 0; p < count; ++p) {
            std::int64_t endsBefore = 0;
            for (const LevelEvent& event : facts[p].events) {
                if (event.end) {
                    ++endsBefore;
                    continue;
                }
                std::int64_t further = event.anyTarget ? best : -1;
                for (const std::int32_t target : event.targets) {
                    if (target >= 1 && static_cast<std::size_t>(target) <= count) {
                        further = std::max(further, ahead[static_cast<std::size_t>(target) - 1]);
                    }
                }
                if (further >= 0 && endsBefore - 1 + further > ahead[p]) {
                    ahead[p] = endsBefore - 1 + further;
                    changed = true;
                }
            }
        }
        if (!changed) return count == 0 ? 0 : *std::max_element(ahead.begin(), ahead.end());
    }
    return std::nullopt;
}

}  // namespace explorer
