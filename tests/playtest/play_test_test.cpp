// The play-tester's engine on a story held in memory: every reading from
// the same files, the faults with the choices that led there, and the same
// figures for the same seed.
#include <gtest/gtest.h>

#include "checker/story_check.h"
#include "playtest/play_test.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

struct Played {
    checker::StoryCheck check;
    playtest::PlayResults results;
};

Played play(std::uint64_t seed, std::uint64_t readings = 200) {
    StoryText story;
    story.paragraphTexts = {{"p1.txt", "^ma001001001Via.^s2002003"},
                            {"p2.txt", "^1Prima volta.^~^3Mai.^~Fine.^e"},
                            {"p3.txt", "Buio.^j009"}};
    story.characters = {{"Lia", {0, 5}}};
    story.parameters = {"dado", "oro"};
    const story::StoryFiles files = storyInMemory(story);
    Played played{checker::checkStory(files), {}};
    playtest::PlayOptions options;
    options.readings = readings;
    options.seed = seed;
    played.results = playtest::playTest(
        played.check, {*files.adventure.bytes, *files.characters.bytes, *files.parameters.bytes}, options);
    return played;
}

TEST(PlayTest, ReadingsStartFromTheSameFilesAndFaultsKeepTheirChoices) {
    const Played played = play(7);
    const playtest::PlayResults& results = played.results;
    EXPECT_EQ(results.finished + results.faults.size() + results.interrupted, 200u);
    EXPECT_GT(results.finished, 50u);
    ASSERT_GT(results.faults.size(), 50u);
    for (const playtest::ReadingFault& fault : results.faults) {
        EXPECT_EQ(fault.message, "il paragrafo 9 non esiste in \"main.adv\"");
        EXPECT_EQ(fault.choices, std::vector<std::int32_t>{2});
    }
    // Each reading starts from gold 5 and adds one: the files are never the
    // readings' own, and the range is taken at the choice and at the end.
    const auto gold = results.ranges.find({1, 1});
    ASSERT_NE(gold, results.ranges.end());
    EXPECT_EQ(gold->second.low, 6);
    EXPECT_EQ(gold->second.high, 6);
    // Every reading visits paragraph 2 at most once: only "^1" is shown.
    const auto& sections = played.check.paragraphs[1].scan.sections;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(results.shownSections.count({2, sections[0].position.offset}), 1u);
    EXPECT_EQ(results.shownSections.count({2, sections[1].position.offset}), 0u);
}

TEST(PlayTest, TheSameSeedGivesTheSameFigures) {
    const playtest::PlayResults first = play(42).results;
    const playtest::PlayResults again = play(42).results;
    EXPECT_EQ(first.finished, again.finished);
    EXPECT_EQ(first.entries, again.entries);
    ASSERT_EQ(first.faults.size(), again.faults.size());
    for (std::size_t i = 0; i < first.faults.size(); ++i) EXPECT_EQ(first.faults[i].reading, again.faults[i].reading);
    EXPECT_NE(play(43).results.entries, first.entries);
}

}  // namespace

namespace {

// Faults group by where and what, in the order first met; each group keeps
// the reading with the fewest choices, the first of those.
TEST(PlayTest, FaultsGroupByParagraphAndMessage) {
    const std::vector<playtest::ReadingFault> faults = {
        {1, 3, "guasto A", {1, 2, 1}}, {2, 5, "guasto B", {2}},    {3, 3, "guasto A", {2, 2}},
        {4, 4, "guasto A", {1}},       {5, 3, "guasto A", {1, 1}}, {6, 5, "guasto B", {}},
    };
    const std::vector<playtest::FaultGroup> groups = playtest::groupFaults(faults);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].paragraph, 3);
    EXPECT_EQ(groups[0].readings, 3u);
    EXPECT_EQ(groups[0].shortest.reading, 3u);
    EXPECT_EQ(groups[1].message, "guasto B");
    EXPECT_EQ(groups[1].shortest.reading, 6u);
    EXPECT_EQ(groups[2].paragraph, 4);
    EXPECT_EQ(groups[2].readings, 1u);
}

}  // namespace
