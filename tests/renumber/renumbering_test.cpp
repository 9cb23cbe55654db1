// Renumbering on stories in memory: the number maps, the targets rewritten
// where the player reads them (and nothing else), visits and the resume
// pointer following their paragraphs; and on random stories, the same
// readings before and after a shuffle.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "memory_story.h"
#include "renumber/renumbering.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

// newNumber[i] is the new number of old paragraph i+1.
TEST(NumberMaps, EachIsAPermutationOfTheNewNumbers) {
    // Inserting at 2 moves old paragraphs 2 to 4 up by one, leaving number 2 free for the new one.
    EXPECT_EQ(renumber::insertAt(4, 2, "x").newNumber, (std::vector<std::int32_t>{1, 3, 4, 5}));
    // Moving 2 to 4 places old 2 at 4, and old 3 and 4 each slide down one. Moving 4 to 2 below is
    // the reverse slide.
    EXPECT_EQ(renumber::moveTo(5, 2, 4).newNumber, (std::vector<std::int32_t>{1, 4, 2, 3, 5}));
    EXPECT_EQ(renumber::moveTo(5, 4, 2).newNumber, (std::vector<std::int32_t>{1, 3, 4, 2, 5}));
    EXPECT_EQ(renumber::swap(4, 2, 4).newNumber, (std::vector<std::int32_t>{1, 4, 3, 2}));
    // A removed paragraph maps to 0, and the ones after it close the gap: old 3 becomes 2, old 4
    // becomes 3.
    EXPECT_EQ(renumber::removeAt(4, 2).newNumber, (std::vector<std::int32_t>{1, 0, 2, 3}));
    // The shuffle depends only on its seed: the same seed gives the same map, and another seed
    // gives another.
    const auto shuffled = renumber::shuffle(40, 7, {5, 9}).newNumber;
    EXPECT_EQ(shuffled, renumber::shuffle(40, 7, {5, 9}).newNumber);
    EXPECT_NE(shuffled, renumber::shuffle(40, 8, {5, 9}).newNumber);
    // Paragraph 1 keeps its number even though only 5 and 9 are listed as fixed.
    EXPECT_EQ(shuffled[0], 1);
    EXPECT_EQ(shuffled[4], 5);
    EXPECT_EQ(shuffled[8], 9);
    // Forty distinct values whose largest is 40 is the spread a permutation of 1 to 40 would have.
    EXPECT_EQ(std::set<std::int32_t>(shuffled.begin(), shuffled.end()).size(), 40u);
    EXPECT_EQ(*std::max_element(shuffled.begin(), shuffled.end()), 40);
}

TEST(RenumberStory, RewritesTargetsWhereThePlayerReadsThem) {
    StoryText story;
    // The \r inside the ^s3 choice sits between its second and third fields. "Via: 002" is plain
    // text.
    story.paragraphTexts = {{"a.txt", "Via: 002 resta testo.\r\n^s3002\r003009^j001"},
                            {"b.txt", "^1^j003~Testo ^r001001 e ^$1j002."},
                            {"c.txt", "^mr001001002Fine.^e"}};
    story.characters = {{"Eroe", {0, 2}}};
    story.parameters = {"dado", "porta"};
    story::StoryFiles files = storyInMemory(story);
    // The adventure file lists the paragraph files in number order. It is built by hand here.
    files.adventure.bytes = adventureBytes({{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}}, 2);
    const checker::StoryCheck check = checker::checkStory(files);
    std::string problem;
    // swap(3, 2, 3) exchanges the numbers of paragraphs 2 and 3.
    const auto result = renumber::renumberStory(files, check, renumber::swap(3, 2, 3), problem);
    ASSERT_TRUE(result) << problem;
    // The choice's fields (a carriage return inside is dropped by the
    // player), not the text "002"; 9 names no paragraph and stays.
    EXPECT_EQ(toString(result->paragraphs.at("a.txt")), "Via: 002 resta testo.\r\n^s3003\r002009^j001");
    // ^j003 becomes ^j002. ^r001001 and ^$1j002 are left as written.
    EXPECT_EQ(toString(result->paragraphs.at("b.txt")), "^1^j002~Testo ^r001001 e ^$1j002.");
    // c.txt needs no change, so it is absent from the rewritten paragraphs.
    EXPECT_EQ(result->paragraphs.count("c.txt"), 0u);
    // Three targets are rewritten: the two choice fields in a.txt and the ^j in b.txt.
    EXPECT_EQ(result->targetsRewritten, 3u);
    // Column 15 of b.txt's first line is where its ^r starts.
    EXPECT_EQ(result->valueJumps, std::vector<std::string>{"b.txt:1:15"});
    // The number the value jump reads was put there by hand: said, not changed.
    EXPECT_EQ(result->valueJumpSources, std::vector<std::string>{"c.txt:1:1: ^mr mette 2 (ora il paragrafo 3)"});
    // The adventure now lists c.txt second and b.txt third.
    EXPECT_EQ(result->adventure, adventureBytes({{"a.txt", 1}, {"c.txt", 3}, {"b.txt", 2}}, 3));
}

