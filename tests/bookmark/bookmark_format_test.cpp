// The bookmark format in-process: a round trip, every truncation and every
// changed byte refused, the story's fingerprint, and the names allowed.
#include <gtest/gtest.h>

#include "story_builder.h"
#include "bookmark/bookmark.h"

using namespace bookmarks;

namespace {

// Values{} zero-fills each slot; the visits include 0 and a negative number, and the two
// characters hold the smallest and largest int32 values, so the text must carry signs and full
// width. The smallest value is written as a subtraction because 2147483648 does not fit in int.
Bookmark sampleBookmark() {
    Bookmark bookmark;
    bookmark.fingerprint = 0x0123456789abcdefULL;
    bookmark.created = 1765590000;
    bookmark.state.resumePointer = 2;
    bookmark.state.visits = {3, 0, -1};
    Values first{};
    first[0] = 6;
    first[29] = -2147483647 - 1;
    Values second{};
    second[1] = 2147483647;
    bookmark.state.values = {first, second};
    return bookmark;
}

TEST(BookmarkFormat, RoundTripsEveryField) {
    // The expected prefix fixes the line order: version, fingerprint as 16 hex digits, creation
    // time, resume pointer, then "visite" with its count before the counters ("3 3 0 -1"), the
    // character count, and "valori" with the 1-based character number first.
    const std::string text = encodeBookmark(sampleBookmark());
    EXPECT_TRUE(text.starts_with("segnalibro talewise 1\nimpronta 0123456789abcdef\ncreato 1765590000\n"
                                 "ripresa 2\nvisite 3 3 0 -1\npersonaggi 2\nvalori 1 6 0 "))
        << text;
    std::string problem;
    const auto back = decodeBookmark(text, problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(back->fingerprint, 0x0123456789abcdefULL);
    EXPECT_EQ(back->created, 1765590000);
    EXPECT_EQ(back->state.resumePointer, 2);
    EXPECT_EQ(back->state.visits, sampleBookmark().state.visits);
    EXPECT_EQ(back->state.values, sampleBookmark().state.values);
}

TEST(BookmarkFormat, EveryTruncationAndEveryChangedByteIsRefused) {
    const std::string text = encodeBookmark(sampleBookmark());
    std::string problem;
    // Every proper prefix, the empty text included, must fail.
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(decodeBookmark(std::string_view(text).substr(0, length), problem)) << length;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        // Flipping the lowest bit of each byte in turn must be caught, whether it breaks the
        // syntax or only the checksum.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(decodeBookmark(changed, problem)) << at << ": " << changed;
    }
    // Text after the final line also makes the whole bookmark invalid.
    EXPECT_FALSE(decodeBookmark(text + "x\n", problem));
}

// A body with a valid checksum must still have its lines in order and whole.
TEST(BookmarkFormat, WellSealedButMalformedBodiesAreRefused) {
    // Rebuilds the checksum line by XOR-ing in each byte and multiplying with 64-bit wraparound,
    // so each malformed body below is refused for its structure, not for its seal.
    const auto sealed = [](std::string body) {
        // The same checksum the encoder writes, over a body made by hand.
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : body) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        return body + "controllo " + hex + "\n";
    };
    const std::string head = "segnalibro talewise 1\nimpronta 0123456789abcdef\ncreato 5\nripresa 1\n";
    const std::string thirty = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    std::string problem;
    // A well-formed sealed body is accepted first, so each refusal below can only come from the
    // one defect its comment names.
    ASSERT_TRUE(decodeBookmark(sealed(head + "visite 1 0\npersonaggi 1\nvalori 1" + thirty + "\n"), problem))
        << problem;
    const std::string bodies[] = {
        head + "visite 2 0\npersonaggi 0\n",                                  // fewer visits than said
        head + "visite 1 +0\npersonaggi 0\n",                                 // a sign that is not a minus
        head + "visite 1 0\npersonaggi 1\n",                                  // a character missing
        head + "visite 1 0\npersonaggi 1\nvalori 2" + thirty + "\n",          // out of place
        head + "visite 1 0\npersonaggi 1\nvalori 1 0\n",                      // too few values
        head + "visite 1 0\npersonaggi 0\nvalori 1" + thirty + "\n",          // a line too many
        head + "visite 1 2147483648\npersonaggi 0\n",                         // past 32 bits
        head + "personaggi 0\nvisite 1 0\n",                                  // lines swapped
        "segnalibro talewise 2\n",                                           // a later version
    };
    for (const std::string& body : bodies) {
        EXPECT_FALSE(decodeBookmark(sealed(body), problem)) << body;
    }
    // Repeated outside the loop because `problem` is overwritten on every decode; this checks the
    // message for an unknown version.
    EXPECT_FALSE(decodeBookmark(sealed("segnalibro talewise 2\n"), problem));
    EXPECT_EQ(problem, "versione del formato non conosciuta (segnalibro talewise 2)");
}

