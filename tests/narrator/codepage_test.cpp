// Stories written in a DOS or Windows code page, shown in UTF-8.
#include <gtest/gtest.h>

#include "narrator/codepage.h"

using narrator::Codepage;

namespace {

TEST(Codepages, ItalianAccentedLettersBecomeUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"cp437", "\x85\x8a\x82\x8d\x95\x97", "àèéìòù"},
        {"cp850", "\x85\x8a\x82\x8d\x95\x97\xd4", "àèéìòùÈ"},
        {"cp1252", "\xe0\xe8\xe9\xec\xf2\xf9\xc8\x80", "àèéìòùÈ€"},
        {"latin1", "\xe0\xe8\xe9\xec\xf2\xf9\xc8\x80", "àèéìòùÈ\xc2\x80"},
    };
    for (const Case& c : cases) {
        const auto codepage = narrator::codepageNamed(c.name);
        ASSERT_TRUE(codepage) << c.name;
        EXPECT_EQ(narrator::toUtf8("Citt" + c.bytes + " ^v001000~@\n", *codepage), "Citt" + c.shown + " ^v001000~@\n")
            << c.name;
    }
    // Box drawing of the DOS pages takes three bytes in UTF-8.
    EXPECT_EQ(narrator::toUtf8("\xc9\xcd\xbb", Codepage::Cp437), "╔═╗");
    // No code page: the bytes pass unchanged, whatever they are.
    EXPECT_EQ(narrator::toUtf8("\x85\xff", Codepage::None), "\x85\xff");
    EXPECT_FALSE(narrator::codepageNamed("utf8"));
    EXPECT_FALSE(narrator::codepageNamed("CP850"));
}

}  // namespace
