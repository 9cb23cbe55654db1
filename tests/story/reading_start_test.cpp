// Where a reading starts: the rewound main.adv, and the start bookmark held
// against the cast in chars.dat.
#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>

#include "bookmark/bookmark.h"
#include "story/reading_start.h"
#include "story_builder.h"

namespace {

// Bridges the datafiles offsets, which are 64-bit, to the shared helper, which throws
// std::out_of_range when four bytes do not fit.
std::int32_t int32At(const std::vector<datafiles::Byte>& bytes, std::int64_t offset) {
    return testing_support::int32At(bytes, static_cast<std::size_t>(offset));
}

// Visits 3, 1 and 7 with the resume pointer at 3: a main.adv well into a reading.
TEST(RewoundAdventure, EveryVisitClearedTheLastOneIncludedAndTheResumePointerAtOne) {
    const auto adventure = testing_support::adventureBytes({{"p1.txt", 3}, {"p2.txt", 1}, {"p3.txt", 7}}, 3);
    const auto rewound = story::rewoundAdventure(adventure);
    // Rewinding only rewrites fields in place; the table keeps its length.
    ASSERT_EQ(rewound.size(), adventure.size());
    EXPECT_EQ(int32At(rewound, datafiles::kResumePointerOffset), 1);
    for (std::int64_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(int32At(rewound, datafiles::entryOffset(n) + datafiles::ParagraphEntry::kVisitsOffset), 0) << n;
    }
    // The check agrees with the rewind and tells a used main.adv from a rewound one.
    EXPECT_TRUE(story::isAtReadingStart(rewound));
    EXPECT_FALSE(story::isAtReadingStart(adventure));

    // Only the last paragraph visited: still not at the start.
    const auto lastVisited = testing_support::adventureBytes({{"p1.txt", 0}, {"p2.txt", 2}});
    // A check that stopped short of the last entry would wrongly call this the start.
    EXPECT_FALSE(story::isAtReadingStart(lastVisited));
    EXPECT_TRUE(story::isAtReadingStart(story::rewoundAdventure(lastVisited)));

    // A table cut inside its last entry: the whole entries are rewound,
    // nothing is written past the end.
    auto cut = adventure;
    // Three bytes off the end leave paragraph 3's entry incomplete.
    cut.resize(cut.size() - 3);
    const auto rewoundCut = story::rewoundAdventure(cut);
    ASSERT_EQ(rewoundCut.size(), cut.size());
    // Entry 2 is still whole and is rewound; the partial entry cannot be read back with int32At,
    // so it is not checked.
    EXPECT_EQ(int32At(rewoundCut, datafiles::entryOffset(2) + datafiles::ParagraphEntry::kVisitsOffset), 0);
}

// The characters with ten values each, so that casts that differ only in
// their values have the same shape.
std::vector<testing_support::Character> withTenValues(std::vector<testing_support::Character> cast) {
    // valueCount overrides the length of values, so {0, 7} and {0, 12, 0, 4} both record ten
    // values and the casts share one shape and fingerprint.
    for (auto& character : cast) character.valueCount = 10;
    return cast;
}

// A story in memory whose start bookmark holds the given values for the
// cast while chars.dat holds others.
struct StartAndCast {
    // Everything the reading-start functions look at: main.adv, chars.dat, para.dat and the
    // "inizio" bookmark.
    story::StoryFiles files;

    StartAndCast(const std::vector<testing_support::Character>& inStart,
                 const std::vector<testing_support::Character>& inCast, std::int32_t resumePointer = 1,
                 std::int32_t visits = 0) {
        // Paragraph 1's visits and the resume pointer decide whether main.adv stands at a
        // reading's start: with the defaults 1 and 0 it does.
        files.adventure.bytes = testing_support::adventureBytes({{"p1.txt", visits}, {"p2.txt", 0}}, resumePointer);
        files.characters.bytes = testing_support::characterFileBytes(withTenValues(inCast));
        // Two names, so value 0 is "dado", value 1 "forza", and higher indices are described as
        // "valore N".
        files.parameters.bytes = testing_support::parameterFileBytes({"dado", "forza"});
        std::string problem;
        // The bookmark is taken from an untouched main.adv and the inStart cast, independently of
        // what chars.dat holds.
        const auto start = bookmarks::readStoryState(testing_support::adventureBytes({{"p1.txt"}, {"p2.txt"}}),
                                                     testing_support::characterFileBytes(withTenValues(inStart)), problem);
        // Keyed to the shape's fingerprint, so a cast of another shape makes the bookmark count as
        // another story's.
        const bookmarks::Bookmark bookmark{start->shape.fingerprint(), 0, start->reading};
        const std::string text = bookmarks::encodeBookmark(bookmark);
        // The second field is the read error number, 0 for a successful read (EACCES in the
        // refusal table below).
        files.startBookmark = story::LoadedFile{std::vector<datafiles::Byte>(text.begin(), text.end()), 0};
    }
};

TEST(StartCast, DifferencesNamedByCharacterAndValueOnlyWhileMainAdvStandsAtTheStart) {
    const std::vector<testing_support::Character> start{{"Eroe", {0, 7}}, {"Golem", {0, 8}}};
    const std::vector<testing_support::Character> edited{{"Eroe", {0, 7}}, {"Golem", {0, 12, 0, 4}}};

    // Golem differs in value 1 (8 against 12) and in value 3 (0 against 4); Eroe matches.
    const StartAndCast differ(start, edited);
    const auto differences = story::startCastDifferences(differ.files);
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].character, "Golem");
    EXPECT_EQ(differences[0].value, "forza");
    EXPECT_EQ(differences[0].inStart, 8);
    EXPECT_EQ(differences[0].inCast, 12);
    EXPECT_EQ(differences[1].value, "valore 3");  // para.dat names only two
    // Each difference is "character value start (chars.dat cast)", followed by the two ways to
    // make the two agree.
    EXPECT_EQ(story::describeCastDifferences(differences),
              "il segnalibro \"inizio\" non ha i valori di chars.dat: Golem forza 8 (chars.dat 12), Golem valore 3 0 "
              "(chars.dat 4); main.adv è all'inizio di una lettura, ma ogni lettura parte dai valori del segnalibro "
              "(se quelli giusti sono in chars.dat: segnalibro inizio --dal-cast; se li ha cambiati una lettura: "
              "segnalibro carica inizio)");

    // The same cast, a reading under way, or a bookmark of another cast: quiet.
    EXPECT_TRUE(story::startCastDifferences(StartAndCast(start, start).files).empty());
    // Resume pointer 2: a reading is under way, so differing values are expected and not reported.
    EXPECT_TRUE(story::startCastDifferences(StartAndCast(start, edited, 2).files).empty());
    // Paragraph 1 visited once: also under way.
    EXPECT_TRUE(story::startCastDifferences(StartAndCast(start, edited, 1, 1).files).empty());
    // One character instead of two changes the shape, so the bookmark is another cast's and
    // nothing is compared.
    EXPECT_TRUE(story::startCastDifferences(StartAndCast(start, {{"Eroe", {0, 7}}}).files).empty());
    StartAndCast none(start, edited);
    // No bookmark at all: nothing to compare against.
    none.files.startBookmark.reset();
    EXPECT_TRUE(story::startCastDifferences(none.files).empty());
}

