// The script's commands, written once: the letter after "^", the operands
// that follow it, the marker that ends its section if it opens one, and what
// it means: its kind, the relation a value test checks, the visits a visit
// test stands for, which value a change writes, and how an author is told
// of it (a description in Italian and a snippet to type). The player, the
// checker, the explorer, the play-tester, the renumberer, the language
// server and the editors' grammars read commands by this table.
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

// What follows a command letter, in order; the comment says its role.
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

// What a command does.
enum class Category {
    Flow,         // leaves the paragraph or ends a level: j, r, s, e
    Section,      // opens a section shown only when its test holds
    Output,       // shows a name, a value or a marker
    ValueChange,  // changes a value
    Die,          // rolls the die into a value
    Screen,       // clears the screen or pauses
};

// What a value test compares its left value with its right one by.
enum class Comparison { None, Equal, Less, Greater };

// The operation letters of "m", "M" and "t".
inline constexpr char kAdd = 'a';
inline constexpr char kReplace = 'r';
inline constexpr char kSubtract = 's';

// A visit test stands for one visit count, or for every count past the last.
inline constexpr int kVisitsPastThree = 4;

inline constexpr std::size_t kMostOperands = 5;

struct CommandForm {
    char letter = 0;
    std::size_t operandCount = 0;
    std::array<Operand, kMostOperands> operands{};
    int sectionEnd = 0;  // kVisitSectionEnd, kValueSectionEnd, or 0: no section
    Category category = Category::Flow;
    Comparison comparison = Comparison::None;  // value tests
    int visits = 0;          // visit tests: 1, 2, 3, or kVisitsPastThree
    int changedPair = -1;    // "M", "t": which character-value pair is written, 0 or 1
    const char* description = "";  // in Italian, for the author
    const char* snippet = "";      // what completion types after "^", in snippet syntax
};

