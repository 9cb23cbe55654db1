/*
 * Turns the coverage findings into report text. Each public function formats one line per entry
 * and passes the lines to section, which writes a heading and either the lines, indented, or the
 * word for none.
 */
#include "programs/coverage_report.h"

#include <cstdint>

#include "common/formatted.h"

namespace programs {

namespace {
// A heading, then its lines, or the word for none on the heading's line.
std::string section(const std::string& heading, const std::vector<std::string>& lines, const char* none) {
    // A heading "X" with no lines and "nessuno" gives "\nX: nessuno\n"; with lines "a" and "b" it
    // gives "\nX:\n  a\n  b\n".
    std::string text = "\n" + heading + ":" + (lines.empty() ? std::string(" ") + none : std::string()) + "\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}
}  // namespace

std::string neverEnteredText(const std::vector<ParagraphNamed>& paragraphs) {
    std::vector<std::string> lines;
    for (const ParagraphNamed& paragraph : paragraphs) {
        lines.push_back(std::to_string(paragraph.number) + " " + paragraph.fileName);
    }
    return section("Paragrafi mai raggiunti", lines, "nessuno");
}

std::string neverShownText(const std::vector<SectionNamed>& sections) {
    std::vector<std::string> lines;
    for (const SectionNamed& s : sections) {
        lines.push_back(common::formatted("%s:%d:%d (paragrafo %d, ^%c)", s.file.c_str(), s.line, s.column,
                                          s.paragraph, s.letter));
    }
    return section("Sezioni condizionali mai mostrate", lines, "nessuna");
}

std::string valueRangesText(const std::vector<ValueRangeNamed>& ranges) {
    std::vector<std::string> lines;
    for (const ValueRangeNamed& range : ranges) {
        // Only an inexact range spanning the whole int32 range is shown as unlimited. An exact
        // range with those same bounds still prints its numbers.
        const bool anyValue = !range.exact && range.low == INT32_MIN && range.high == INT32_MAX;
        lines.push_back(std::to_string(range.character) + " " + range.characterName + ", " + range.valueName + ": " +
                        (anyValue ? std::string("senza limite (cambia in un giro che si può ripetere)")
                                  : std::to_string(range.low) + " .. " + std::to_string(range.high) +
                                        (range.exact ? "" : " (un limite, non esatto)")));
    }
    return section("Valori alle scelte, alle pause e alla fine (minimo .. massimo)", lines, "nessuno");
}

}  // namespace programs