// Start values all 0 (ten empty slots) against eight 1's gives eight differences, values 0 through
// 7.
TEST(StartCast, ManyDifferencesAreCountedPastTheFirstFive) {
    std::vector<std::int32_t> values(8, 1);
    const StartAndCast differ({{"Eroe", {}}}, {{"Eroe", values}});
    const auto differences = story::startCastDifferences(differ.files);
    ASSERT_EQ(differences.size(), 8u);
    // Five are spelled out (values 0 to 4) and the other 8 - 5 = 3 are only counted.
    EXPECT_NE(story::describeCastDifferences(differences).find("Eroe valore 4 0 (chars.dat 1) e altri 3;"),
              std::string::npos);
}

// The start from a bookmark already read, as the language server holds it.
TEST(ReadingStartFromHeldBookmark, RewindsRefusesOrTakesTheBookmark) {
    // Bookmark holds Eroe value 1 = 7, chars.dat holds 2, and main.adv is mid-reading (pointer 2,
    // paragraph 1 visited 3 times).
    const StartAndCast held({{"Eroe", {0, 7}}}, {{"Eroe", {0, 2}}}, 2, 3);
    // Works on copies so each call starts from the same files, and returns the outcome with the
    // buffers as the call left them.
    auto take = [&](const std::optional<story::LoadedFile>& bookmark, bool named, std::string& problem) {
        std::vector<datafiles::Byte> adventure = *held.files.adventure.bytes;
        std::vector<datafiles::Byte> characters = *held.files.characters.bytes;
        const auto start = story::prepareReadingStart(bookmark, "inizio", named, adventure, characters, problem);
        return std::tuple(start, adventure, characters);
    };
    std::string problem;
    // No bookmark and none named explicitly: main.adv is rewound in place and chars.dat is left
    // alone.
    const auto [rewound, rewoundAdventure, untouched] = take(std::nullopt, false, problem);
    EXPECT_EQ(rewound, story::ReadingStart::Rewound);
    EXPECT_TRUE(story::isAtReadingStart(rewoundAdventure));
    EXPECT_EQ(untouched, *held.files.characters.bytes);

    // With the bookmark, main.adv is put at the start and chars.dat takes the bookmark's values.
    const auto [fromBookmark, adventure, characters] = take(held.files.startBookmark, false, problem);
    EXPECT_EQ(fromBookmark, story::ReadingStart::FromBookmark);
    EXPECT_TRUE(story::isAtReadingStart(adventure));
    // Offset +4 is the second value slot of character 1, which the bookmark holds as 7.
    EXPECT_EQ(int32At(characters, datafiles::characterOffset(1) + datafiles::CharacterRecord::kValuesOffset + 4), 7);

    struct Refusal {
        std::optional<story::LoadedFile> bookmark;
        bool named;
        std::string problem;
    };
    // When the bookmark is named, a missing one is refused instead of falling back to a rewind; an
    // unreadable or damaged one is refused either way.
    const Refusal refusals[] = {
        {std::nullopt, true, "il segnalibro \"inizio\" non esiste: nessuna lettura fatta"},
        {story::LoadedFile{std::nullopt, EACCES}, true, "il segnalibro \"inizio\" non si può leggere ("},
        {story::LoadedFile{testing_support::toBytes("segnalibro talewise 1\n"), 0}, false,
         "il segnalibro \"inizio\" è danneggiato ("},
    };
    for (const Refusal& refusal : refusals) {
        problem.clear();
        EXPECT_EQ(std::get<0>(take(refusal.bookmark, refusal.named, problem)), story::ReadingStart::Refused);
        // Only the start is compared, since the message goes on with details after the
        // parenthesis.
        EXPECT_TRUE(problem.starts_with(refusal.problem)) << problem;
    }
}

}  // namespace