TEST(RenumberStory, ATargetOfARemovedParagraphIsRefused) {
    StoryText story;
    story.paragraphTexts = {{"a.txt", "^j002"}, {"b.txt", "^e"}};
    const story::StoryFiles files = storyInMemory(story);
    const checker::StoryCheck check = checker::checkStory(files);
    // leadingTo lists the paragraphs whose targets reach paragraph 2. Here that is only a.txt,
    // which is paragraph 1.
    EXPECT_EQ(renumber::leadingTo(check, 2), std::vector<std::int32_t>{1});
    std::string problem;
    // Removing paragraph 2 would leave a.txt's ^j002 with nothing to reach, so renumberStory
    // returns nothing and explains why in problem.
    EXPECT_FALSE(renumber::renumberStory(files, check, renumber::removeAt(2, 2), problem));
    EXPECT_EQ(problem, "a.txt porta ancora al paragrafo 2, che si vuole togliere");
}

// A random story: choices, jumps, dice, visit and value sections, value
// changes; every target names a paragraph.
std::vector<std::string> randomStory(std::mt19937& random, int count) {
    // Pads to three digits: 1000 + 7 gives "1007", and substr(1) leaves "007". This holds for n
    // below 1000.
    auto number = [&](int n) { return std::to_string(1000 + n).substr(1); };
    // Picks a target between 1 and count, so every generated target names a paragraph.
    auto paragraph = [&] { return number(1 + static_cast<int>(random() % static_cast<unsigned>(count))); };
    std::vector<std::string> texts;
    for (int p = 1; p <= count; ++p) {
        // Each paragraph opens with its own old number as text. A reading therefore shows which
        // paragraph is playing, whatever number it now has.
        std::string text = std::string("P").append(std::to_string(p)).append(".\r\n");
        for (int piece = 0; piece < 4; ++piece) {
            switch (random() % 6) {
                case 0: text += "^1Prima.^~"; break;
                case 1: text += "^ma001001001^<001001004Poco.^@"; break;
                case 2: text += "^6^v001000 "; break;
                case 3: text.append("^V001000003^j").append(paragraph()).append("^@"); break;
                case 4: text += "^dAncora.^~"; break;
                // A three-digit number in plain text must come through the renumbering unchanged.
                default: text.append("Testo ").append(number(p)).append(". "); break;
            }
        }
        // Each paragraph ends in a jump, a three-way choice or an end.
        switch (random() % 3) {
            case 0: text.append("^j").append(paragraph()); break;
            case 1: text.append("^s3").append(paragraph()).append(paragraph()).append(paragraph()); break;
            default: text += "^e"; break;
        }
        texts.push_back(text);
    }
    return texts;
}

// What a reading is compared on: the full console output and how the run stopped.
struct Reading {
    std::string output;
    narrator::RunEnd end = narrator::RunEnd::EndOfText;
};

// One reading with the answers typed, bounded: a loop with no prompt stops.
Reading play(const std::vector<std::string>& texts, const std::string& answers, std::int64_t clock) {
    MemoryStory story(texts, {{"Eroe", {0, 0}}}, {"dado", "forza"});
    narrator::ScriptedConsole console(answers);
    // Both readings of a pair get the same fixed clock, so anything that reads the time behaves
    // the same before and after.
    narrator::FixedClock seconds(clock);
    narrator::Narrator narrator(story.story, console, seconds);
    // A cycle of jumps with no prompt would never consume input. The entry limit stops such a
    // loop.
    narrator.setEntryLimit(500);
    // Starting at 1 works on both sides, because the shuffle never moves paragraph 1.
    const narrator::RunResult result = narrator.runParagraph(1);
    return {console.output(), result.end};
}

