// The explored graph walked back and forth: a state's steps and targets,
// the path that reaches a state, what can reach what, and the first state
// of each paragraph among those marked.
#include <algorithm>

#include "explorer/search.h"

namespace explorer {

PathStep Explorer::stepFrom(std::uint32_t state, int step) const {
    const Byte* key = store_.key(state);
    return {static_cast<std::int32_t>(loadUint32(key + kParagraphAt)), key[kPromptAt] == kDiePrompt, step};
}

Path Explorer::pathTo(std::uint32_t state) const {
    Path path;
    for (std::uint32_t at = state; parent_[at] != kNoState; at = parent_[at]) {
        path.push_back(stepFrom(parent_[at], stepInto(parent_[at], at)));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<std::uint32_t> Explorer::targetsOf(std::uint32_t state) const {
    const std::uint32_t mark = state / StepStore::kStatesPerMark;
    StepStore::Reader reader = steps_.atMark(mark);
    for (std::uint32_t s = mark * StepStore::kStatesPerMark; s < state; ++s) {
        for (std::uint32_t b = branchCount(s); b > 0; --b) reader.next(s);
    }
    std::vector<std::uint32_t> targets;
    for (std::uint32_t b = branchCount(state); b > 0; --b) targets.push_back(reader.next(state));
    return targets;
}

// The answer or face of the first step from one state into another: the
// step that found it.
int Explorer::stepInto(std::uint32_t from, std::uint32_t into) const {
    const std::vector<std::uint32_t> targets = targetsOf(from);
    const std::vector<std::uint32_t> branches = branchesOf(from);
    for (std::size_t b = 0; b < targets.size(); ++b) {
        if (targets[b] == into) return static_cast<int>(branches[b]);
    }
    return 0;
}

Path Explorer::pathThrough(std::uint32_t from, int step) const {
    if (from == kNoState) return {};
    Path path = pathTo(from);
    path.push_back(stepFrom(from, step));
    return path;
}

// Marks, besides the marked states, every state with a step into a marked
// one, until nothing changes. Steps mostly lead to later states, so sweeping
// from the last state back settles most of it in one sweep.
std::vector<char> Explorer::reachesBackwards(std::vector<char> reaches) const {
    const auto count = static_cast<std::uint32_t>(store_.size());
    std::vector<std::uint32_t> targets;  // of one group of states, in order
    std::vector<std::uint32_t> firstTarget;
    // A group whose states all reach is not read again.
    const std::uint32_t groups = (count + StepStore::kStatesPerMark - 1) / StepStore::kStatesPerMark;
    std::vector<char> allReach(groups, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint32_t mark = groups; mark-- > 0;) {
            if (allReach[mark]) continue;
            const std::uint32_t first = mark * StepStore::kStatesPerMark;
            const std::uint32_t last = std::min(count, first + StepStore::kStatesPerMark);
            if (std::all_of(reaches.begin() + first, reaches.begin() + last, [](char r) { return r != 0; })) {
                allReach[mark] = 1;
                continue;
            }
            targets.clear();
            firstTarget.clear();
            StepStore::Reader reader = steps_.atMark(mark);
            for (std::uint32_t s = first; s < last; ++s) {
                firstTarget.push_back(static_cast<std::uint32_t>(targets.size()));
                for (std::uint32_t b = branchCount(s); b > 0; --b) targets.push_back(reader.next(s));
            }
            firstTarget.push_back(static_cast<std::uint32_t>(targets.size()));
            for (std::uint32_t s = last; s-- > first;) {
                if (reaches[s]) continue;
                for (std::uint32_t t = firstTarget[s - first]; t < firstTarget[s - first + 1]; ++t) {
                    if ((targets[t] & kOutcomeBit) == 0 && reaches[targets[t]]) {
                        reaches[s] = 1;
                        changed = true;
                        break;
                    }
                }
            }
        }
    }
    return reaches;
}

// Of the marked states, those whose way from the start passes through no
// other marked state: the first, shortest, for each paragraph.
std::vector<PlaceFound> Explorer::firstPerParagraph(const std::vector<char>& marked) const {
    std::map<std::int32_t, std::uint32_t> first;
    for (std::uint32_t s = 0; s < store_.size(); ++s) {
        if (!marked[s] || (parent_[s] != kNoState && marked[parent_[s]])) continue;
        first.try_emplace(static_cast<std::int32_t>(loadUint32(store_.key(s) + kParagraphAt)), s);
    }
    std::vector<PlaceFound> places;
    for (const auto& [paragraph, state] : first) places.push_back({paragraph, pathTo(state)});
    return places;
}

}  // namespace explorer
