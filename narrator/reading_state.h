// What a reading changes in a story's files: the resume pointer, each
// paragraph's visit counter and each character's values. Bookmarks keep it,
// the explorer's states are made of it (packed), and a front end can take it
// at any prompt and put it back later.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datafiles/records.h"
#include "datafiles/storage.h"

namespace narrator {

using Values = std::array<std::int32_t, datafiles::CharacterRecord::kValueSlots>;

struct ReadingState {
    std::int32_t resumePointer = 0;
    std::vector<std::int32_t> visits;  // paragraph n at n - 1
    std::vector<Values> values;        // character n at n - 1
    bool operator==(const ReadingState&) const = default;
};

// The state the files hold: whole entries and records only; a resume
// pointer the file is too short for reads as 0.
ReadingState readReadingState(datafiles::Storage& adventure, datafiles::Storage& characters);

// Writes the state into the files, field by field, at their places: the
// characters' values, the visits, then the resume pointer. The state must
// have the files' shape. False when a write fails.
bool writeReadingState(const ReadingState& state, datafiles::Storage& adventure, datafiles::Storage& characters);

}  // namespace narrator
