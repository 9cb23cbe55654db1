// Record layouts: offsets, little-endian encoding, and the worked examples.
#include <gtest/gtest.h>

#include "datafiles/records.h"
#include "datafiles/storage.h"
#include "platform/files.h"
#include "story_builder.h"

using namespace datafiles;
using platform::DiskFile;
using platform::OpenMode;
using testing_support::Bytes;

// The encoded header is the 8 magic bytes, then the count as a little-endian int32, then 5 version
// bytes, 17 bytes in all. A count of -2 becomes FE FF FF FF.
TEST(Records, HeaderEncodesMagicCountAndVersionWithoutPadding) {
    const FileHeader header = FileHeader::make(-2, ".0002");
    const FileHeader::Bytes bytes = header.encode();
    const std::string expected = std::string("Talewise") + std::string("\xFE\xFF\xFF\xFF", 4) + ".0002";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    const FileHeader back = FileHeader::decode(bytes);
    EXPECT_TRUE(back.magicMatches());
    EXPECT_EQ(back.count, -2);
    EXPECT_EQ(back.versionText(), ".0002");
}

// A two-byte version reads back as "ab", so the text ends at a zero in the field. Five bytes with
// no zero are taken whole.
TEST(Records, VersionTextStopsAtZeroAndNeverPassesFiveBytes) {
    EXPECT_EQ(FileHeader::make(0, "ab").versionText(), "ab");
    EXPECT_EQ(FileHeader::make(0, "12345").versionText(), "12345");
}

// hasMagic compares all eight bytes exactly. An all-lowercase or all-uppercase spelling is
// refused, as is a zero in place of the last letter or a span of only five bytes.
TEST(Records, MagicMustMatchAllEightBytesCaseIncluded) {
    const std::string good = "Talewise";
    EXPECT_TRUE(hasMagic(std::span(reinterpret_cast<const Byte*>(good.data()), 8)));
    for (const std::string& bad : {std::string("talewise"), std::string("TALEWISE"),
                                  std::string("Talewis\0", 8), std::string("Talew")}) {
        EXPECT_FALSE(hasMagic(std::span(reinterpret_cast<const Byte*>(bad.data()), bad.size())))
            << bad;
    }
}

// entryOffset(1) is 21 and each entry takes 24 bytes: a 20-byte name and a 4-byte visit count.
// Entry 3 starts at 21 + 2*24 = 69, its visits field 20 bytes in gives 89, and entry 4 would start
// at 21 + 3*24 = 93.
TEST(Records, AdventureOffsetsForThreeParagraphs) {
    EXPECT_EQ(entryOffset(1), 21);
    EXPECT_EQ(entryOffset(3), 69);
    EXPECT_EQ(entryOffset(3) + static_cast<std::int64_t>(ParagraphEntry::kVisitsOffset), 89);
    EXPECT_EQ(entryOffset(4), 93);  // a well-formed file of three paragraphs ends here
    EXPECT_EQ(testing_support::adventureBytes({{"a"}, {"b"}, {"c"}}).size(), 93u);
}

TEST(Records, ParagraphEntryRoundTripAndUnterminatedName) {
    ParagraphEntry entry;
    const std::string name = "capitolo1.txt";
    std::copy(name.begin(), name.end(), entry.fileName.begin());
    // The four distinct bytes of 0x01020304 make the order visible. The low byte 0x04 lands first
    // at byte 20, and 0x01 lands last at byte 23, which is little-endian.
    entry.visits = 0x01020304;
    const auto bytes = entry.encode();
    EXPECT_EQ(bytes[20], 0x04);
    EXPECT_EQ(bytes[23], 0x01);
    EXPECT_EQ(ParagraphEntry::decode(bytes).fileNameText(), name);

    // With every byte set, fileNameText finds no zero and returns all 20 bytes.
    entry.fileName.fill('x');  // no zero byte: the whole field is the name
    EXPECT_EQ(entry.fileNameText(), std::string(20, 'x'));
}

