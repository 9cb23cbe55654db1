// The player and the checker read every command by the same forms: each
// letter, with its operands whole, cut short at every byte, and with each
// operand byte replaced by one that is not a digit, takes exactly the same
// bytes in both. The explorer's command reader, which must hold for every
// reading, looks at least as far as the player, and exactly as far when the
// operands are whole.
#include <gtest/gtest.h>

#include "memory_story.h"
#include "narrator/script.h"
#include "checker/script_scan.h"

namespace {

using narrator::Operand;

const std::vector<testing_support::Character> kCast = {{"Eroe", {5, 3}}, {"Orco", {7, 3}}, {"Mago", {1}}};
const std::vector<std::string> kParameters = {"forza", "vita"};

// The operands a command takes when all are there and valid.
std::string wholeOperands(const narrator::CommandForm& form) {
    std::string text;
    for (std::size_t i = 0; i < form.operandCount; ++i) {
        switch (form.operands[i]) {
            case Operand::Paragraph: text += "002"; break;
            case Operand::Character: text += "001"; break;
            case Operand::ValueIndex: text += "001"; break;
            case Operand::Literal: text += "005"; break;
            case Operand::Operation: text += "a"; break;
            case Operand::OptionCount: text += "2002003"; break;
            case Operand::Selector: text += "1"; break;
        }
    }
    return text;
}

class ExtentsRead final : public narrator::RunObserver {
public:
    void commandRead(std::int32_t paragraph, std::int64_t from, std::int64_t to) override {
        if (paragraph == 1) extents.emplace_back(from, to);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
};

// The bytes the player takes for the first command of paragraph 1.
std::optional<std::pair<std::int64_t, std::int64_t>> playerExtent(const std::string& text, const std::string& typed) {
    testing_support::MemoryStory story({text, "due", "tre"}, kCast, kParameters);
    narrator::ScriptedConsole console(typed);
    narrator::FixedClock clock(1);
    narrator::Narrator narrator(story.story, console, clock);
    ExtentsRead observer;
    narrator.setObserver(&observer);
    narrator.runParagraph(1);
    if (observer.extents.empty()) return std::nullopt;
    return observer.extents.front();
}

std::optional<std::pair<std::int64_t, std::int64_t>> checkerExtent(const std::string& text) {
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    checker::StoryLimits limits;
    limits.paragraphs = 3;
    limits.characters = 3;
    limits.parameters = 2;
    const checker::ParagraphScan scan = checker::scanParagraph("p1.txt", bytes, limits);
    if (scan.commands.empty()) return std::nullopt;
    return std::make_pair(scan.commands.front().from, scan.commands.front().to);
}

// The explorer's reader on whole operands: the fields, the operation and a
// choice's targets, as written.
TEST(ScriptAgreement, TheCommandReaderGivesEveryOperand) {
    const std::vector<unsigned char> move{'^', 'M', 'a', '0', '0', '2', '0', '0', '1', '0', '0', '1', '0', '0', '3'};
    const narrator::CommandOperands read = narrator::readOperands(move, 1);
    ASSERT_NE(read.form, nullptr);
    EXPECT_EQ(read.letterOperand, 'a');
    EXPECT_EQ(read.fields[1], 2);
    EXPECT_EQ(read.fields[2], 1);
    EXPECT_EQ(read.fields[3], 1);
    EXPECT_EQ(read.fields[4], 3);
    EXPECT_EQ(read.end, move.size());
    const std::vector<unsigned char> choice{'^', 's', '2', '0', '1', '2', 'x', '3', '4'};
    const narrator::CommandOperands options = narrator::readOperands(choice, 1);
    EXPECT_EQ(options.optionCount, 2);
    EXPECT_EQ(options.targets, (std::vector<std::optional<std::int32_t>>{12, std::nullopt}));
    EXPECT_EQ(narrator::readOperands(choice, 6).form, nullptr);
}

TEST(ScriptAgreement, EveryCommandTakesTheSameBytesInThePlayerAndTheChecker) {
    std::vector<std::pair<char, std::string>> commands;
    for (const narrator::CommandForm& form : narrator::kCommandForms) {
        const std::string whole = wholeOperands(form);
        commands.emplace_back(form.letter, whole + "Z");
        for (std::size_t cut = 0; cut < whole.size(); ++cut) commands.emplace_back(form.letter, whole.substr(0, cut));
        for (std::size_t at = 0; at < whole.size(); ++at) {
            std::string changed = whole;
            changed[at] = 'x';
            commands.emplace_back(form.letter, changed + "Z");
            changed[at] = '\r';  // dropped by both, wherever it stands
            commands.emplace_back(form.letter, changed + "Z");
        }
    }
    for (const char letter : {'x', '~', '@', '^', ' '}) commands.emplace_back(letter, "001Z");

    int compared = 0;
    for (const auto& [letter, operands] : commands) {
        const std::string text = std::string("ab^") + letter + operands;
        // A choice is answered with its last option, so that every field is read.
        const std::size_t count = operands.find_first_not_of('\r');
        const std::string typed =
            letter == 's' && count != std::string::npos ? std::string(1, operands[count]) + "\n\n" : "\n";
        const auto player = playerExtent(text, typed);
        const auto checker = checkerExtent(text);
        ASSERT_TRUE(player.has_value()) << text;
        ASSERT_TRUE(checker.has_value()) << text;
        EXPECT_EQ(*player, *checker) << "^" << letter << " in " << testing::PrintToString(text);
        if (operands.find('\r') == std::string::npos) {
            const std::vector<unsigned char> bytes(text.begin(), text.end());
            const narrator::CommandOperands read = narrator::readOperands(bytes, 3);
            const auto reached = static_cast<std::int64_t>(std::min(read.end, bytes.size()));
            EXPECT_GE(reached, player->second) << "^" << letter << " in " << testing::PrintToString(text);
            const narrator::CommandForm* form = narrator::findCommandForm(letter);
            if (form != nullptr && operands == wholeOperands(*form) + "Z") {
                EXPECT_EQ(reached, player->second) << "^" << letter;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 300);
}

// What each command means, as the table says it, is what the player does
// and what the checker expects: every visit test shows its section at the
// visit counts the table names; every value test at the relation it names;
// every section closes at its marker; the operands lie where the table puts
// them.
TEST(ScriptMeaning, EveryFormMeansInThePlayerAndTheCheckerWhatTheTableSays) {
    int visitTests = 0;
    int valueTests = 0;
    for (const narrator::CommandForm& form : narrator::kCommandForms) {
        const std::string command = std::string("^") + form.letter + wholeOperands(form);
        // The operands end where the table's offsets say.
        const std::vector<unsigned char> bytes(command.begin(), command.end());
        EXPECT_EQ(narrator::readOperands(bytes, 1).end,
                  2 + narrator::operandOffset(form, form.operandCount) +
                      (form.operandCount > 0 && form.operands[0] == Operand::OptionCount ? 2 * narrator::kFieldDigits : 0))
            << form.letter;
        if (form.visits != 0) {
            ++visitTests;
            // Paragraph 2 entered five times (Mago's value 0 counts from 1 to
            // 6): "*~" at each visit the test shows, its end marker shown too.
            testing_support::MemoryStory story(
                {"^j002", command + "*~^ma003000001^<003000006^j002^@"}, kCast, kParameters);
            story.run();
            std::string expected;
            for (int visit = 1; visit <= 5; ++visit) expected += narrator::visitTestHolds(form, visit) ? "*~" : "";
            EXPECT_EQ(story.output(), expected) << form.letter;
        }
        if (form.comparison != narrator::Comparison::None) {
            ++valueTests;
            // Value 1 of Eroe (3) against 2, 3 and 4: a literal, or value 1 of Mago, set first.
            for (const std::int32_t right : {2, 3, 4}) {
                const bool literal = form.operands[2] == Operand::Literal;
                const std::string test = std::string("^") + form.letter + "001001" +
                                         (literal ? "00" + std::to_string(right) : "003001");
                testing_support::MemoryStory story({"^mr003001" + std::string("00") + std::to_string(right) + test + "si@."},
                                                   kCast, kParameters);
                story.run();
                EXPECT_EQ(story.output(), narrator::comparisonHolds(form.comparison, 3, right) ? "si@." : ".")
                    << form.letter << " against " << right;
            }
        }
        if (form.sectionEnd != 0) {
            // Closed at its own marker the checker says nothing; at the other
            // one it says the section never closes, naming the right marker.
            const char other = form.sectionEnd == narrator::kVisitSectionEnd ? narrator::kValueSectionEnd
                                                                             : narrator::kVisitSectionEnd;
            checker::StoryLimits limits;
            limits.paragraphs = 3;
            limits.characters = 3;
            limits.parameters = 2;
            for (const char marker : {static_cast<char>(form.sectionEnd), other}) {
                const std::string text = command + "testo" + marker;
                const std::vector<unsigned char> scanned(text.begin(), text.end());
                const auto scan = checker::scanParagraph("p1.txt", scanned, limits);
                const bool open = std::any_of(scan.diagnostics.begin(), scan.diagnostics.end(), [&](const auto& d) {
                    return d.message.find(std::string("non si chiude mai con '") + static_cast<char>(form.sectionEnd) +
                                          "'") != std::string::npos;
                });
                EXPECT_EQ(open, marker == other) << form.letter << " closed by " << marker;
            }
        }
    }
    EXPECT_EQ(visitTests, 4);
    EXPECT_EQ(valueTests, 6);
}

}  // namespace
