// The chance of each way a reading ends, for a reader who answers at random
// and rolls the real die: the explored steps as a chain of chances, solved
// group by group (states that lead to one another), each group by
// eliminating its states one at a time. Only sums, products and quotients
// of chances are taken, never a difference, so a group that a reading
// leaves only after a great many rounds is solved to the last digits as
// well as one it leaves at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace explorer {

// The steps of state s are first[s] to first[s + 1] (first has one entry
// more than there are states), each with its target and its chance. A
// target is a state's number, or kEndBit with an end's number.
struct ChanceGraph {
    static constexpr std::uint32_t kEndBit = 0x80000000u;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> target;
    std::vector<double> chance;

    std::uint32_t stateCount() const { return first.empty() ? 0 : static_cast<std::uint32_t>(first.size() - 1); }
};

// How the chance of the start flows out.
struct ChanceFlow {
    std::vector<double> ended;  // by end
    double forever = 0;         // into states from which no end can be reached
    // Still inside a group when the work allowed ran out: each figure above
    // may lack up to this much. Zero unless a group was too large to solve.
    double unsettled = 0;
};

// How much work a group may take: the elimination's steps and the entries
// it may hold at once; past either, the group is swept instead, and what a
// sweep leaves is unsettled.
struct ChanceLimits {
    std::uint64_t mostEliminationWork = 400'000'000;
    std::uint64_t mostEliminationEntries = 16'000'000;
    std::uint64_t mostSweepWork = 1'000'000'000;
};

// The chance 1 enters at start (a state or an end); canEnd[s] says whether
// an end can be reached from state s.
ChanceFlow flowChances(const ChanceGraph& graph, std::uint32_t start, const std::vector<char>& canEnd,
                       std::size_t endCount, const ChanceLimits& limits = {});

}  // namespace explorer