TEST(RenumberStory, AShuffledStoryPlaysTheSameReadings) {
    // A fixed seed makes every round, and any failure, repeatable.
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        // Stories have between 3 and 14 paragraphs.
        const int count = 3 + static_cast<int>(random() % 12);
        const std::vector<std::string> texts = randomStory(random, count);
        StoryText story;
        for (int p = 0; p < count; ++p) story.paragraphTexts.push_back({MemoryStory::nameOf(p + 1), texts[p]});
        story.characters = {{"Eroe", {0, 0}}};
        story.parameters = {"dado", "forza"};
        const story::StoryFiles files = storyInMemory(story);
        const checker::StoryCheck check = checker::checkStory(files);
        // The comparison is only meaningful on a story the checker accepts.
        ASSERT_EQ(check.errors, 0) << texts[0];
        std::string problem;
        const renumber::NumberMap map = renumber::shuffle(count, round, {});
        const auto result = renumber::renumberStory(files, check, map, problem);
        ASSERT_TRUE(result) << problem;

        // The renumbered story: paragraph n's text under its file, at its new place.
        std::vector<std::string> shuffledTexts(static_cast<std::size_t>(count));
        // Each old paragraph's text goes to its new slot, newNumber - 1. For example, with
        // newNumber {1, 3, 2}, old paragraph 2's text lands at index 2. Files that were not
        // rewritten keep their original text.
        for (int old = 1; old <= count; ++old) {
            const std::string name = MemoryStory::nameOf(static_cast<std::size_t>(old));
            const auto rewritten = result->paragraphs.find(name);
            const std::size_t at = static_cast<std::size_t>(map.newNumber[static_cast<std::size_t>(old - 1)] - 1);
            shuffledTexts[at] = rewritten == result->paragraphs.end() ? texts[static_cast<std::size_t>(old - 1)]
                                                                       : toString(rewritten->second);
        }
        for (int reading = 0; reading < 5; ++reading) {
            std::string answers;
            // Thirty answers, each 1 to 3, cover the prompts. The same answers are fed to both
            // versions.
            for (int a = 0; a < 30; ++a) answers += std::to_string(1 + random() % 3) + "\n";
            const Reading before = play(texts, answers, reading + 1);
            const Reading after = play(shuffledTexts, answers, reading + 1);
            EXPECT_EQ(before.output, after.output) << "round " << round;
            EXPECT_EQ(before.end, after.end) << "round " << round;
        }
    }
}

}  // namespace

namespace {

// Files named after their number take the new one, with the same width;
// a name another paragraph has already is left alone.
TEST(RenumberStory, FilesNamedAfterTheirNumberFollowIt) {
    // Both "02" and "3" are read as numbers, with widths two and one.
    StoryText story;
    story.paragraphTexts = {{"01-via.txt", "^s2002003"}, {"02-bosco.txt", "^r001001"}, {"3-fine.txt", "^e"},
                            {"04-x.txt", "^e"}};
    story.characters = {{"Eroe", {0, 2}}};
    story.parameters = {"dado", "porta"};
    const story::StoryFiles files = storyInMemory(story);
    const checker::StoryCheck check = checker::checkStory(files);
    std::string problem;
    // moveTo(4, 2, 3) exchanges 2 and 3. Paragraphs 1 and 4 keep their numbers, so their files
    // keep their names.
    const auto result = renumber::renumberStory(files, check, renumber::moveTo(4, 2, 3), problem);
    ASSERT_TRUE(result) << problem;
    // Each renamed file keeps its own digit width: 02 becomes 03, and 3 becomes 2.
    EXPECT_EQ(result->renamed, (std::map<std::string, std::string>{{"02-bosco.txt", "03-bosco.txt"},
                                                                     {"3-fine.txt", "2-fine.txt"}}));
    EXPECT_EQ(result->adventure, adventureBytes({{"01-via.txt"}, {"2-fine.txt"}, {"03-bosco.txt"}, {"04-x.txt"}}));
    // The choice's two targets swap.
    EXPECT_EQ(toString(result->paragraphs.at("01-via.txt")), "^s2003002");
    // A renamed file is returned under its new name even when its text is unchanged.
    EXPECT_EQ(toString(result->paragraphs.at("03-bosco.txt")), "^r001001");
    EXPECT_EQ(toString(result->paragraphs.at("2-fine.txt")), "^e");
    // Value jumps are reported under the file's new name.
    EXPECT_EQ(result->valueJumps, std::vector<std::string>{"03-bosco.txt:1:1"});
}

}  // namespace
