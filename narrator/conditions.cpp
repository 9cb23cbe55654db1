// Conditional sections: visit tests (sections end at "~") and value tests
// (sections end at "@"). A section whose condition holds is simply read on;
// one whose condition fails is skipped unseen through its end marker.
#include "narrator/narrator.h"
#include "narrator/script.h"

namespace narrator {

namespace {

bool compareByLetter(int letter, std::int32_t left, std::int32_t right) {
    switch (letter) {
        case '!':
        case 'V': return left == right;
        case '(':
        case '<': return left < right;
        default: return left > right;  // ')' and '>'
    }
}
}  // namespace

void Narrator::skipSection(int endMarker) { text_.skipThrough(static_cast<unsigned char>(endMarker)); }

void Narrator::decideSection(bool shown, int letter, std::int64_t commandOffset) {
    noteCommandRead();
    if (observer_ != nullptr) observer_->sectionDecided(currentParagraph_, commandOffset, shown);
    if (!shown) skipSection(findCommandForm(letter)->sectionEnd);
}

void Narrator::visitTest(int letter, std::int64_t commandOffset) {
    const std::int32_t visits = currentEntry_.visits;
    bool shown = false;
    switch (letter) {
        case '1': shown = visits == 1; break;
        case '2': shown = visits == 2; break;
        case '3': shown = visits == 3; break;
        default: shown = visits > 3; break;  // 'd'
    }
    decideSection(shown, letter, commandOffset);
}

// "!", "(", ")": value(c1, k1) against value(c2, k2). An operand that names
// nothing skips the section.
void Narrator::valueTest(int letter, std::int64_t commandOffset) {
    const std::int32_t c1 = readThreeDigitField();
    const std::int32_t k1 = readThreeDigitField();
    const std::int32_t c2 = readThreeDigitField();
    const std::int32_t k2 = readThreeDigitField();
    std::int32_t left = 0;
    std::int32_t right = 0;
    const bool shown = loadValue(c1, k1, left) && loadValue(c2, k2, right) &&
                       compareByLetter(letter, left, right);
    decideSection(shown, letter, commandOffset);
}

// "V", "<", ">": value(c1, k1) against a literal of three digits.
void Narrator::literalTest(int letter, std::int64_t commandOffset) {
    const std::int32_t c1 = readThreeDigitField();
    const std::int32_t k1 = readThreeDigitField();
    const std::int32_t literal = readThreeDigitField();
    std::int32_t left = 0;
    const bool shown = loadValue(c1, k1, left) && literal != kNoNumber &&
                       compareByLetter(letter, left, literal);
    decideSection(shown, letter, commandOffset);
}

}  // namespace narrator
