/*
 * Loads and saves a reader's place in a story: the resume pointer and each paragraph entry's visit
 * count from the adventure file, and each character's values from the characters file. Records are
 * numbered from 1. Reading goes on until the first record that readRecord cannot give. Writing
 * stops at the first failed write.
 */
#include "narrator/reading_state.h"

namespace narrator {

using datafiles::Byte;

ReadingState readReadingState(datafiles::Storage& adventure, datafiles::Storage& characters) {
    ReadingState state;
    std::array<Byte, datafiles::kResumePointerSize> pointer{};
    // When the pointer cannot be read, resumePointer keeps its default.
    if (datafiles::readRecord(adventure, datafiles::kResumePointerOffset, pointer)) {
        state.resumePointer = datafiles::loadInt32(pointer);
    }
    for (std::int64_t n = 1;; ++n) {
        datafiles::ParagraphEntry::Bytes bytes{};
        if (!datafiles::readRecord(adventure, datafiles::entryOffset(n), bytes)) break;
        state.visits.push_back(datafiles::ParagraphEntry::decode(bytes).visits);
    }
    for (std::int64_t n = 1;; ++n) {
        datafiles::CharacterRecord::Bytes bytes{};
        if (!datafiles::readRecord(characters, datafiles::characterOffset(n), bytes)) break;
        state.values.push_back(datafiles::CharacterRecord::decode(bytes).values);
    }
    return state;
}

bool writeReadingState(const ReadingState& state, datafiles::Storage& adventure, datafiles::Storage& characters) {
    for (std::size_t i = 0; i < state.values.size(); ++i) {
        // Only the values block is written, at kValuesOffset inside each character record, so the
        // record's other bytes stay as the file has them.
        std::array<Byte, 4 * std::tuple_size_v<Values>> bytes{};
        for (std::size_t v = 0; v < state.values[i].size(); ++v) {
            datafiles::storeInt32(std::span(bytes).subspan(4 * v, 4), state.values[i][v]);
        }
        const std::int64_t at = datafiles::characterOffset(static_cast<std::int64_t>(i) + 1) +
                                static_cast<std::int64_t>(datafiles::CharacterRecord::kValuesOffset);
        if (!characters.writeAt(at, bytes)) return false;
    }
    for (std::size_t i = 0; i < state.visits.size(); ++i) {
        std::array<Byte, 4> bytes{};
        datafiles::storeInt32(bytes, state.visits[i]);
        // Only the four-byte visits field of each entry is overwritten.
        const std::int64_t at = datafiles::entryOffset(static_cast<std::int64_t>(i) + 1) +
                                static_cast<std::int64_t>(datafiles::ParagraphEntry::kVisitsOffset);
        if (!adventure.writeAt(at, bytes)) return false;
    }
    // The pointer is written last: any earlier failure returns before it, leaving the writes
    // already made in place.
    std::array<Byte, 4> pointer{};
    datafiles::storeInt32(pointer, state.resumePointer);
    return adventure.writeAt(datafiles::kResumePointerOffset, pointer);
}

}  // namespace narrator
