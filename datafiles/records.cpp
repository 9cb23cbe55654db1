/*
 * Encodes and decodes the fixed records field by field at their offset constants through loadInt32
 * and storeInt32, so the bytes do not depend on the host's struct layout or byte order. decode
 * keeps fixed text fields whole, including any bytes after a zero, and the text accessors cut them
 * at the first zero byte.
 */
#include "datafiles/records.h"

#include <algorithm>
#include <cstring>

namespace datafiles {

std::string textUpToZero(std::span<const Byte> field) {
    const auto end = std::find(field.begin(), field.end(), Byte{0});
    return std::string(field.begin(), end);
}

bool hasMagic(std::span<const Byte> firstBytes) {
    // The size test comes first, so memcmp never reads past a short span.
    return firstBytes.size() >= kMagic.size() &&
           std::memcmp(firstBytes.data(), kMagic.data(), kMagic.size()) == 0;
}

FileHeader FileHeader::decode(const Bytes& bytes) {
    FileHeader header;
    std::copy_n(bytes.begin() + kMagicOffset, kMagicSize, header.magic.begin());
    header.count = loadInt32(std::span(bytes).subspan(kCountOffset));
    std::copy_n(bytes.begin() + kVersionOffset, kVersionSize, header.version.begin());
    return header;
}

FileHeader::Bytes FileHeader::encode() const {
    // The array starts zeroed, so no byte of the record is left unset.
    Bytes bytes{};
    std::copy(magic.begin(), magic.end(), bytes.begin() + kMagicOffset);
    storeInt32(std::span(bytes).subspan(kCountOffset), count);
    std::copy(version.begin(), version.end(), bytes.begin() + kVersionOffset);
    return bytes;
}

FileHeader FileHeader::make(std::int32_t count, const std::string& versionText) {
    FileHeader header;
    std::copy(kMagic.begin(), kMagic.end(), header.magic.begin());
    header.count = count;
    // The version is cut at five bytes. ".0002" fills all five with no zero byte, while "1.2" is
    // followed by two zero bytes from the zeroed member.
    std::copy_n(versionText.begin(), std::min(versionText.size(), kVersionSize),
                header.version.begin());
    return header;
}

bool FileHeader::magicMatches() const { return hasMagic(magic); }

std::string FileHeader::versionText() const { return textUpToZero(version); }

ParagraphEntry ParagraphEntry::decode(const Bytes& bytes) {
    ParagraphEntry entry;
    std::copy_n(bytes.begin() + kFileNameOffset, kFileNameSize, entry.fileName.begin());
    entry.visits = loadInt32(std::span(bytes).subspan(kVisitsOffset));
    return entry;
}

ParagraphEntry::Bytes ParagraphEntry::encode() const {
    Bytes bytes{};
    std::copy(fileName.begin(), fileName.end(), bytes.begin() + kFileNameOffset);
    storeInt32(std::span(bytes).subspan(kVisitsOffset), visits);
    return bytes;
}

std::string ParagraphEntry::fileNameText() const { return textUpToZero(fileName); }

CharacterRecord CharacterRecord::decode(const Bytes& bytes) {
    CharacterRecord record;
    std::copy_n(bytes.begin() + kNameOffset, kNameSize, record.name.begin());
    record.valueCount = loadInt32(std::span(bytes).subspan(kValueCountOffset));
    // All thirty slots are decoded whatever valueCount says; valueCount is not checked here.
    for (std::size_t k = 0; k < kValueSlots; ++k) {
        record.values[k] = loadInt32(std::span(bytes).subspan(kValuesOffset + 4 * k));
    }
    return record;
}

CharacterRecord::Bytes CharacterRecord::encode() const {
    Bytes bytes{};
    std::copy(name.begin(), name.end(), bytes.begin() + kNameOffset);
    storeInt32(std::span(bytes).subspan(kValueCountOffset), valueCount);
    for (std::size_t k = 0; k < kValueSlots; ++k) {
        storeInt32(std::span(bytes).subspan(kValuesOffset + 4 * k), values[k]);
    }
    return bytes;
}

std::string CharacterRecord::nameText() const { return textUpToZero(name); }

ParameterName ParameterName::fromWord(const std::string& word) {
    ParameterName parameter;
    parameter.slot.fill(Byte{' '});
    const std::size_t length = std::min(word.size(), kMaxWordLength);
    std::copy_n(word.begin(), length, parameter.slot.begin());
    // The word is cut to 49 bytes so its zero byte always fits: "forza" gives bytes 0 to 4, a zero
    // at 5, and blanks from 6 to 49.
    parameter.slot[length] = 0;
    return parameter;
}

// Reading stops at the zero byte, so the blanks after it are dropped.
std::string ParameterName::word() const { return textUpToZero(slot); }

}  // namespace datafiles
