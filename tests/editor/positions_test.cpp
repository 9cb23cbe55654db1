// Positions and URIs as the language server reads and writes them, without
// the protocol's JSON.
#include <gtest/gtest.h>

#include "editor/positions.h"

namespace {

using editor::PositionEncoding;
using editor::TextPosition;

TEST(Positions, CharactersCountInUtf16UnitsOrUtf8BytesAndABadByteAsOne) {
    // "è" takes 2 bytes and 1 unit, the die 4 bytes and 2 units, 0x85 one of each.
    const std::string text = "a\xc3\xa8\xf0\x9f\x8e\xb2\x85z\nriga due\n";
    struct Case {
        std::int64_t offset;
        TextPosition utf16;
        TextPosition utf8;
    };
    const Case cases[] = {
        {0, {0, 0}, {0, 0}}, {1, {0, 1}, {0, 1}}, {3, {0, 2}, {0, 3}}, {7, {0, 4}, {0, 7}},
        {8, {0, 5}, {0, 8}}, {9, {0, 6}, {0, 9}}, {10, {1, 0}, {1, 0}}, {14, {1, 4}, {1, 4}},
        {19, {2, 0}, {2, 0}},
    };
    for (const Case& c : cases) {
        for (const auto& [encoding, position] : {std::pair{PositionEncoding::Utf16, c.utf16}, std::pair{PositionEncoding::Utf8, c.utf8}}) {
            const TextPosition found = editor::positionAt(text, c.offset, encoding);
            EXPECT_EQ(found.line, position.line) << c.offset;
            EXPECT_EQ(found.character, position.character) << c.offset;
            EXPECT_EQ(editor::offsetAt(text, position, encoding), c.offset) << c.offset;
        }
    }
    // Past a line's end, its end; past the last line, the text's end; an
    // offset out of the text, clamped.
    EXPECT_EQ(editor::offsetAt(text, {1, 99}, PositionEncoding::Utf16), 18);
    EXPECT_EQ(editor::offsetAt(text, {7, 0}, PositionEncoding::Utf16), 19);
    EXPECT_EQ(editor::positionAt(text, 500, PositionEncoding::Utf16).line, 2u);
    EXPECT_EQ(editor::positionAt(text, -3, PositionEncoding::Utf16).character, 0u);
    // Inside a character a position lands after it.
    EXPECT_EQ(editor::offsetAt("\xf0\x9f\x8e\xb2x", {0, 1}, PositionEncoding::Utf16), 4);
}

TEST(Uris, FilePathsBothWaysAndWhatIsNoFile) {
    EXPECT_EQ(editor::fileUri("/storia/dat/01 città.txt"), "file:///storia/dat/01%20citt%C3%A0.txt");
    EXPECT_EQ(editor::pathOfUri("file:///storia/dat/01%20citt%C3%A0.txt"), "/storia/dat/01 città.txt");
    EXPECT_EQ(editor::pathOfUri("file://localhost/a.txt"), "/a.txt");
    for (const char* refused : {"http:///a.txt", "file://altro/a.txt", "file:///a%00.txt", "file:///a%zz", "file:///a%4"}) {
        EXPECT_FALSE(editor::pathOfUri(refused)) << refused;
    }
}

}  // namespace
