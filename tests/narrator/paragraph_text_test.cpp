// The paragraph byte source: text mode, and the fast search for the end of
// a run of plain text, checked at every position in long texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "narrator/paragraph_text.h"
#include "platform/files.h"

using narrator::kEndOfText;
using narrator::ParagraphText;

namespace {

// Reads a whole text the way the run loop does: plain runs, then one byte.
std::string readAll(const std::string& text) {
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    ParagraphText source;
    source.openMemory(bytes);
    std::string out;
    for (;;) {
        const std::string_view plain = source.takePlainText();
        out.append(plain);
        const int byte = source.readScriptByte();
        if (byte == kEndOfText) return out;
        out.push_back(byte == '^' ? '#' : static_cast<char>(byte));
    }
}

// The reference output stops at the Ctrl-Z byte, drops every carriage return and writes '^' as
// '#', just as readAll does for the bytes it takes one at a time, so a '^' wrongly swallowed into
// a plain run would show as '^' and fail the comparison.
std::string expected(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\x1a') break;
        if (c == '\r') continue;
        out.push_back(c == '^' ? '#' : c);
    }
    return out;
}

TEST(ParagraphText, EverySpecialByteIsFoundAtEveryPosition) {
    for (const char special : {'^', '\r', '\x1a'}) {
        // The lengths sit on either side of 16 and 64, so each special byte is tried at the first,
        // the last and every middle position of those spans.
        for (std::size_t length : {1u, 15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = special;
                if (length > 100) text[length - 3] = '^';  // a second stop after the first
                EXPECT_EQ(readAll(text), expected(text)) << int(special) << " " << length << " " << at;
            }
        }
    }
}

TEST(ParagraphText, FileReadInBlocksKeepsOffsetsAndEndsAtCtrlZ) {
    // The text holds 300000 plain 'x' bytes, then a "^j" command, five 'y', a CRLF line end and
    // Ctrl-Z; the trailing "dopo" must never be read.
    const std::string text = std::string(300000, 'x') + "^j" + std::string(5, 'y') + "\r\n\x1a" + "dopo";
    char name[] = "/tmp/paragraph-text-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    ParagraphText source;
    int error = 0;
    auto file = platform::DiskFile::open(name, platform::OpenMode::ReadText, error);
    ASSERT_TRUE(file);
    ASSERT_TRUE(source.open(*file, error));
    // A plain run may stop short of the '^' without a special byte, so a single 'x' is then taken
    // with readScriptByte; both kinds are counted, and the total must be exactly 300000, which
    // shows no byte is lost or read twice between blocks.
    std::size_t plainBytes = 0;
    for (;;) {
        const std::string_view plain = source.takePlainText();
        plainBytes += plain.size();
        if (source.fileOffset() == 300000) break;
        ASSERT_EQ(source.readScriptByte(), 'x');
        ++plainBytes;
    }
    EXPECT_EQ(plainBytes, 300000u);
    EXPECT_EQ(source.readScriptByte(), '^');
    EXPECT_EQ(source.readScriptByte(), 'j');
    std::string rest;
    // The CRLF comes back as a single '\n', and Ctrl-Z ends the text, so "dopo" never appears; a
    // further read keeps returning kEndOfText.
    for (int byte = source.readScriptByte(); byte != kEndOfText; byte = source.readScriptByte()) {
        rest.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(rest, "yyyyy\n");
    EXPECT_EQ(source.readScriptByte(), kEndOfText);
    unlink(name);
}

}  // namespace
