// What the explored graph says: the endings, faults, traps and lost goals
// with their paths, what was never reached or shown, and the value ranges.
#include <algorithm>
#include <unordered_set>

#include "explorer/search.h"

namespace explorer {

// Turns the explored graph into the report's findings. Outcome steps seed two backward sweeps:
// which states can still end the reading (the rest are trapped), and which can still reach each
// goal. The outcome records then become endings, faults, loop traps and reasons the exploration is
// unfinished. Last come the paragraphs never entered, the sections never shown and each named
// value's range. Probabilities are computed from canEnd before the endings are sorted, so they see
// the endings in the order they were recorded.
void Explorer::analyse(ExplorationReport& report) {
    // Steps that can end the reading, or lead where the exploration did not go.
    std::vector<char> endingSeeds(store_.size(), 0);
    // A step into unexplored ground counts both as a possible ending and as a possible goal hit,
    // so a state is never called trapped or lost only because the exploration stopped short.
    std::vector<char> unknownSeeds(store_.size(), 0);
    StepStore::Reader reader = steps_.fromStart();
    // Steps are stored in state order, so one reader from the start pairs each target with its
    // state s.
    for (std::uint32_t s = 0; s < store_.size(); ++s) {
        for (std::uint32_t b = branchCount(s); b > 0; --b) {
            const std::uint32_t target = reader.next(s);
            if ((target & kOutcomeBit) == 0) continue;
            const EndKind kind = outcomes_[target & ~kOutcomeBit].kind;
            if (kind != EndKind::Loop) endingSeeds[s] = 1;
            if (kind == EndKind::Unknown) unknownSeeds[s] = 1;
        }
    }
    // A state that can reach no non-loop outcome can never end the reading, whatever the reader
    // answers.
    const std::vector<char> canEnd = reachesBackwards(std::move(endingSeeds));
    std::vector<char> trapped(canEnd.size());
    for (std::size_t s = 0; s < canEnd.size(); ++s) trapped[s] = !canEnd[s];
    report.trapped = firstPerParagraph(trapped);

    // Goals past kMostGoals are not followed at all.
    for (std::size_t g = 0; g < options_.goals.size() && g < kMostGoals; ++g) {
        GoalFinding finding;
        finding.paragraph = options_.goals[g];
        std::vector<char> seeds = unknownSeeds;
        if (g < kMostGoals) {
            for (const std::uint32_t s : goalSeeds_[g]) seeds[s] = 1;
        }
        const std::vector<char> canReach = reachesBackwards(std::move(seeds));
        const bool startHits = g < kMostGoals && (startGoals_ >> g & 1) != 0;
        // The start state itself may already be the goal, which no step records, so startGoals_ is
        // checked as well.
        finding.reachable = startHits || !goalSeeds_[g].empty();
        const auto counted = std::find(counted_.begin(), counted_.end(), finding.paragraph);
        const bool known = counted != counted_.end();
        std::vector<char> lost(canReach.size(), 0);
        // Loss needs the goal's visit counter: when the goal paragraph is not among counted_, no
        // state is marked lost.
        for (std::uint32_t s = 0; s < store_.size() && known; ++s) {
            const Byte* visits = store_.key(s) + kVisitsAt;
            const auto i = static_cast<std::size_t>(counted - counted_.begin());
            const std::int32_t kept = counterIn(visits, i);
            // Lost: not reached yet on this reading, and out of reach now.
            lost[s] = !canReach[s] && !startHits && kept == startVisits_[i];
        }
        finding.lost = firstPerParagraph(lost);
        report.goals.push_back(finding);
    }

    for (const OutcomeRecord& record : outcomes_) {
        // A loop with no prompt traps the reader where it was found, unless
        // a trapped state in that paragraph is already named.
        if (record.kind == EndKind::Loop) {
            if (std::none_of(report.trapped.begin(), report.trapped.end(),
                             [&](const PlaceFound& place) { return place.paragraph == record.paragraph; })) {
                // The path ends with the step that looped, from the state record.from.
                report.trapped.push_back({record.paragraph, pathThrough(record.from, record.step)});
            }
            continue;
        }
        if (record.kind == EndKind::Unknown) {
            // Unknown outcomes are where the exploration stopped, not endings; their messages
            // explain why it is incomplete.
            if (!record.message.empty()) report.unfinishedBecause.push_back(record.message);
            continue;
        }
        Outcome found{record.kind == EndKind::EndOfText    ? OutcomeKind::EndOfText
                      : record.kind == EndKind::EndCommand ? OutcomeKind::EndCommand
                                                           : OutcomeKind::Fault,
                      record.paragraph, record.message, pathThrough(record.from, record.step), 0};
        (found.kind == OutcomeKind::Fault ? report.faults : report.endings).push_back(found);
    }
    std::sort(report.trapped.begin(), report.trapped.end(),
              [](const PlaceFound& a, const PlaceFound& b) { return a.paragraph < b.paragraph; });
    // Stable sorting afterwards keeps the recorded order within each paragraph and kind.
    if (options_.probabilities) probabilities(report, canEnd);
    std::stable_sort(report.endings.begin(), report.endings.end(), [](const Outcome& a, const Outcome& b) {
        return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.kind < b.kind;
    });

    for (std::int32_t p = 1; p <= paragraphCount_; ++p) {
        if (!entered_[static_cast<std::size_t>(p)]) report.neverEntered.push_back(p);
    }
    for (const LoadedParagraph& paragraph : *input_.paragraphs) {
        const auto& offsets = sectionOffsets_[static_cast<std::size_t>(paragraph.number)];
        for (const SectionStart& section : paragraph.scan.sections) {
            // Relies on sectionOffsets_ holding every section's offset in sorted order, so the
            // lower_bound index is that section's slot in sectionShown_.
            const auto at = std::lower_bound(offsets.begin(), offsets.end(), section.position.offset) - offsets.begin();
            if (!sectionShown_[static_cast<std::size_t>(paragraph.number)][static_cast<std::size_t>(at)]) {
                report.sectionsNeverShown.push_back({paragraph.number, paragraph.fileName, section.letter,
                                                     section.position});
            }
        }
    }

    // Named values: those that change, as seen; the others as they start.
    if (anythingSeen_) {
        // Character count from the file size. For example, if the bytes after kFirstRecordOffset
        // hold 3 × kSize, the count is 3.
        const std::int32_t characters = static_cast<std::int32_t>(
            (static_cast<std::int64_t>(characters_.bytes().size()) - datafiles::kFirstRecordOffset) /
            static_cast<std::int64_t>(CharacterRecord::kSize));
        for (std::int32_t c = 1; c <= characters; ++c) {
            for (std::size_t k = 0; k < input_.parameterCount && k < CharacterRecord::kValueSlots; ++k) {
                const ValueSlot slot{c, static_cast<int>(k)};
                const auto found = std::lower_bound(slots_.begin(), slots_.end(), slot);
                if (found != slots_.end() && *found == slot) {
                    const auto s = static_cast<std::size_t>(found - slots_.begin());
                    ValueSpan span{c, static_cast<int>(k), slotRange_[s].first, slotRange_[s].second, true};
                    // A dead value held before a roll may or may not be shown
                    // before it is overwritten: a bound, unless it adds nothing.
                    const auto& beforeRoll = beforeRollRange_[s];
                    // Example: seen 2..5 and before-roll 0..5 gives 0..5, marked inexact; a
                    // before-roll range of 3..4 adds nothing, so 2..5 stays exact.
                    if (beforeRollSeen_[s] && (!slotSeen_[s] || beforeRoll.first < span.low || beforeRoll.second > span.high)) {
                        span.low = slotSeen_[s] ? std::min(span.low, beforeRoll.first) : beforeRoll.first;
                        span.high = slotSeen_[s] ? std::max(span.high, beforeRoll.second) : beforeRoll.second;
                        span.exact = false;
                    }
                    report.ranges.push_back(span);
                } else if (std::find(unread_.begin(), unread_.end(), slot) != unread_.end()) {
                    // A value left out of the states as unread has no seen range, only a bound.
                    report.ranges.push_back(unreadBound(slot));
                } else {
                    // A value in neither list never changes, so its start value is its whole
                    // range.
                    const std::int32_t value = valueOf(slot);
                    report.ranges.push_back({c, static_cast<int>(k), value, value, true});
                }
            }
        }
    }
    if (!report.complete) explainUnfinished(report);
}

}  // namespace explorer
