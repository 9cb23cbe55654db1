// The play-tester's engine: plays a story held in memory many times with the
// real interpreter, answering every choice and pause at random from a seed
// (the die rolls from it too), and gathers what the readings reached: the
// paragraphs entered, the sections shown, the faults met with the choices
// that led there, and the range of every named value at choices, pauses and
// the ends of readings. The same seed gives the same figures.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checker/story_check.h"
#include "datafiles/records.h"

namespace playtest {

using datafiles::Byte;

inline constexpr std::uint64_t kDefaultEntryLimit = 10000;
// More readings than this would run for days: such a count is refused.
inline constexpr std::uint64_t kMaxReadings = 100'000'000;

// The files a reading starts from: copies that the readings change, never
// the story's own.
struct PlayFiles {
    std::vector<Byte> adventure;
    std::vector<Byte> characters;
    std::vector<Byte> parameters;
};

struct PlayOptions {
    std::uint64_t readings = 1;
    std::uint64_t seed = 0;
    std::uint64_t entryLimit = kDefaultEntryLimit;
};

struct ValueRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
};

struct ReadingFault {
    std::uint64_t reading = 0;  // from 1
    std::int32_t paragraph = 0;  // the last paragraph the reading entered
    std::string message;
    std::vector<std::int32_t> choices;
};

// The readings that met the same fault in the same paragraph.
struct FaultGroup {
    std::int32_t paragraph = 0;
    std::string message;
    std::uint64_t readings = 0;
    ReadingFault shortest;  // the one with the fewest choices, the first of them
};

// The faults grouped, in the order each was first met.
std::vector<FaultGroup> groupFaults(const std::vector<ReadingFault>& faults);

struct PlayResults {
    std::uint64_t finished = 0;
    std::uint64_t interrupted = 0;  // at the entry limit
    std::vector<ReadingFault> faults;
    std::map<std::int32_t, std::uint64_t> entries;  // by paragraph
    std::set<std::pair<std::int32_t, std::int64_t>> shownSections;  // paragraph, offset of the "^"
    // By character number and value index.
    std::map<std::pair<std::int32_t, std::size_t>, ValueRange> ranges;
};

// Plays the checked story's paragraphs from the files given.
PlayResults playTest(const checker::StoryCheck& check, const PlayFiles& files, const PlayOptions& options);

}  // namespace playtest
