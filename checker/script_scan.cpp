#include "checker/script_scan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/utf8.h"
#include "datafiles/records.h"
#include "narrator/paragraph_text.h"
#include "narrator/script.h"

namespace checker {

namespace {

constexpr int kEnd = -1;
constexpr unsigned char kCarriageReturn = narrator::ParagraphText::kCarriageReturn;
constexpr auto kValueSlots = static_cast<std::int32_t>(datafiles::CharacterRecord::kValueSlots);
constexpr std::int32_t kUnreadable = -1;

// The paragraph's bytes as the player reads them, through the player's own
// text-mode reader (carriage returns dropped, Ctrl-Z ends the text), with
// the line and column of each as an editor shows them.
class Cursor {
public:
    Cursor(std::span<const unsigned char> bytes, bool bytesAreCharacters)
        : bytes_(bytes), bytesAreCharacters_(bytesAreCharacters) {
        text_.openMemory(bytes);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Position of the next byte that next() returns.
    SourcePosition here() { return positionAt(nextOffset()); }

    // Just after the last byte next() returned.
    std::int64_t offset() const { return text_.fileOffset(); }

    int next() {
        const int byte = text_.readScriptByte();
        return byte == narrator::kEndOfText ? kEnd : byte;
    }

private:
    // Where the next byte stands: the carriage returns before it are passed over.
    std::int64_t nextOffset() const {
        std::int64_t at = text_.fileOffset();
        while (at < static_cast<std::int64_t>(bytes_.size()) &&
               bytes_[static_cast<std::size_t>(at)] == kCarriageReturn) {
            ++at;
        }
        return at;
    }

    // Counts lines and columns on from the last position asked for:
    // positions are asked for in the order of the text.
    SourcePosition positionAt(std::int64_t offset) {
        for (; counted_.offset < offset; ++counted_.offset) {
            const unsigned char byte = bytes_[static_cast<std::size_t>(counted_.offset)];
            if (byte == '\n') {
                ++counted_.line;
                counted_.column = 1;
            } else if (bytesAreCharacters_ || !common::isUtf8Continuation(byte)) {
                ++counted_.column;
            }
        }
        return counted_;
    }

    std::span<const unsigned char> bytes_;
    bool bytesAreCharacters_;
    narrator::ParagraphText text_;
    SourcePosition counted_;
};

// A typed operand as it can be quoted on one line: control bytes escaped.
std::string quoteOperand(const std::string& bytes, narrator::Codepage codepage) {
    const std::string text = narrator::toUtf8(bytes, codepage);
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string describeByte(int byte) {
    if (byte >= 0x21 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

// A value test as the checker reads it: the value on the left, and either
// a literal or a second value on the right, compared by the letter.
struct ValueTest {
    char letter = 0;
    std::int32_t character = 0;
    std::int32_t index = 0;
    std::int32_t literal = 0;  // "V", "<", ">"
    std::int32_t otherCharacter = 0;  // "!", "(", ")"
    std::int32_t otherIndex = 0;
    SourcePosition at;
};

bool comparesWithLiteral(char letter) {
    const narrator::CommandForm* form = narrator::findCommandForm(letter);
    return form != nullptr && form->operandCount >= 3 && form->operands[2] == narrator::Operand::Literal;
}

narrator::Comparison comparisonOf(char letter) { return narrator::findCommandForm(letter)->comparison; }

// The values a literal test lets through, as a closed interval.
std::pair<std::int64_t, std::int64_t> admitted(const ValueTest& test) {
    switch (comparisonOf(test.letter)) {
        case narrator::Comparison::Less: return {INT32_MIN, static_cast<std::int64_t>(test.literal) - 1};
        case narrator::Comparison::Greater: return {static_cast<std::int64_t>(test.literal) + 1, INT32_MAX};
        default: return {test.literal, test.literal};
    }
}

// Whether two value tests can hold at once, as far as their operands tell:
// two literal tests of the same value, or two tests of the same pair of
// values. Any other pair may always hold together.
bool canHoldTogether(const ValueTest& a, const ValueTest& b) {
    if (comparesWithLiteral(a.letter) != comparesWithLiteral(b.letter)) return true;
    if (comparesWithLiteral(a.letter)) {
        if (a.character != b.character || a.index != b.index) return true;
        const auto [aLow, aHigh] = admitted(a);
        const auto [bLow, bHigh] = admitted(b);
        return std::max(aLow, bLow) <= std::min(aHigh, bHigh);
    }
    const bool same = a.character == b.character && a.index == b.index && a.otherCharacter == b.otherCharacter &&
                      a.otherIndex == b.otherIndex;
    const bool swapped = a.character == b.otherCharacter && a.index == b.otherIndex &&
                         a.otherCharacter == b.character && a.otherIndex == b.index;
    if (!same && !swapped) return true;
    if (a.character == a.otherCharacter && a.index == a.otherIndex) return true;  // one value with itself
    using narrator::Comparison;
    const auto flipped = [](Comparison c) {
        return c == Comparison::Less ? Comparison::Greater : c == Comparison::Greater ? Comparison::Less : c;
    };
    return comparisonOf(a.letter) == (swapped ? flipped(comparisonOf(b.letter)) : comparisonOf(b.letter));
}

class Scanner {
public:
    Scanner(const std::string& fileName, std::span<const unsigned char> bytes, const StoryLimits& limits)
        : fileName_(fileName), cursor_(bytes, limits.codepage != narrator::Codepage::None), limits_(limits) {}

    ParagraphScan scan();

private:
    void report(Severity severity, const SourcePosition& at, std::string message) {
        scan_.diagnostics.push_back({fileName_, at, severity, std::move(message)});
    }
    bool insideSection() const { return openVisit_.has_value() || openValue_.has_value(); }

    // One three-digit field; kUnreadable when it is not three digits.
    // Sets cutOff_ when the text ends inside it. Quiet: the caller says what
    // is wrong.
    std::int32_t field(char letter, bool quiet = false);
    // The operation letter after ^m, ^M or ^t: a, r or s, or 0 when the
    // text holds anything else (reported).
    int operationLetter(char letter);
    void checkCharacter(std::int32_t character, const SourcePosition& at);
    // Indexes of values that the story shows or changes must be named in
    // para.dat; the value a value jump reads may be a hidden one.
    void checkIndex(std::int32_t index, const SourcePosition& at, bool mustBeNamed = true);
    void noteRepeatedOnResume(char letter, const SourcePosition& at);
    // At a choice or a pause: what a reader who stops there does again.
    void warnRepeatedOnResume(const SourcePosition& promptAt, bool pause);
    // Option lines "N)" in the text before a choice that lists another count.
    void checkListedOptions(int optionCount, const SourcePosition& choiceAt);
    void noteTextByte(int byte, const SourcePosition& at);
    void noteColumn(int byte, const SourcePosition& at);
    // Text or a command met after an end command.
    void noteGoingOn(const SourcePosition& at) {
        if (lastEnd_ && !scan_.endGoesOn) scan_.endGoesOn = ParagraphScan::EndGoingOn{*lastEnd_, at};
    }
    void checkParagraph(std::int32_t paragraph, const SourcePosition& at);
    void checkParameter(std::int32_t parameter, const SourcePosition& at);
    struct Operands {
        std::vector<std::int32_t> fields;      // characters, indexes, literals, in order
        std::vector<std::int32_t> paragraphs;  // a jump's or a choice's targets
        int operation = 0;                     // a, r or s; 0 when none was read
        int optionCount = -1;                  // a choice's count; -1 when none was read
        bool whole = false;                    // every operand was there
    };
    Operands readOperands(const narrator::CommandForm& form);
    // Whether a value jump's operands name a value: then it always leaves.
    bool namesAValue(const Operands& read) const;
    void command(char letter, const SourcePosition& at);

    std::string fileName_;
    Cursor cursor_;
    StoryLimits limits_;
    ParagraphScan scan_;
    std::optional<SectionStart> openVisit_;
    std::optional<SectionStart> openValue_;
    std::optional<SourcePosition> deadAfter_;  // an unconditional jump: nothing after it is read
    bool cutOff_ = false;
    // Die rolls and value changes met since the last choice or pause, each
    // with the count of sections opened before it.
    struct Repeated {
        SectionStart command;
        int sectionsOpened = 0;
    };
    std::vector<Repeated> repeatedOnResume_;
    // Sections are counted as they open; of those open now, the number of the
    // latest to open (0: none open).
    int sectionsOpened_ = 0;
    int visitOpenedAs_ = 0;
    int valueOpenedAs_ = 0;
    // A jump leaves the paragraph from every change that no section opened
    // since (and still open) can skip it past.
    void leaveFromChanges();
    // Option numbers "N)" in the text since the last choice.
    std::set<int> listedOptions_;
    int pendingDigit_ = -1;
    int previousText_ = -1;
    int openParentheses_ = 0;  // on the current line
    int visibleColumn_ = 0;     // the text's characters on the current line
    int wideLineReported_ = 0;  // the last line reported too wide
    std::optional<SourcePosition> lastEnd_;  // the last end command met
    // The value tests of the value sections still open, while no value has
    // changed since: a test opened inside them must be able to hold too.
    std::vector<ValueTest> openValueTests_;
    void checkNestedValueTest(char letter, const Operands& read, const SourcePosition& at);
};

std::int32_t Scanner::field(char letter, bool quiet) {
    const SourcePosition at = cursor_.here();
    std::string digits;
    for (int i = 0; i < 3; ++i) {
        const int byte = cursor_.next();
        if (byte == kEnd) {
            if (!cutOff_ && !quiet) {
                report(Severity::Error, at,
                       std::string("comando ^") + letter + " interrotto dalla fine del file");
            }
            cutOff_ = true;
            return kUnreadable;
        }
        digits.push_back(static_cast<char>(byte));
    }
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            if (quiet) return kUnreadable;
            report(Severity::Error, at,
                   std::string("operando di ^") + letter + " non numerico: \"" + quoteOperand(digits, limits_.codepage) +
                       "\" (servono tre cifre)");
            return kUnreadable;
        }
    }
    return std::stoi(digits);
}

int Scanner::operationLetter(char letter) {
    const SourcePosition at = cursor_.here();
    const int operation = cursor_.next();
    if (operation == kEnd) {
        report(Severity::Error, at, std::string("comando ^") + letter + " interrotto dalla fine del file");
        cutOff_ = true;
        return 0;
    }
    if (!narrator::isOperationLetter(operation)) {
        report(Severity::Error, at,
               std::string("lettera di operazione ") + describeByte(operation) + " dopo ^" + letter +
                   " non valida (a, r o s): il comando non fa nulla e le cifre seguenti si vedono come testo");
        return 0;
    }
    return operation;
}

void Scanner::checkCharacter(std::int32_t character, const SourcePosition& at) {
    if (character == kUnreadable || !limits_.charactersKnown) return;
    if (character < 1 || character > limits_.characters) {
        report(Severity::Error, at,
               "il personaggio " + std::to_string(character) + " non esiste (chars.dat ne ha " +
                   std::to_string(limits_.characters) + ")");
    }
}

void Scanner::checkIndex(std::int32_t index, const SourcePosition& at, bool mustBeNamed) {
    if (index == kUnreadable) return;
    if (index >= kValueSlots) {
        report(Severity::Error, at,
               "indice di valore " + std::to_string(index) + " fuori dall'intervallo 0-29");
    } else if (mustBeNamed && limits_.parametersKnown && index >= limits_.parameters) {
        report(Severity::Warning, at,
               "il valore " + std::to_string(index) + " non ha un nome in para.dat (ne ha " +
                   std::to_string(limits_.parameters) + "): statlist e castlist non lo mostrano");
    }
}

void Scanner::checkParagraph(std::int32_t paragraph, const SourcePosition& at) {
    if (paragraph == kUnreadable) return;
    if (paragraph < 1 || paragraph > limits_.paragraphs) {
        std::string message = "il paragrafo " + std::to_string(paragraph) + " non esiste (main.adv ne ha " +
                              std::to_string(limits_.paragraphs) + ")";
        if (limits_.unlistedByNumber != nullptr) {
            const auto unlisted = limits_.unlistedByNumber->find(paragraph);
            if (unlisted != limits_.unlistedByNumber->end()) {
                message += ": il file \"" + unlisted->second +
                           "\" ha quel numero ma main.adv non lo elenca (componi --dai-file --sovrascrivi lo aggiunge)";
            }
        }
        report(Severity::Error, at, message);
    }
}

void Scanner::checkParameter(std::int32_t parameter, const SourcePosition& at) {
    if (parameter != kUnreadable && limits_.parametersKnown && parameter >= limits_.parameters) {
        report(Severity::Error, at,
               "il parametro " + std::to_string(parameter) + " non ha un nome (para.dat ne ha " +
                   std::to_string(limits_.parameters) + ")");
    }
}

void Scanner::noteRepeatedOnResume(char letter, const SourcePosition& at) {
    repeatedOnResume_.push_back({{letter, at}, sectionsOpened_});
}

void Scanner::leaveFromChanges() {
    const int latestOpen = std::max(visitOpenedAs_, valueOpenedAs_);
    std::erase_if(repeatedOnResume_, [&](const Repeated& change) { return change.sectionsOpened >= latestOpen; });
}

// A reader who stops at a choice resumes by entering its paragraph again, so
// what came before the choice in the paragraph happens once more.
void Scanner::warnRepeatedOnResume(const SourcePosition& promptAt, bool pause) {
    const std::string prompt = pause ? "pausa" : "scelta";
    for (const auto& [command, opened] : repeatedOnResume_) {
        report(Severity::Warning, command.position,
               std::string(command.letter == '6' ? "il dado (^6)" : "il cambio di valore (^") +
                   (command.letter == '6' ? "" : std::string(1, command.letter) + ")") + " viene prima della " +
                   prompt + " della riga " + std::to_string(promptAt.line) + ": chi si ferma alla " + prompt +
                   " e riprende la lettura lo ripete");
    }
    repeatedOnResume_.clear();
}

// A digit followed by ")" at the start of a word names an option ("1) il
// bosco"); the list counts when it starts at 1.
void Scanner::noteTextByte(int byte, const SourcePosition&) {
    const bool wordStart = previousText_ == -1 || previousText_ == ' ' || previousText_ == '\t' ||
                           previousText_ == '\n';
    if (pendingDigit_ >= 0 && byte == ')') listedOptions_.insert(pendingDigit_);
    // A number inside parentheses ("(vedi 3)") is no option.
    pendingDigit_ = wordStart && openParentheses_ == 0 && byte >= '1' && byte <= '9' ? byte - '0' : -1;
    if (byte == '(') ++openParentheses_;
    if (byte == ')' && openParentheses_ > 0) --openParentheses_;
    if (byte == '\n') openParentheses_ = 0;
    previousText_ = byte;
}

void Scanner::checkListedOptions(int optionCount, const SourcePosition& choiceAt) {
    const int listed = listedOptions_.empty() ? 0 : *listedOptions_.rbegin();
    const bool aList = listedOptions_.count(1) != 0;
    listedOptions_.clear();
    pendingDigit_ = -1;
    if (!aList || optionCount < 1 || listed == optionCount) return;
    report(Severity::Warning, choiceAt,
           "il testo prima della scelta elenca " + std::to_string(listed) + (listed == 1 ? " opzione" : " opzioni") +
               " (1) ... " + std::to_string(listed) + ")) ma ^s" + std::to_string(optionCount) + " ne offre " +
               std::to_string(optionCount) +
               (listed > optionCount ? ": chi risponde " + std::to_string(optionCount + 1) +
                                           " si sente richiedere la scelta senza sapere perché"
                                     : ": le opzioni in più non sono descritte"));
}

// The reader sees the text of a line, not its commands: each character of
// text moves the column on (once, at its first byte), a command and its
// operands do not. A line wider than the terminal is reported once, at its
// first character past the widest column.
void Scanner::noteColumn(int byte, const SourcePosition& at) {
    if (byte == '\n') {
        visibleColumn_ = 0;
        return;
    }
    const bool continuation =
        limits_.codepage == narrator::Codepage::None && common::isUtf8Continuation(static_cast<unsigned char>(byte));
    if (continuation || ++visibleColumn_ <= kWidestLine || at.line == wideLineReported_) return;
    wideLineReported_ = at.line;
    report(Severity::Warning, at,
           "riga più larga di " + std::to_string(kWidestLine) +
               " caratteri: in un terminale di 80 colonne va a capo dove capita");
}

// The operands of one command, read by its form as the player reads them:
// each three-digit field, the operation letter, the option count and its
// paragraph fields, the selector. Reading stops where the player's does: at
// an operation letter or an option count that is not one, or at the end.
Scanner::Operands Scanner::readOperands(const narrator::CommandForm& form) {
    const char letter = form.letter;
    Operands read;
    for (std::size_t i = 0; i < form.operandCount && !cutOff_; ++i) {
        const SourcePosition fieldAt = cursor_.here();
        switch (form.operands[i]) {
            case narrator::Operand::Paragraph: {
                const std::int32_t target = field(letter);
                checkParagraph(target, fieldAt);
                read.paragraphs.push_back(target);
                break;
            }
            case narrator::Operand::Character: {
                const std::int32_t character = field(letter);
                checkCharacter(character, fieldAt);
                read.fields.push_back(character);
                break;
            }
            case narrator::Operand::ValueIndex: {
                const std::int32_t index = field(letter);
                if (letter == 'f') {
                    checkParameter(index, fieldAt);
                } else {
                    // The value a value jump reads may be a hidden one.
                    checkIndex(index, fieldAt, letter != 'r');
                }
                read.fields.push_back(index);
                break;
            }
            case narrator::Operand::Literal: read.fields.push_back(field(letter)); break;
            case narrator::Operand::Operation:
                read.operation = operationLetter(letter);
                if (read.operation == 0) return read;
                break;
            case narrator::Operand::OptionCount: {
                const int count = cursor_.next();
                if (count == kEnd) {
                    report(Severity::Error, fieldAt, "comando ^s interrotto dalla fine del file");
                    cutOff_ = true;
                    return read;
                }
                if (count < '0' || count > '9') {
                    report(Severity::Error, fieldAt,
                           "il numero di opzioni di ^s deve essere una cifra, non " + describeByte(count));
                    return read;
                }
                read.optionCount = count - '0';
                if (count == '0') {
                    report(Severity::Warning, fieldAt,
                           "una scelta con 0 opzioni accetta solo la risposta 0, che porta al primo "
                           "paragrafo indicato");
                }
                // ^s0 still has one field: the answer 0 chooses it.
                for (int option = 1; option <= std::max(read.optionCount, 1) && !cutOff_; ++option) {
                    const SourcePosition targetAt = cursor_.here();
                    // Past the first, a target that is not there is a choice
                    // with fewer targets than its count.
                    const std::int32_t target = field(letter, option > 1);
                    if (target == kUnreadable && option > 1) {
                        report(Severity::Error, targetAt,
                               "^s" + std::to_string(read.optionCount) + " vuole " +
                                   std::to_string(read.optionCount) + " paragrafi, ne trovo " +
                                   std::to_string(option - 1) + ": chi sceglie " + std::to_string(option) +
                                   " o più incontra un guasto");
                        read.whole = false;
                        return read;
                    }
                    checkParagraph(target, targetAt);
                    read.paragraphs.push_back(target);
                }
                break;
            }
            case narrator::Operand::Selector: {
                const int selector = cursor_.next();
                if (selector == kEnd) {
                    report(Severity::Error, fieldAt, "comando ^$ interrotto dalla fine del file");
                    cutOff_ = true;
                } else if (selector < '1' || selector > '3') {
                    report(Severity::Warning, fieldAt,
                           "selettore di ^$ " + describeByte(selector) + " non valido (1, 2 o 3): non scrive nulla");
                }
                break;
            }
        }
    }
    read.whole = !cutOff_;
    return read;
}

// Value sections inside one another share their end and show only when
// every test holds: a test that cannot hold with an outer one hides its text
// for good, most often because a "@" between two sibling sections is missing.
void Scanner::checkNestedValueTest(char letter, const Operands& read, const SourcePosition& at) {
    const std::size_t fieldCount = comparesWithLiteral(letter) ? 3 : 4;
    if (!read.whole || read.fields.size() != fieldCount ||
        std::find(read.fields.begin(), read.fields.end(), kUnreadable) != read.fields.end()) {
        return;
    }
    ValueTest test{letter, read.fields[0], read.fields[1], 0, 0, 0, at};
    if (fieldCount == 3) {
        test.literal = read.fields[2];
    } else {
        test.otherCharacter = read.fields[2];
        test.otherIndex = read.fields[3];
    }
    for (const ValueTest& outer : openValueTests_) {
        if (canHoldTogether(outer, test)) continue;
        report(Severity::Warning, at,
               std::string("la sezione di ^") + letter + " si apre dentro quella di ^" + outer.letter +
                   " della riga " + std::to_string(outer.at.line) +
                   ", ancora aperta, e le due condizioni non possono valere insieme: il suo testo non sarà mai "
                   "mostrato. Se sono due sezioni una dopo l'altra, chiudi la prima con '@' prima di aprire l'altra");
        break;
    }
    openValueTests_.push_back(test);
}

bool Scanner::namesAValue(const Operands& read) const {
    if (read.fields.size() != 2) return false;
    const std::int32_t character = read.fields[0];
    const std::int32_t index = read.fields[1];
    if (character == kUnreadable || index == kUnreadable || character < 1 || index >= kValueSlots) return false;
    return !limits_.charactersKnown || character <= limits_.characters;
}

void Scanner::command(char letter, const SourcePosition& at) {
    if (letter != 'e' && letter != narrator::kVisitSectionEnd && letter != narrator::kValueSectionEnd) noteGoingOn(at);
    const narrator::CommandForm* form = narrator::findCommandForm(letter);
    if (form == nullptr) {
        if (letter == narrator::kVisitSectionEnd) {
            openVisit_.reset();  // ends a visit section silently
            visitOpenedAs_ = 0;
        } else if (letter == narrator::kValueSectionEnd) {
            openValue_.reset();  // ends a value section silently
            openValueTests_.clear();
            valueOpenedAs_ = 0;
        } else {
            report(Severity::Warning, at,
                   (letter > 0x20 && letter < 0x7F ? "comando sconosciuto ^" + std::string(1, letter)
                                                   : "\"^\" seguito dal byte " + describeByte(letter)) +
                       ": non fa nulla");
        }
        return;
    }
    const bool conditional = insideSection();
    const Operands read = readOperands(*form);
    if (form->sectionEnd != 0) {
        scan_.sections.push_back({letter, at});
        std::optional<SectionStart>& open = form->sectionEnd == narrator::kVisitSectionEnd ? openVisit_ : openValue_;
        // Value sections inside one another share their end and show when
        // every test holds; visit tests exclude one another, so a visit
        // section inside another of a different visit never shows.
        if (form->sectionEnd == narrator::kVisitSectionEnd && open && open->letter != letter) {
            report(Severity::Warning, at,
                   std::string("la sezione di ^") + letter + " si apre dentro quella di ^" + open->letter +
                       " della riga " + std::to_string(open->position.line) +
                       ", ancora aperta: le sezioni di visita non si annidano (il primo '~' le chiude tutte e "
                       "due) e questa vale solo quando vale anche ^" + open->letter +
                       ", cioè mai: il suo testo non sarà mai mostrato. Chiudi la prima con '~' prima di aprire "
                       "l'altra");
        }
        if (form->sectionEnd == narrator::kValueSectionEnd) checkNestedValueTest(letter, read, at);
        open = SectionStart{letter, at};
        (form->sectionEnd == narrator::kVisitSectionEnd ? visitOpenedAs_ : valueOpenedAs_) = ++sectionsOpened_;
        return;
    }
    // A value that changes may make a test hold that did not before.
    if (form->category == narrator::Category::ValueChange || form->category == narrator::Category::Die) {
        openValueTests_.clear();
    }
    switch (letter) {
        case 'j':
            scan_.hasExit = true;
            leaveFromChanges();
            scan_.edges.push_back({ScriptEdge::Kind::Jump, read.paragraphs.front(), 0, 0, 0, conditional, at});
            if (!conditional) deadAfter_ = at;
            break;
        case 'r':
            scan_.hasExit = true;
            if (read.fields.size() == 2) {
                scan_.edges.push_back(
                    {ScriptEdge::Kind::ValueJump, 0, 0, read.fields[0], read.fields[1], conditional, at});
            }
            // With an operand that names no value the player reads on.
            if (namesAValue(read)) leaveFromChanges();
            if (!conditional && namesAValue(read)) deadAfter_ = at;
            break;
        case 's':
            if (read.optionCount < 0) break;  // no count: no choice
            warnRepeatedOnResume(at, false);
            checkListedOptions(read.optionCount, at);
            for (std::size_t option = 0; option < read.paragraphs.size(); ++option) {
                scan_.edges.push_back({ScriptEdge::Kind::Choice, read.paragraphs[option],
                                       static_cast<int>(option) + 1, 0, 0, conditional, at});
            }
            scan_.hasExit = true;
            if (!conditional) deadAfter_ = at;
            break;
        case 'e':
            scan_.hasEnd = true;
            lastEnd_ = at;
            if (!conditional && !scan_.endAt) scan_.endAt = at;
            break;
        case 'w': warnRepeatedOnResume(at, true); break;
        case '6':
            noteRepeatedOnResume(letter, at);
            if (limits_.charactersKnown && limits_.characters < 1) {
                report(Severity::Error, at, "^6 scrive il dado nel personaggio 1, che non esiste");
            }
            break;
        case 'm':
            // Setting a value to a number gives the same value when repeated.
            if (read.operation != 0 && read.operation != narrator::kReplace) noteRepeatedOnResume(letter, at);
            break;
        case 'M':
        case 't':
            if (read.operation != 0) noteRepeatedOnResume(letter, at);
            break;
        default: break;
    }
}

ParagraphScan Scanner::scan() {
    for (;;) {
        const SourcePosition at = cursor_.here();
        const int byte = cursor_.next();
        if (byte == kEnd || cutOff_) break;
        if (deadAfter_) {
            if (byte == ' ' || byte == '\t' || byte == '\n') continue;
            report(Severity::Warning, at,
                   "questo testo viene dopo un salto senza condizioni (riga " +
                       std::to_string(deadAfter_->line) + ") e non sarà mai mostrato");
            break;
        }
        if (scan_.endAt && !scan_.textAfterEnd && byte != ' ' && byte != '\t' && byte != '\n' && byte != '^') {
            scan_.textAfterEnd = at;
        }
        if (byte != '^') {
            noteTextByte(byte, at);
            noteColumn(byte, at);
            if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '~' && byte != '@') noteGoingOn(at);
        }
        if (byte == '~') {
            openVisit_.reset();
            visitOpenedAs_ = 0;
            continue;
        }
        if (byte == '@') {
            openValue_.reset();
            openValueTests_.clear();
            valueOpenedAs_ = 0;
            continue;
        }
        if (byte != '^') continue;
        const int letter = cursor_.next();
        if (letter == kEnd) break;
        command(static_cast<char>(letter), at);
        scan_.commands.push_back({static_cast<char>(letter), at.offset, cursor_.offset()});
    }
    for (const auto& open : {openVisit_, openValue_}) {
        if (!open) continue;
        const auto marker = static_cast<char>(narrator::findCommandForm(open->letter)->sectionEnd);
        report(Severity::Warning, open->position,
               std::string("la sezione di ^") + open->letter + " non si chiude mai con '" + marker +
                   "': quando la condizione non vale, nasconde tutto il resto del paragrafo");
    }
    return std::move(scan_);
}

}  // namespace

std::string formatDiagnostic(const Diagnostic& diagnostic) {
    return diagnostic.file + ":" + std::to_string(diagnostic.position.line) + ":" +
           std::to_string(diagnostic.position.column) + ": " +
           (diagnostic.severity == Severity::Error ? "errore: " : "avviso: ") + diagnostic.message;
}

ParagraphScan scanParagraph(const std::string& fileName, std::span<const unsigned char> bytes,
                            const StoryLimits& limits) {
    return Scanner(fileName, bytes, limits).scan();
}

}  // namespace checker
