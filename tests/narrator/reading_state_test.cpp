// The reading state read from a story's files and written back into others
// of the same shape gives the same bytes; short files give what they hold.
#include <gtest/gtest.h>

#include "narrator/reading_state.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

TEST(ReadingState, ReadThenWrittenIntoAFreshStoryGivesTheSameFiles) {
    // The three entries have visit counts 2, 0 and 7, and the resume pointer is 3; the two
    // characters have different value counts.
    datafiles::MemoryFile adventure(adventureBytes({{"a.txt", 2}, {"b.txt", 0}, {"c.txt", 7}}, 3));
    datafiles::MemoryFile characters(characterFileBytes({{"Lia", {4, -1, 9}}, {"Orco", {0, 12}}}));
    const narrator::ReadingState state = narrator::readReadingState(adventure, characters);
    EXPECT_EQ(state.resumePointer, 3);
    EXPECT_EQ(state.visits, (std::vector<std::int32_t>{2, 0, 7}));
    ASSERT_EQ(state.values.size(), 2u);
    EXPECT_EQ(state.values[0][1], -1);
    EXPECT_EQ(state.values[1][1], 12);

    // The fresh files have the same names and shape but hold zero visits and values, with resume
    // pointer 1, so only writeReadingState can make their bytes equal the first pair's.
    datafiles::MemoryFile freshAdventure(adventureBytes({{"a.txt"}, {"b.txt"}, {"c.txt"}}, 1));
    datafiles::MemoryFile freshCharacters(characterFileBytes({{"Lia", {0, 0, 0}}, {"Orco", {0, 0}}}));
    ASSERT_TRUE(narrator::writeReadingState(state, freshAdventure, freshCharacters));
    EXPECT_EQ(freshAdventure.bytes(), adventure.bytes());
    EXPECT_EQ(freshCharacters.bytes(), characters.bytes());
    EXPECT_EQ(narrator::readReadingState(freshAdventure, freshCharacters), state);
}

TEST(ReadingState, ShortFilesGiveWholeEntriesOnly) {
    // Dropping the last byte leaves the second entry incomplete, so only the first entry's 5
    // visits are read; a character file of a header alone gives no values.
    Bytes cut = adventureBytes({{"a.txt", 5}, {"b.txt", 6}});
    cut.resize(cut.size() - 1);
    datafiles::MemoryFile adventure(cut);
    datafiles::MemoryFile characters(headerBytes(0, ".0002"));
    const narrator::ReadingState state = narrator::readReadingState(adventure, characters);
    EXPECT_EQ(state.visits, std::vector<std::int32_t>{5});
    EXPECT_TRUE(state.values.empty());
    // A file that is no more than a header has no resume pointer to read, so it comes back as 0.
    datafiles::MemoryFile tooShort(headerBytes(1, ".0001"));
    EXPECT_EQ(narrator::readReadingState(tooShort, characters).resumePointer, 0);
}

}  // namespace
