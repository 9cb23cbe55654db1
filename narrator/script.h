// The script's command forms, written once: the letter after "^", the
// operands that follow it, and the marker that ends its section, if it opens
// one. The player, the checker and the play-tester's coverage read commands
// by this table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace narrator {

inline constexpr int kEscapeMarker = '^';
inline constexpr int kVisitSectionEnd = '~';
inline constexpr int kValueSectionEnd = '@';
// Every number in a command is written with this many digits.
inline constexpr int kFieldDigits = 3;

// What follows a command letter, in order.
enum class Operand {
    Paragraph,    // a paragraph's number (three digits)
    Character,    // a character's number, from 1 (three digits)
    ValueIndex,   // a value's index, 0 to 29 (three digits)
    Literal,      // a number (three digits)
    Operation,    // one byte: a (add), r (replace) or s (subtract); any other ends the command
    OptionCount,  // one digit, then one paragraph field per option, at least one; anything
                  // else ends the command
    Selector,     // one byte: 1, 2 or 3 writes ^, ~ or @
};

inline constexpr std::size_t kMostOperands = 5;

struct CommandForm {
    char letter = 0;
    std::size_t operandCount = 0;
    std::array<Operand, kMostOperands> operands{};
    int sectionEnd = 0;  // kVisitSectionEnd, kValueSectionEnd, or 0: no section
};

namespace forms {
using enum Operand;
inline constexpr CommandForm kCommandForms[] = {
    {'j', 1, {Paragraph}, 0},
    {'r', 2, {Character, ValueIndex}, 0},
    {'s', 1, {OptionCount}, 0},
    {'e', 0, {}, 0},
    {'w', 0, {}, 0},
    {'c', 0, {}, 0},
    {'$', 1, {Selector}, 0},
    {'1', 0, {}, kVisitSectionEnd},
    {'2', 0, {}, kVisitSectionEnd},
    {'3', 0, {}, kVisitSectionEnd},
    {'d', 0, {}, kVisitSectionEnd},
    {'V', 3, {Character, ValueIndex, Literal}, kValueSectionEnd},
    {'<', 3, {Character, ValueIndex, Literal}, kValueSectionEnd},
    {'>', 3, {Character, ValueIndex, Literal}, kValueSectionEnd},
    {'!', 4, {Character, ValueIndex, Character, ValueIndex}, kValueSectionEnd},
    {'(', 4, {Character, ValueIndex, Character, ValueIndex}, kValueSectionEnd},
    {')', 4, {Character, ValueIndex, Character, ValueIndex}, kValueSectionEnd},
    {'6', 0, {}, 0},
    {'n', 1, {Character}, 0},
    {'v', 2, {Character, ValueIndex}, 0},
    {'f', 1, {ValueIndex}, 0},
    {'m', 4, {Operation, Character, ValueIndex, Literal}, 0},
    {'M', 5, {Operation, Character, ValueIndex, Character, ValueIndex}, 0},
    {'t', 5, {Operation, Character, ValueIndex, Character, ValueIndex}, 0},
};
}  // namespace forms

using forms::kCommandForms;

// The form of a command letter; nothing for a letter that is no command
// (the player reads it and does nothing).
constexpr const CommandForm* findCommandForm(int letter) {
    for (const CommandForm& form : kCommandForms) {
        if (form.letter == letter) return &form;
    }
    return nullptr;
}

// The die ("^6") writes its roll into this value of this character.
inline constexpr std::int32_t kDieCharacter = 1;
inline constexpr std::size_t kDieValueIndex = 0;
inline constexpr int kDieFaces = 6;

// The operands that follow a command letter in a script's bytes, read by the
// command's form: each three-digit field in order (nothing where the bytes
// there are not three digits, or the text ends), the operation or selector
// byte, and a choice's option count and targets. Whether the player would
// carry the command out is not judged: a reader that must hold for every
// reading (the explorer) takes every field the bytes give.
struct CommandOperands {
    const CommandForm* form = nullptr;  // nothing: the letter is no command
    // By operand position; only three-digit operands have a field.
    std::array<std::optional<std::int32_t>, kMostOperands> fields{};
    int letterOperand = -1;  // the operation or selector byte, -1 when absent
    int optionCount = -1;    // a choice's digit, -1 when it is no digit
    std::vector<std::optional<std::int32_t>> targets;  // one per option, at least one
    // Just past the last operand byte the form names (past the end of the
    // bytes when they end first); just past a choice's count when that is
    // no digit.
    std::size_t end = 0;
};

// Three ASCII digits at bytes[at..], as the player reads a field.
inline std::optional<std::int32_t> readField(std::span<const unsigned char> bytes, std::size_t at) {
    if (at + kFieldDigits > bytes.size()) return std::nullopt;
    std::int32_t value = 0;
    for (int i = 0; i < kFieldDigits; ++i) {
        const unsigned char byte = bytes[at + static_cast<std::size_t>(i)];
        if (byte < '0' || byte > '9') return std::nullopt;
        value = value * 10 + (byte - '0');
    }
    return value;
}

// The operands of the command whose letter stands at bytes[letterAt].
inline CommandOperands readOperands(std::span<const unsigned char> bytes, std::size_t letterAt) {
    CommandOperands read;
    if (letterAt >= bytes.size()) return read;
    read.form = findCommandForm(bytes[letterAt]);
    std::size_t at = letterAt + 1;
    read.end = at;
    if (read.form == nullptr) return read;
    for (std::size_t i = 0; i < read.form->operandCount; ++i) {
        switch (read.form->operands[i]) {
            case Operand::Operation:
            case Operand::Selector:
                read.letterOperand = at < bytes.size() ? bytes[at] : -1;
                at += 1;
                break;
            case Operand::OptionCount: {
                if (at >= bytes.size()) return read;
                if (bytes[at] < '0' || bytes[at] > '9') {
                    read.end = at + 1;  // the byte that is no count is read, and ends the command
                    return read;
                }
                read.optionCount = bytes[at] - '0';
                const int options = std::max(read.optionCount, 1);
                for (int o = 0; o < options; ++o) {
                    read.targets.push_back(readField(bytes, at + 1 + static_cast<std::size_t>(o) * kFieldDigits));
                }
                read.end = at + 1 + static_cast<std::size_t>(options) * kFieldDigits;
                return read;
            }
            default:
                read.fields[i] = readField(bytes, at);
                at += kFieldDigits;
                break;
        }
    }
    read.end = at;
    return read;
}

}  // namespace narrator
