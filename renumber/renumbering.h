// Renumbering a story held in memory: the paragraphs take new numbers, and
// every jump and choice target in every paragraph file and the order of
// main.adv change together, visit counters following their paragraphs.
// Value jumps (^r) take their target from a value at reading time: they are
// listed for the author to check, never changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checker/story_check.h"
#include "story/story_files.h"

namespace renumber {

using datafiles::Byte;

// The new number of each paragraph, by its old number (at old - 1); 0 for
// one that is removed. The new numbers must be 1 to the new count, each once.
struct NumberMap {
    std::vector<std::int32_t> newNumber;
    // A paragraph file put in at a new number (not from the old table).
    std::map<std::int32_t, std::string> inserted;
};

NumberMap insertAt(std::int32_t count, std::int32_t at, const std::string& fileName);
NumberMap moveTo(std::int32_t count, std::int32_t from, std::int32_t to);
NumberMap swap(std::int32_t count, std::int32_t first, std::int32_t second);
NumberMap removeAt(std::int32_t count, std::int32_t at);
// Every number but 1 and the fixed ones changes place, in an order drawn
// from the seed (the same on every system).
NumberMap shuffle(std::int32_t count, std::uint64_t seed, const std::vector<std::int32_t>& fixed);

struct Renumbered {
    std::vector<Byte> adventure;                         // the new main.adv
    // The paragraph files that change, by their new names.
    std::map<std::string, std::vector<Byte>> paragraphs;
    // Files whose name began with their paragraph's number take the new one
    // ("02-bosco.txt" as paragraph 10: "10-bosco.txt"): old name to new.
    std::map<std::string, std::string> renamed;
    std::size_t targetsRewritten = 0;
    std::vector<std::string> valueJumps;                  // "FILE:LINE:COL" of each ^r, new names
    // The ^mr that put a number into a value a ^r reads: "FILE:LINE:COL: ^mr
    // mette 5 (ora il paragrafo 11)", for the author to change by hand.
    std::vector<std::string> valueJumpSources;
};

// The story with its new numbers; nothing, with the reason, when the map
// does not fit the story or a target cannot be rewritten in place.
std::optional<Renumbered> renumberStory(const story::StoryFiles& files, const checker::StoryCheck& check,
                                        const NumberMap& map, std::string& problem);

// The paragraphs that lead to one (by jumps and choices), by number.
std::vector<std::int32_t> leadingTo(const checker::StoryCheck& check, std::int32_t paragraph);

}  // namespace renumber