namespace forms {
using enum Operand;
using enum Category;
using enum Comparison;
inline constexpr CommandForm kCommandForms[] = {
    {'j', 1, {Paragraph}, 0, Flow, None, 0, -1, "^jPPP: salta al paragrafo PPP.", "j${1:001}"},
    {'r', 2, {Character, ValueIndex}, 0, Flow, None, 0, -1,
     "^rCCCVVV: salta al paragrafo che dice il valore VVV del personaggio CCC.", "r${1:001}${2:001}"},
    {'s', 1, {OptionCount}, 0, Flow, None, 0, -1,
     "^sN seguito da N paragrafi: una scelta fra N opzioni, ognuna porta al suo paragrafo.", "s${1:2}${2:001}${3:002}"},
    {'e', 0, {}, 0, Flow, None, 0, -1, "^e: la lettura finisce qui (se il livello di annidamento è 1).", "e"},
    {'w', 0, {}, 0, Screen, None, 0, -1, "^w: una pausa, finché il lettore preme Invio.", "w"},
    {'c', 0, {}, 0, Screen, None, 0, -1, "^c: pulisce lo schermo.", "c"},
    {'$', 1, {Selector}, 0, Output, None, 0, -1, "^$N: scrive ^ (1), ~ (2) o @ (3).", "\\$${1|1,2,3|}"},
    {'1', 0, {}, kVisitSectionEnd, Section, None, 1, -1,
     "^1: il testo fino a ~ si mostra alla prima visita del paragrafo.", "1${1}~"},
    {'2', 0, {}, kVisitSectionEnd, Section, None, 2, -1, "^2: il testo fino a ~ si mostra alla seconda visita.",
     "2${1}~"},
    {'3', 0, {}, kVisitSectionEnd, Section, None, 3, -1, "^3: il testo fino a ~ si mostra alla terza visita.",
     "3${1}~"},
    {'d', 0, {}, kVisitSectionEnd, Section, None, kVisitsPastThree, -1,
     "^d: il testo fino a ~ si mostra dalla quarta visita in poi.", "d${1}~"},
    {'V', 3, {Character, ValueIndex, Literal}, kValueSectionEnd, Section, Equal, 0, -1,
     "^VCCCVVVNNN: il testo fino a @ si mostra se il valore è uguale a NNN.", "V${1:001}${2:001}${3:000}${4}@"},
    {'<', 3, {Character, ValueIndex, Literal}, kValueSectionEnd, Section, Less, 0, -1,
     "^<CCCVVVNNN: il testo fino a @ si mostra se il valore è minore di NNN.", "<${1:001}${2:001}${3:000}${4}@"},
    {'>', 3, {Character, ValueIndex, Literal}, kValueSectionEnd, Section, Greater, 0, -1,
     "^>CCCVVVNNN: il testo fino a @ si mostra se il valore è maggiore di NNN.", ">${1:001}${2:001}${3:000}${4}@"},
    {'!', 4, {Character, ValueIndex, Character, ValueIndex}, kValueSectionEnd, Section, Equal, 0, -1,
     "^!CCCVVVCCCVVV: il testo fino a @ si mostra se i due valori sono uguali.",
     "!${1:001}${2:001}${3:001}${4:001}${5}@"},
    {'(', 4, {Character, ValueIndex, Character, ValueIndex}, kValueSectionEnd, Section, Less, 0, -1,
     "^(CCCVVVCCCVVV: il testo fino a @ si mostra se il primo valore è minore del secondo.",
     "(${1:001}${2:001}${3:001}${4:001}${5}@"},
    {')', 4, {Character, ValueIndex, Character, ValueIndex}, kValueSectionEnd, Section, Greater, 0, -1,
     "^)CCCVVVCCCVVV: il testo fino a @ si mostra se il primo valore è maggiore del secondo.",
     ")${1:001}${2:001}${3:001}${4:001}${5}@"},
    {'6', 0, {}, 0, Die, None, 0, -1, "^6: tira il dado; la faccia (da 1 a 6) va nel valore 0 del personaggio 1.", "6"},
    {'n', 1, {Character}, 0, Output, None, 0, -1, "^nCCC: mostra il nome del personaggio CCC.", "n${1:001}"},
    {'v', 2, {Character, ValueIndex}, 0, Output, None, 0, -1, "^vCCCVVV: mostra il valore VVV del personaggio CCC.",
     "v${1:001}${2:001}"},
    {'f', 1, {ValueIndex}, 0, Output, None, 0, -1, "^fVVV: mostra il nome del valore VVV (da para.dat).", "f${1:001}"},
    {'m', 4, {Operation, Character, ValueIndex, Literal}, 0, ValueChange, None, 0, 0,
     "^mOCCCVVVNNN: cambia il valore con il numero NNN (O: a aggiunge, r sostituisce, s toglie).",
     "m${1|a,r,s|}${2:001}${3:001}${4:001}"},
    {'M', 5, {Operation, Character, ValueIndex, Character, ValueIndex}, 0, ValueChange, None, 0, 1,
     "^MOCCCVVVCCCVVV: cambia il secondo valore con il primo (a, r o s).",
     "M${1|a,r,s|}${2:001}${3:001}${4:001}${5:001}"},
    {'t', 5, {Operation, Character, ValueIndex, Character, ValueIndex}, 0, ValueChange, None, 0, 0,
     "^tOCCCVVVCCCVVV: cambia il primo valore con il secondo (a, r o s).",
     "t${1|a,r,s|}${2:001}${3:001}${4:001}${5:001}"},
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

// Where operand i begins, in bytes after the command letter. A choice's
// paragraph fields follow its count: option o (from 0) at
// operandOffset(form, 0) + 1 + o * kFieldDigits.
constexpr std::size_t operandOffset(const CommandForm& form, std::size_t i) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < i && k < form.operandCount; ++k) {
        const Operand operand = form.operands[k];
        at += operand == Operand::Operation || operand == Operand::Selector || operand == Operand::OptionCount
                  ? 1
                  : static_cast<std::size_t>(kFieldDigits);
    }
    return at;
}

// Whether a visit test shows its section at this visit count.
constexpr bool visitTestHolds(const CommandForm& form, std::int32_t visits) {
    return form.visits == kVisitsPastThree ? visits >= kVisitsPastThree : visits == form.visits;
}

// Whether a value test's relation holds, the values compared signed.
constexpr bool comparisonHolds(Comparison comparison, std::int32_t left, std::int32_t right) {
    switch (comparison) {
        case Comparison::Equal: return left == right;
        case Comparison::Less: return left < right;
        case Comparison::Greater: return left > right;
        case Comparison::None: break;
    }
    return false;
}

constexpr bool isOperationLetter(int letter) { return letter == kAdd || letter == kReplace || letter == kSubtract; }

// A value changed by an operation: added, replaced or subtracted, wrapping
// modulo 2^32.
constexpr std::int32_t applyOperation(int operation, std::int32_t value, std::int32_t operand) {
    const auto bits = static_cast<std::uint32_t>(value);
    const auto by = static_cast<std::uint32_t>(operand);
    switch (operation) {
        case kAdd: return static_cast<std::int32_t>(bits + by);
        case kSubtract: return static_cast<std::int32_t>(bits - by);
        default: return operand;  // kReplace
    }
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
