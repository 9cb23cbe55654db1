// Bounds on the values no test reads, which the states leave out, worked
// out from the script alone.
#include <algorithm>

#include "explorer/search.h"

namespace explorer {

// A bound on a value no test reads, from the script alone: its start, what
// replaces it, and what adds to it or takes from it; a change in a paragraph
// that a reading can enter again may repeat without end, and the value can
// then wrap round to any 32-bit number.
ValueSpan Explorer::unreadBound(const ValueSlot& slot) const {
    // Its value as the reading starts: the one in memory is the last run's.
    const std::int64_t start = datafiles::loadInt32(std::span(input_.characters).subspan(valueAt(slot), 4));
    std::int64_t low = start;
    std::int64_t high = start;
    std::int64_t added = 0;
    std::int64_t taken = 0;
    bool unbounded = false;
    const auto count = static_cast<std::size_t>(paragraphCount_);
    auto enteredAgain = [&](std::size_t from) {
        // Whether paragraph from + 1 can be reached again from where it leads.
        std::vector<char> seen(count, 0);
        std::vector<std::size_t> next{from};
        while (!next.empty()) {
            const std::size_t p = next.back();
            next.pop_back();
            for (const LevelEvent& event : facts_[p].events) {
                if (event.anyTarget) return true;
                for (const std::int32_t target : event.targets) {
                    if (target < 1 || static_cast<std::size_t>(target) > count) continue;
                    const auto t = static_cast<std::size_t>(target - 1);
                    if (t == from) return true;
                    if (!seen[t]) {
                        seen[t] = 1;
                        next.push_back(t);
                    }
                }
            }
        }
        return false;
    };
    for (std::size_t p = 0; p < count && !unbounded; ++p) {
        for (const ValueWrite& write : facts_[p].writes) {
            if (!(write.slot == slot)) continue;
            if (write.source) {
                unbounded = true;  // by another value: anything it may hold
            } else if (write.operation == narrator::kReplace) {
                // Without a literal it is the die's roll.
                low = std::min(low, write.literal ? std::int64_t{*write.literal} : std::int64_t{1});
                high = std::max(high, write.literal ? std::int64_t{*write.literal} : std::int64_t{kDieFaces});
            } else if (write.literal && *write.literal != 0) {
                if (enteredAgain(p)) unbounded = true;
                (write.operation == narrator::kAdd ? added : taken) += *write.literal;
            }
        }
    }
    low -= taken;
    high += added;
    if (unbounded || low < INT32_MIN || high > INT32_MAX) {
        low = INT32_MIN;
        high = INT32_MAX;
    }
    return {slot.character, slot.index, static_cast<std::int32_t>(low), static_cast<std::int32_t>(high), false};
}

}  // namespace explorer
