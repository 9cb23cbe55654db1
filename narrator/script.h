// The script's command forms, written once: the letter after "^", the
// operands that follow it, and the marker that ends its section, if it opens
// one. The player, the checker and the play-tester's coverage read commands
// by this table.
#pragma once

#include <array>
#include <cstddef>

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

}  // namespace narrator