TEST(BookmarkFormat, FingerprintFollowsTheShapeOnly) {
    const StoryShape shape{{"uno.txt", "due.txt"}, {"Eroe", "Orco"}, {2, 3}};
    StoryShape same = shape;
    EXPECT_EQ(same.fingerprint(), shape.fingerprint());
    // Each shape changes one thing. Joining two file names into "uno.txtdue.txt", or moving "Eroe"
    // from the characters to the files, must also change the fingerprint, so names are not simply
    // run together across or within lists.
    const StoryShape others[] = {
        {{"uno.txt", "tre.txt"}, {"Eroe", "Orco"}, {2, 3}},
        {{"uno.txt", "due.txt", "tre.txt"}, {"Eroe", "Orco"}, {2, 3}},
        {{"uno.txtdue.txt"}, {"Eroe", "Orco"}, {2, 3}},
        {{"uno.txt", "due.txt"}, {"Eroe", "Mago"}, {2, 3}},
        {{"uno.txt", "due.txt"}, {"Eroe", "Orco"}, {2, 4}},
        {{"uno.txt", "due.txt"}, {"Eroe"}, {2}},
        {{"uno.txt", "due.txt", "Eroe"}, {"Orco"}, {3}},
    };
    for (const StoryShape& other : others) EXPECT_NE(other.fingerprint(), shape.fingerprint());
}

TEST(BookmarkFormat, NamesThatAreNotPlainNamesAreRefused) {
    for (const std::string& name :
         std::vector<std::string>{"inizio", "prima del ponte", "capitolo-2", "è.ora", std::string(64, 'n')}) {
        EXPECT_TRUE(isValidBookmarkName(name)) << name;
    }
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", ".nascosto", "a/b", "../x", "/tmp/x", "a\\b", "a\nb",
                                  std::string("a\0b", 3), std::string(65, 'n')}) {
        EXPECT_FALSE(isValidBookmarkName(name)) << name;
    }
}

// Loading writes the pointer, the visits and the values, and nothing else.
TEST(BookmarkFormat, WritingAReadingTouchesOnlyItsFields) {
    using testing_support::Bytes;
    // Built with visits 4 and 1 and resume pointer 2, so the rewrite to pointer 1, zero visits and
    // one changed value can be compared byte for byte with freshly built files. Equality shows
    // that no other byte moved.
    const Bytes adventureBefore = testing_support::adventureBytes({{"uno.txt", 4}, {"due.txt", 1}}, 2);
    const Bytes charactersBefore = testing_support::characterFileBytes({{"Eroe", {1, 2}, 2}});
    std::string problem;
    auto story = readStoryState(adventureBefore, charactersBefore, problem);
    ASSERT_TRUE(story) << problem;
    EXPECT_EQ(story->shape.fileNames, (std::vector<std::string>{"uno.txt", "due.txt"}));
    EXPECT_EQ(story->reading.visits, (std::vector<std::int32_t>{4, 1}));

    ReadingState reading = story->reading;
    reading.resumePointer = 1;
    reading.visits = {0, 0};
    reading.values[0][1] = 9;
    datafiles::MemoryFile adventure(adventureBefore);
    datafiles::MemoryFile characters(charactersBefore);
    ASSERT_TRUE(writeReadingState(reading, adventure, characters));
    EXPECT_EQ(adventure.bytes(), testing_support::adventureBytes({{"uno.txt", 0}, {"due.txt", 0}}, 1));
    EXPECT_EQ(characters.bytes(), testing_support::characterFileBytes({{"Eroe", {1, 9}, 2}}));

    // Twenty bytes of main.adv end before the resume pointer, and reading must say so in words.
    EXPECT_FALSE(readStoryState(Bytes(adventureBefore.begin(), adventureBefore.begin() + 20), charactersBefore,
                                problem));
    EXPECT_EQ(problem, "main.adv finisce prima del punto di ripresa");
}

// carryOver follows the paragraph table, never the cast: a start bookmark
// whose characters have another number of values than the new cast is not
// carried (its values would be read at the wrong places).
TEST(BookmarkCarryOver, FollowsParagraphsByNameAndRefusesAnotherCast) {
    const StoryShape before{{"a.txt", "b.txt"}, {"Eroe"}, {2}};
    const StoryShape after{{"b.txt", "nuovo.txt", "a.txt"}, {"Eroe"}, {2}};
    Bookmark start;
    start.fingerprint = before.fingerprint();
    start.state.resumePointer = 2;
    start.state.visits = {1, 4};
    start.state.values = {Values{}};
    start.state.values[0][1] = 9;
    // Visits follow paragraphs by file name. Old order a, b with visits 1, 4 becomes b, nuovo, a
    // with visits 4, 0, 1; the new file starts at 0. Pointer 2 (b.txt) becomes 1.
    const auto carried = carryOver(start, before, after);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->fingerprint, after.fingerprint());
    EXPECT_EQ(carried->state.visits, (std::vector<std::int32_t>{4, 0, 1}));
    EXPECT_EQ(carried->state.resumePointer, 1);  // b.txt, now first
    EXPECT_EQ(carried->state.values[0][1], 9);

    const StoryShape moreValues{{"b.txt", "nuovo.txt", "a.txt"}, {"Eroe"}, {3}};
    // A changed third list, a renamed character, or a `before` shape that does not match the
    // bookmark's fingerprint each refuse the carry.
    EXPECT_FALSE(carryOver(start, before, moreValues));
    const StoryShape otherCast{{"b.txt", "nuovo.txt", "a.txt"}, {"Orco"}, {2}};
    EXPECT_FALSE(carryOver(start, before, otherCast));
    const StoryShape beforeWithMore{{"a.txt", "b.txt"}, {"Eroe"}, {3}};
    EXPECT_FALSE(carryOver(start, beforeWithMore, after));  // not the shape it was made for
}

}  // namespace
