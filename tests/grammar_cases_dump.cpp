// Writes a test of the editors' grammars from the script's table: a line for
// every command, with sample operands, that no grammar may mark as an
// unknown command; the section ends written with "^" ("^~", "^@"), which the
// player reads as ends too; and a "^" before a letter that is no command,
// which must be marked. Usage: grammar_cases_dump tmgrammar|lines
//   tmgrammar  a vscode-tmgrammar-test file for the TextMate grammar
//   lines      the sample lines alone, one a line, the unknown one last
#include <cstdio>
#include <string>
#include <string_view>

#include "narrator/script.h"

namespace {

constexpr std::string_view kIllegal = "invalid.illegal.command.talewise";

// A command as an author writes it, with operands that fit its form.
std::string sampleOf(const narrator::CommandForm& form) {
    std::string text = "^";
    text.push_back(form.letter);
    for (std::size_t i = 0; i < form.operandCount; ++i) {
        switch (form.operands[i]) {
            case narrator::Operand::Operation: text += narrator::kAdd; break;
            case narrator::Operand::Selector: text += '1'; break;
            case narrator::Operand::OptionCount: text += "2002003"; break;
            default: text += "001"; break;
        }
    }
    if (form.sectionEnd != 0) text += "testo" + std::string(1, static_cast<char>(form.sectionEnd));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool tmgrammar = mode == "tmgrammar";
    if (!tmgrammar && mode != "lines") {
        std::fputs("usage: grammar_cases_dump tmgrammar|lines\n", stderr);
        return 2;
    }
    if (tmgrammar) std::puts("# SYNTAX TEST \"source.talewise\" \"every command of the script's table\"");
    auto line = [&](const std::string& text, bool known) {
        std::puts(text.c_str());
        if (tmgrammar) std::printf("# <- %s%.*s\n", known ? "- " : "", static_cast<int>(kIllegal.size()), kIllegal.data());
    };
    for (const narrator::CommandForm& form : narrator::kCommandForms) line(sampleOf(form), true);
    line(std::string("^") + static_cast<char>(narrator::kVisitSectionEnd), true);
    line(std::string("^") + static_cast<char>(narrator::kValueSectionEnd), true);
    line("^x", false);
    return 0;
}
