// Sections that only show text, told after the search by how many times a
// way through the explored states can enter their paragraph.
#include <algorithm>
#include <bit>

#include "explorer/search.h"

namespace explorer {

// How many times a way through the explored graph can enter each paragraph
// whose visit sections only show text, up to kEntriesTold. One that no way of
// jumps and choices leads back to is entered once at most, if at all. For
// the others, 64 at a time, level j of a state holds a bit for each that some
// way to the state entered at least j times; a step's own entries add to its
// state's levels. Levels only grow, so sweeping the states until nothing
// changes finds them. A section is shown when a way enters its paragraph as
// often as its test needs, counting from the visits it starts with.
void Explorer::showSectionsByEntries() {
    using Mask = std::uint64_t;
    using Levels = std::array<Mask, kEntriesTold>;  // level j at j - 1
    constexpr std::size_t kBatch = 64;
    const auto count = static_cast<std::uint32_t>(store_.size());
    std::vector<std::uint32_t> mostEntries(byEntries_.size(), 0);
    std::vector<std::uint16_t> swept;  // among byEntries_
    for (std::size_t i = 0; i < byEntries_.size(); ++i) {
        const auto p = static_cast<std::size_t>(byEntries_[i]);
        if (!entered_[p]) continue;
        mostEntries[i] = 1;
        if (leadsBack_.empty() || leadsBack_[p]) swept.push_back(static_cast<std::uint16_t>(i));
    }
    // Level j after a step: some a before it and j - a in it (level 0 holds
    // every paragraph); past the top, the top.
    auto after = [](const Levels& before, const Levels& step) {
        Levels out{};
        for (std::size_t j = 1; j <= kEntriesTold; ++j) {
            Mask mask = before[j - 1] | step[j - 1];
            for (std::size_t a = 1; a < j; ++a) mask |= before[a - 1] & step[j - a - 1];
            out[j - 1] = mask;
        }
        return out;
    };
    std::vector<int> bitOf(byEntries_.size(), -1);
    for (std::size_t first = 0; first < swept.size(); first += kBatch) {
        const std::size_t last = std::min(swept.size(), first + kBatch);
        std::fill(bitOf.begin(), bitOf.end(), -1);
        for (std::size_t k = first; k < last; ++k) bitOf[swept[k]] = static_cast<int>(k - first);
        auto stepLevels = [&](std::size_t& note, std::uint32_t state, std::uint32_t branch) {
            Levels step{};
            for (; note < entryNotes_.size() && entryNotes_[note].state == state && entryNotes_[note].branch == branch; ++note) {
                const EntryNote& entry = entryNotes_[note];
                if (bitOf[entry.paragraph] < 0) continue;
                for (std::size_t j = 1; j <= entry.times; ++j) step[j - 1] |= Mask{1} << bitOf[entry.paragraph];
            }
            return step;
        };
        std::vector<Levels> levels(count, Levels{});
        std::size_t note = 0;
        Levels reached = stepLevels(note, kNoState, 0);
        const auto firstStateNote = entryNotes_.begin() + static_cast<std::ptrdiff_t>(note);
        if ((startTarget_ & kOutcomeBit) == 0 && startTarget_ != kNoState) levels[startTarget_] = reached;
        // Only the states whose levels grew since their steps were last
        // followed are followed again; a group of them by its mark.
        constexpr std::uint32_t kGroup = StepStore::kStatesPerMark;
        std::vector<char> grew(count, 1);
        std::vector<char> groupGrew((count + kGroup - 1) / kGroup, 1);
        for (bool changed = true; changed;) {
            changed = false;
            for (std::uint32_t group = 0; group < groupGrew.size(); ++group) {
                if (!groupGrew[group]) continue;
                groupGrew[group] = 0;
                StepStore::Reader reader = steps_.atMark(group);
                const std::uint32_t from = group * kGroup;
                note = static_cast<std::size_t>(
                    std::lower_bound(firstStateNote, entryNotes_.end(), from,
                                     [](const EntryNote& entry, std::uint32_t state) { return entry.state < state; }) -
                    entryNotes_.begin());
                for (std::uint32_t s = from; s < std::min(count, from + kGroup); ++s) {
                    const std::uint32_t branches = branchCount(s);
                    if (!grew[s]) {
                        for (std::uint32_t b = 0; b < branches; ++b) reader.next(s);
                        while (note < entryNotes_.size() && entryNotes_[note].state == s) ++note;
                        continue;
                    }
                    grew[s] = 0;
                    for (std::uint32_t b = 0; b < branches; ++b) {
                        const std::uint32_t target = reader.next(s);
                        const Levels next = after(levels[s], stepLevels(note, s, b));
                        for (std::size_t j = 0; j < kEntriesTold; ++j) reached[j] |= next[j];
                        if ((target & kOutcomeBit) != 0) continue;
                        bool grows = false;
                        for (std::size_t j = 0; j < kEntriesTold; ++j) {
                            grows = grows || (next[j] & ~levels[target][j]) != 0;
                            levels[target][j] |= next[j];
                        }
                        if (grows) {
                            grew[target] = 1;
                            groupGrew[target / kGroup] = 1;
                            changed = true;
                        }
                    }
                }
            }
        }
        for (std::size_t k = first; k < last; ++k) {
            for (std::uint32_t j = 1; j <= kEntriesTold; ++j) {
                if ((reached[j - 1] >> (k - first) & 1) != 0) mostEntries[swept[k]] = j;
            }
        }
    }
    for (const LoadedParagraph& paragraph : *input_.paragraphs) {
        const auto p = static_cast<std::size_t>(paragraph.number);
        const std::int32_t index = byEntriesIndex_[p];
        if (index < 0) continue;
        const std::int32_t startVisits = byEntriesStartVisits_[static_cast<std::size_t>(index)];
        const auto most = static_cast<std::int32_t>(mostEntries[static_cast<std::size_t>(index)]);
        const auto& offsets = sectionOffsets_[p];
        for (const SectionStart& section : paragraph.scan.sections) {
            const auto at = static_cast<std::size_t>(
                std::lower_bound(offsets.begin(), offsets.end(), section.position.offset) - offsets.begin());
            if (!sectionByEntries_[p][at]) continue;
            // "^1" to "^3" need exactly that count at some entry; "^d" more than 3.
            const int visits = narrator::findCommandForm(section.letter)->visits;
            const std::int32_t entries = visits == narrator::kVisitsPastThree
                                             ? std::max(1, narrator::kVisitsPastThree - startVisits)
                                             : visits - startVisits;
            if (entries >= 1 && entries <= most) sectionShown_[p][at] = 1;
        }
    }
}

}  // namespace explorer
