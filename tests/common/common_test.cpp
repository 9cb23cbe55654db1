// The small shared pieces: numbers as the programs take them, UTF-8 as the
// checker and the editor count it, base64 and FNV-1a as the page and the
// bookmarks write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"
#include "common/fnv1a.h"
#include "common/numbers.h"
#include "common/utf8.h"

namespace {

TEST(Numbers, DigitsAndSignedValuesWithinTheirRange) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> digits;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648ULL, std::nullopt},
        {"-2147483648", std::nullopt, -2147483647 - 1},
        {"-2147483649", std::nullopt, std::nullopt},
        {"-0", std::nullopt, 0},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5x", std::nullopt, std::nullopt},
        {"18446744073709551615", 18446744073709551615ULL, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::parseDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(common::parseInt32(c.text), c.value) << c.text;
    }
}

TEST(Utf8, LengthsOfWellFormedCharactersOnlyAndWidthsInCharacters) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {{'a'}, 1},
        {{0xC3, 0xA8}, 2},              // è
        {{0xE2, 0x82, 0xAC}, 3},        // €
        {{0xF0, 0x9F, 0x8E, 0xB2}, 4},  // a die
        {{0xC3}, 0},                    // cut short
        {{0xC0, 0xAF}, 0},              // overlong
        {{0xED, 0xA0, 0x80}, 0},        // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, 0},  // past U+10FFFF
        {{0x85}, 0},                    // a continuation alone
        {{0xE8, 'a'}, 0},               // latin1 è before a letter
    };
    for (const Case& c : cases) EXPECT_EQ(common::utf8Length(c.bytes, 0), c.length) << int(c.bytes[0]);
    EXPECT_EQ(common::utf8Width("città è"), 7u);
}

TEST(Encodings, Base64AndFnv1aAsTheirStandardsGiveThem) {
    // RFC 4648's examples.
    const std::pair<std::string, std::string> base64[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\0\xff", 2), "AP8="},
    };
    for (const auto& [bytes, text] : base64) EXPECT_EQ(common::base64(bytes), text) << text;
    // FNV-1a 64 of "" and "a", as published with the algorithm.
    common::Fnv1a empty;
    EXPECT_EQ(empty.hex(), "cbf29ce484222325");
    common::Fnv1a a;
    a.add("a");
    EXPECT_EQ(a.value(), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(a.hex(), "af63dc4c8601ec8c");
    EXPECT_EQ(common::Fnv1a::hexOf(0x0123456789abcdefULL), "0123456789abcdef");
}

}  // namespace
