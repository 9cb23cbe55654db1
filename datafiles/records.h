// Record layouts of the three data files (main.adv, chars.dat, para.dat).
// Every record is a fixed-size byte array; fields are encoded and decoded
// explicitly as little-endian signed 32-bit integers, with no padding.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace datafiles {

using Byte = std::uint8_t;

// Little-endian signed 32-bit load and store at the start of a byte span.
inline std::int32_t loadInt32(std::span<const Byte> bytes) {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

inline void storeInt32(std::span<Byte> bytes, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    bytes[0] = static_cast<Byte>(bits);
    bytes[1] = static_cast<Byte>(bits >> 8);
    bytes[2] = static_cast<Byte>(bits >> 16);
    bytes[3] = static_cast<Byte>(bits >> 24);
}

// The text of a fixed field: its bytes up to the first zero byte, or the
// whole field when it holds no zero byte.
std::string textUpToZero(std::span<const Byte> field);

inline constexpr std::array<char, 8> kMagic = {'T', 'a', 'l', 'e', 'w', 'i', 's', 'e'};

// True when the bytes begin with the eight magic bytes. Fewer than eight
// bytes never match.
bool hasMagic(std::span<const Byte> firstBytes);

// What every program says, and the exit status it ends with, when a data
// file lacks the magic.
inline constexpr std::string_view kWrongMagicMessage = "Versione file di dati non corretta.";
inline constexpr int kExitWrongMagic = -1;

// The 17-byte header at byte 0 of every data file.
struct FileHeader {
    static constexpr std::size_t kSize = 17;
    static constexpr std::size_t kMagicOffset = 0;
    static constexpr std::size_t kMagicSize = 8;
    static constexpr std::size_t kCountOffset = 8;
    static constexpr std::size_t kVersionOffset = 12;
    static constexpr std::size_t kVersionSize = 5;
    static_assert(kCountOffset == kMagicOffset + kMagicSize);
    static_assert(kVersionOffset == kCountOffset + 4);
    static_assert(kSize == kVersionOffset + kVersionSize);

    using Bytes = std::array<Byte, kSize>;

    std::array<Byte, kMagicSize> magic{};
    std::int32_t count = 0;
    std::array<Byte, kVersionSize> version{};

    static FileHeader decode(const Bytes& bytes);
    Bytes encode() const;

    // A header with the magic, the given count and a version of up to five
    // bytes (shorter text is followed by zero bytes).
    static FileHeader make(std::int32_t count, const std::string& versionText);

    bool magicMatches() const;
    // The version up to its first zero byte, never more than five bytes.
    std::string versionText() const;
};

// One entry of the paragraph table of main.adv.
struct ParagraphEntry {
    static constexpr std::size_t kSize = 24;
    static constexpr std::size_t kFileNameOffset = 0;
    static constexpr std::size_t kFileNameSize = 20;
    static constexpr std::size_t kVisitsOffset = 20;
    static_assert(kVisitsOffset == kFileNameOffset + kFileNameSize);
    static_assert(kSize == kVisitsOffset + 4);

    using Bytes = std::array<Byte, kSize>;

    std::array<Byte, kFileNameSize> fileName{};
    std::int32_t visits = 0;

    static ParagraphEntry decode(const Bytes& bytes);
    Bytes encode() const;

    // The file name up to its zero byte; all 20 bytes when it has none.
    std::string fileNameText() const;
    // The same, over the entry's own bytes.
    std::string_view fileNameView() const {
        const auto end = std::find(fileName.begin(), fileName.end(), Byte{0});
        return {reinterpret_cast<const char*>(fileName.data()), static_cast<std::size_t>(end - fileName.begin())};
    }
};

// One character of chars.dat.
struct CharacterRecord {
    static constexpr std::size_t kSize = 174;
    static constexpr std::size_t kNameOffset = 0;
    static constexpr std::size_t kNameSize = 50;
    static constexpr std::size_t kValueCountOffset = 50;
    static constexpr std::size_t kValuesOffset = 54;
    static constexpr std::size_t kValueSlots = 30;
    static_assert(kValueCountOffset == kNameOffset + kNameSize);
    static_assert(kValuesOffset == kValueCountOffset + 4);
    static_assert(kSize == kValuesOffset + 4 * kValueSlots);

    using Bytes = std::array<Byte, kSize>;

    std::array<Byte, kNameSize> name{};
    std::int32_t valueCount = 0;
    std::array<std::int32_t, kValueSlots> values{};

    static CharacterRecord decode(const Bytes& bytes);
    Bytes encode() const;

    std::string nameText() const;
};

// One 50-byte slot of para.dat: a word, a zero byte, blanks.
struct ParameterName {
    static constexpr std::size_t kSize = 50;
    static constexpr std::size_t kMaxWordLength = kSize - 1;

    using Bytes = std::array<Byte, kSize>;

    Bytes slot{};

    static ParameterName decode(const Bytes& bytes) { return ParameterName{bytes}; }
    Bytes encode() const { return slot; }

    // The slot for a word: the word (cut to 49 bytes), its zero byte, blanks.
    static ParameterName fromWord(const std::string& word);
    std::string word() const;
};

// Where things lie in the files. Positions are 64-bit so that any 32-bit
// number read from a script or a file gives a position without overflow.
inline constexpr std::int64_t kResumePointerOffset = 17;
inline constexpr std::int64_t kResumePointerSize = 4;
inline constexpr std::int64_t kFirstEntryOffset = 21;
inline constexpr std::int64_t kFirstRecordOffset = 17;

// Paragraph n (from 1) of main.adv.
constexpr std::int64_t entryOffset(std::int64_t n) {
    return kFirstEntryOffset + (n - 1) * static_cast<std::int64_t>(ParagraphEntry::kSize);
}
// Character n (from 1) of chars.dat.
constexpr std::int64_t characterOffset(std::int64_t n) {
    return kFirstRecordOffset + (n - 1) * static_cast<std::int64_t>(CharacterRecord::kSize);
}
// Parameter p (from 0) of para.dat.
constexpr std::int64_t parameterOffset(std::int64_t p) {
    return kFirstRecordOffset + p * static_cast<std::int64_t>(ParameterName::kSize);
}

// Version texts that the tools write.
inline constexpr const char* kCharacterFileVersion = ".0002";
inline constexpr const char* kParameterFileVersion = ".0003";

}  // namespace datafiles
