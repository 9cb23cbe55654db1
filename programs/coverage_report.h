// The parts of a report that the play-tester and the explorer share, in the
// same words: the paragraphs never entered, the conditional sections never
// shown, and the range of every named value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace programs {

struct ParagraphNamed {
    std::int32_t number = 0;
    std::string fileName;
};

struct SectionNamed {
    std::string file;
    int line = 0;
    int column = 0;
    std::int32_t paragraph = 0;
    char letter = 0;
};

struct ValueRangeNamed {
    std::int32_t character = 0;
    std::string characterName;
    std::string valueName;
    std::int32_t low = 0;
    std::int32_t high = 0;
    bool exact = true;  // false: a bound that holds every value, not the least and greatest
};

// "\nParagrafi mai raggiunti:" and a line each, or " nessuno".
std::string neverEnteredText(const std::vector<ParagraphNamed>& paragraphs);
// "\nSezioni condizionali mai mostrate:" and a line each, or " nessuna".
std::string neverShownText(const std::vector<SectionNamed>& sections);
// "\nValori alle scelte, alle pause e alla fine (minimo .. massimo):" and a
// line each, or " nessuno".
std::string valueRangesText(const std::vector<ValueRangeNamed>& ranges);

}  // namespace programs
