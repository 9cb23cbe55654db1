// Conditional sections: visit tests (sections end at "~") and value tests
// (sections end at "@"). A section whose condition holds is simply read on;
// one whose condition fails is skipped unseen through its end marker.
#include "narrator/narrator.h"
#include "narrator/script.h"

namespace narrator {

void Narrator::skipSection(int endMarker) { text_.skipThrough(static_cast<unsigned char>(endMarker)); }

void Narrator::decideSection(bool shown, int letter, std::int64_t commandOffset) {
    noteCommandRead();
    if (observer_ != nullptr) observer_->sectionDecided(currentParagraph_, commandOffset, shown);
    if (!shown) skipSection(findCommandForm(letter)->sectionEnd);
}

void Narrator::visitTest(int letter, std::int64_t commandOffset) {
    decideSection(visitTestHolds(*findCommandForm(letter), currentEntry_.visits), letter, commandOffset);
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
                       comparisonHolds(findCommandForm(letter)->comparison, left, right);
    decideSection(shown, letter, commandOffset);
}

// "V", "<", ">": value(c1, k1) against a literal of three digits.
void Narrator::literalTest(int letter, std::int64_t commandOffset) {
    const std::int32_t c1 = readThreeDigitField();
    const std::int32_t k1 = readThreeDigitField();
    const std::int32_t literal = readThreeDigitField();
    std::int32_t left = 0;
    const bool shown = loadValue(c1, k1, left) && literal != kNoNumber &&
                       comparisonHolds(findCommandForm(letter)->comparison, left, literal);
    decideSection(shown, letter, commandOffset);
}

}  // namespace narrator