// A CharacterRecord is 174 bytes: a 50-byte name, valueCount at 50, then 30 int32 values from 54
// (54 + 30*4 = 174). So values[29] is at 54 + 116 = 170.
TEST(Records, CharacterRecordLayout) {
    CharacterRecord record;
    record.name[0] = 'A';
    record.valueCount = 3;
    record.values[0] = -1;
    record.values[29] = 0x7FFFFFFF;
    const auto bytes = record.encode();
    EXPECT_EQ(bytes.size(), 174u);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(loadInt32(std::span(bytes).subspan(50)), 3);
    EXPECT_EQ(loadInt32(std::span(bytes).subspan(54)), -1);
    EXPECT_EQ(loadInt32(std::span(bytes).subspan(54 + 4 * 29)), 0x7FFFFFFF);
    const CharacterRecord back = CharacterRecord::decode(bytes);
    EXPECT_EQ(back.nameText(), "A");
    EXPECT_EQ(back.values, record.values);
    // Value 0 of parameter 0 in character 2 is the int32 at byte 245.
    EXPECT_EQ(characterOffset(2) + static_cast<std::int64_t>(CharacterRecord::kValuesOffset), 245);
    // characterOffset(2) is therefore 245 - 54 = 191. Value index 3 is 3*4 bytes further on, at
    // 257.
    EXPECT_EQ(characterOffset(2) + static_cast<std::int64_t>(CharacterRecord::kValuesOffset) + 3 * 4, 257);
    EXPECT_EQ(parameterOffset(0), 17);
}

// A 50-byte slot holds the word, a zero, then spaces: "forza" is 5 + 1 + 44. A 49-letter word
// leaves slot[49] as the zero. A 60-letter word is cut to 49 so that zero stays in place.
TEST(Records, ParameterSlotIsWordZeroThenBlanks) {
    const ParameterName five = ParameterName::fromWord("forza");
    EXPECT_EQ(std::string(five.slot.begin(), five.slot.end()),
              std::string("forza") + '\0' + std::string(44, ' '));
    const ParameterName full = ParameterName::fromWord(std::string(49, 'w'));
    EXPECT_EQ(full.slot[49], 0);
    EXPECT_EQ(full.word(), std::string(49, 'w'));
    const ParameterName cut = ParameterName::fromWord(std::string(60, 'w'));
    EXPECT_EQ(cut.slot[49], 0);
    EXPECT_EQ(cut.word().size(), 49u);
}

// The nine bytes are the magic plus one count byte. Missing header bytes read as zero, so the
// count is 7 and the version is empty. readAt from offset 7 gets only the 2 bytes left, and a
// negative offset reads nothing. readRecord at 6 fails because only 3 of the 4 bytes exist.
TEST(Storage, ShortFilesGiveZeroHeaderFieldsAndShortReads) {
    MemoryFile file(Bytes{'T', 'a', 'l', 'e', 'w', 'i', 's', 'e', 7});
    const FileHeader header = readHeader(file);
    EXPECT_TRUE(header.magicMatches());
    EXPECT_EQ(header.count, 7);
    EXPECT_EQ(header.versionText(), "");
    std::array<Byte, 4> four{};
    EXPECT_EQ(file.readAt(7, four), 2u);
    EXPECT_EQ(file.readAt(-4, four), 0u);
    EXPECT_FALSE(readRecord(file, 6, four));
}

TEST(Storage, DiskFileReadsAndWritesAtPositions) {
    testing_support::TempDir dir;
    int error = 0;
    auto created = DiskFile::open((dir / "f").string(), OpenMode::CreateOrEmpty, error);
    ASSERT_TRUE(created);
    const std::array<Byte, 3> abc{'a', 'b', 'c'};
    // Writing at offset 2 of an empty file leaves bytes 0 and 1 as zeros, as the file's contents
    // show after close.
    ASSERT_TRUE(created->writeAt(2, abc));
    created->close();
    EXPECT_EQ(testing_support::readFile(dir / "f"), (Bytes{0, 0, 'a', 'b', 'c'}));

    auto reopened = DiskFile::open((dir / "f").string(), OpenMode::ReadOnly, error);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->size(), 5);
    std::array<Byte, 2> two{};
    // readRecord at offset 3 fills both bytes with "bc".
    EXPECT_TRUE(readRecord(*reopened, 3, two));
    EXPECT_EQ(two[0], 'b');
    EXPECT_FALSE(reopened->writeAt(0, abc));  // read-only

    // Opening a missing file ReadWrite fails, reports ENOENT through error and does not create the
    // file.
    EXPECT_FALSE(DiskFile::open((dir / "missing").string(), OpenMode::ReadWrite, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
