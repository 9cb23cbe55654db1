// What the explored graph says: paths to states, what can still end or reach
// a goal, traps, what was never reached or shown, value ranges, the chances
// of each outcome, and why an exploration is incomplete.
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include "explorer/probabilities.h"
#include "explorer/search.h"

namespace explorer {

// How often each face comes up, over every state of the generator.
std::array<double, kDieFaces> faceChances() {
    std::array<int, kDieFaces> counts{};
    for (int draw = 0; draw < kDieDraws; ++draw) ++counts[static_cast<std::size_t>(draw % kDieFaces)];
    std::array<double, kDieFaces> chances{};
    for (int f = 0; f < kDieFaces; ++f) chances[static_cast<std::size_t>(f)] = counts[static_cast<std::size_t>(f)] / double{kDieDraws};
    return chances;
}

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

void Explorer::analyse(ExplorationReport& report) {
    // Steps that can end the reading, or lead where the exploration did not go.
    std::vector<char> endingSeeds(store_.size(), 0);
    std::vector<char> unknownSeeds(store_.size(), 0);
    StepStore::Reader reader = steps_.fromStart();
    for (std::uint32_t s = 0; s < store_.size(); ++s) {
        for (std::uint32_t b = branchCount(s); b > 0; --b) {
            const std::uint32_t target = reader.next(s);
            if ((target & kOutcomeBit) == 0) continue;
            const EndKind kind = outcomes_[target & ~kOutcomeBit].kind;
            if (kind != EndKind::Loop) endingSeeds[s] = 1;
            if (kind == EndKind::Unknown) unknownSeeds[s] = 1;
        }
    }
    const std::vector<char> canEnd = reachesBackwards(std::move(endingSeeds));
    std::vector<char> trapped(canEnd.size());
    for (std::size_t s = 0; s < canEnd.size(); ++s) trapped[s] = !canEnd[s];
    report.trapped = firstPerParagraph(trapped);

    for (std::size_t g = 0; g < options_.goals.size() && g < kMostGoals; ++g) {
        GoalFinding finding;
        finding.paragraph = options_.goals[g];
        std::vector<char> seeds = unknownSeeds;
        if (g < kMostGoals) {
            for (const std::uint32_t s : goalSeeds_[g]) seeds[s] = 1;
        }
        const std::vector<char> canReach = reachesBackwards(std::move(seeds));
        const bool startHits = g < kMostGoals && (startGoals_ >> g & 1) != 0;
        finding.reachable = startHits || !goalSeeds_[g].empty();
        const auto counted = std::find(counted_.begin(), counted_.end(), finding.paragraph);
        const bool known = counted != counted_.end();
        std::vector<char> lost(canReach.size(), 0);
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
                report.trapped.push_back({record.paragraph, pathThrough(record.from, record.step)});
            }
            continue;
        }
        if (record.kind == EndKind::Unknown) {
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
            const auto at = std::lower_bound(offsets.begin(), offsets.end(), section.position.offset) - offsets.begin();
            if (!sectionShown_[static_cast<std::size_t>(paragraph.number)][static_cast<std::size_t>(at)]) {
                report.sectionsNeverShown.push_back({paragraph.number, paragraph.fileName, section.letter,
                                                     section.position});
            }
        }
    }

    // Named values: those that change, as seen; the others as they start.
    if (anythingSeen_) {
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
                    if (beforeRollSeen_[s] && (!slotSeen_[s] || beforeRoll.first < span.low || beforeRoll.second > span.high)) {
                        span.low = slotSeen_[s] ? std::min(span.low, beforeRoll.first) : beforeRoll.first;
                        span.high = slotSeen_[s] ? std::max(span.high, beforeRoll.second) : beforeRoll.second;
                        span.exact = false;
                    }
                    report.ranges.push_back(span);
                } else if (std::find(unread_.begin(), unread_.end(), slot) != unread_.end()) {
                    report.ranges.push_back(unreadBound(slot));
                } else {
                    const std::int32_t value = valueOf(slot);
                    report.ranges.push_back({c, static_cast<int>(k), value, value, true});
                }
            }
        }
    }
    if (!report.complete) explainUnfinished(report);
}

// Probabilities for a reader who answers every choice at random, each option
// alike, and rolls the real die: the chance of each step's outcome flows from
// the start along the steps until all of it has ended somewhere. What enters
// a state from which no ending can be reached reads for ever (flowChances).
void Explorer::probabilities(ExplorationReport& report, const std::vector<char>& canEnd) {
    const auto faces = faceChances();
    const auto count = static_cast<std::uint32_t>(store_.size());
    ChanceGraph graph;
    graph.first.reserve(count + std::size_t{1});
    StepStore::Reader reader = steps_.fromStart();
    for (std::uint32_t s = 0; s < count; ++s) {
        graph.first.push_back(static_cast<std::uint32_t>(graph.target.size()));
        const std::uint32_t branches = branchCount(s);
        const bool die = prompts_[s] == kDiePrompt;
        for (std::uint32_t b = 0; b < branches; ++b) {
            graph.target.push_back(reader.next(s));
            graph.chance.push_back(die ? faces[b] : 1.0 / branches);
        }
    }
    graph.first.push_back(static_cast<std::uint32_t>(graph.target.size()));
    static_assert(ChanceGraph::kEndBit == kOutcomeBit);

    const ChanceFlow flow = flowChances(graph, startTarget_, canEnd, outcomes_.size());
    const std::vector<double>& ended = flow.ended;
    double forever = flow.forever;
    for (std::size_t id = 0; id < outcomes_.size(); ++id) {
        auto& list = outcomes_[id].kind == EndKind::Fault ? report.faults : report.endings;
        if (outcomes_[id].kind == EndKind::Unknown) {
            report.unknown += ended[id];
            continue;
        }
        if (outcomes_[id].kind == EndKind::Loop) {
            forever += ended[id];
            continue;
        }
        for (Outcome& found : list) {
            if (found.paragraph == outcomes_[id].paragraph && found.message == outcomes_[id].message &&
                (found.kind == OutcomeKind::EndCommand) == (outcomes_[id].kind == EndKind::EndCommand)) {
                found.probability += ended[id];
            }
        }
    }
    // Sums of many chances may pass 1 by a rounding; none is more than 1.
    for (auto* list : {&report.endings, &report.faults}) {
        for (Outcome& found : *list) found.probability = std::min(found.probability, 1.0);
    }
    report.neverEnds = std::min(forever, 1.0);
    report.unknown = std::min(report.unknown, 1.0);
    report.unsettledChance = flow.unsettled;
}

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

// Names what multiplies the stored states: the values, visit counters and
// nesting level that take the most different values among them, with their
// ranges, and how many combinations they make together.
void Explorer::explainUnfinished(ExplorationReport& report) const {
    if (!refusedStates_) return;
    struct Spread {
        std::string what;
        std::int64_t low = INT64_MAX;
        std::int64_t high = INT64_MIN;
        // Values 0 to 63 (counters, small values) as bits; the others in a set.
        std::uint64_t small = 0;
        std::unordered_set<std::int64_t> values;
        std::size_t count() const { return static_cast<std::size_t>(std::popcount(small)) + values.size(); }
    };
    // Counting different values stops here: past it, "more than" is said.
    constexpr std::size_t kMostCounted = 1'000'000;
    // The place in the text first, the nesting level, the counters, the
    // values: every part of a state.
    constexpr std::size_t kFirstCounter = 2;
    std::vector<Spread> spreads(kFirstCounter + counted_.size() + slots_.size());
    spreads[0].what = "il punto del testo (paragrafo e posizione)";
    spreads[1].what = "il livello di annidamento (salti senza ^e)";
    for (std::size_t i = 0; i < counted_.size(); ++i) {
        spreads[kFirstCounter + i].what = "le visite al paragrafo " + std::to_string(counted_[i]);
    }
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        CharacterRecord::Bytes bytes{};
        std::copy_n(characters_.bytes().begin() + datafiles::characterOffset(slots_[s].character),
                    CharacterRecord::kSize, bytes.begin());
        const auto index = static_cast<std::size_t>(slots_[s].index);
        const std::string value = index < input_.valueNames.size() && !input_.valueNames[index].empty()
                                      ? "\"" + input_.valueNames[index] + "\""
                                      : "il valore " + std::to_string(index);
        spreads[kFirstCounter + counted_.size() + s].what = value + " di \"" + CharacterRecord::decode(bytes).nameText() +
                                                "\" (personaggio " + std::to_string(slots_[s].character) + ")";
    }
    auto see = [&](Spread& spread, std::int64_t value) {
        spread.low = std::min(spread.low, value);
        spread.high = std::max(spread.high, value);
        if (value >= 0 && value < 64) {
            spread.small |= std::uint64_t{1} << value;
        } else if (spread.values.size() < kMostCounted) {
            spread.values.insert(value);
        }
    };
    for (std::uint32_t state = 0; state < store_.size(); ++state) {
        const Byte* key = store_.key(state);
        see(spreads[0], std::int64_t{loadUint32(key + kParagraphAt)} << 32 | loadUint32(key + kOffsetAt));
        see(spreads[1], loadUint32(key + kLevelAt));
        const Byte* visits = key + kVisitsAt;
        for (std::size_t i = 0; i < counted_.size(); ++i) see(spreads[kFirstCounter + i], counterIn(visits, i));
        const Byte* values = visits + visitBytes_;
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            see(spreads[kFirstCounter + counted_.size() + s], static_cast<std::int32_t>(loadUint32(values + 4 * s)));
        }
    }
    // Every part that took more than one value multiplies the states: the
    // product over them all is at least the states stored; the widest of
    // those past the place in the text are named.
    std::vector<const Spread*> widest;
    // Combinations past this are said as "more than".
    constexpr std::uint64_t kMostCombinations = 1'000'000'000'000'000'000ull;
    std::uint64_t combinations = 1;
    for (const Spread& spread : spreads) {
        const std::size_t count = spread.count();
        if (count <= 1) continue;
        combinations = combinations > kMostCombinations / count ? kMostCombinations + 1 : combinations * count;
        if (&spread != &spreads[0]) widest.push_back(&spread);
    }
    std::stable_sort(widest.begin(), widest.end(),
                     [](const Spread* a, const Spread* b) { return a->count() > b->count(); });
    constexpr std::size_t kMostNamed = 4;
    const std::size_t others = widest.size() > kMostNamed ? widest.size() - kMostNamed : 0;
    if (widest.size() > kMostNamed) widest.resize(kMostNamed);
    std::string named;
    for (const Spread* spread : widest) {
        const std::size_t count = spread->count();
        named += (named.empty() ? "" : "; ") + spread->what + ", da " + std::to_string(spread->low) + " a " +
                 std::to_string(spread->high) + " (" + (count >= kMostCounted ? "più di " : "") +
                 std::to_string(count) + (count == 1 ? " valore)" : " valori)");
    }
    if (others > 0) named += "; e " + std::to_string(others) + (others == 1 ? " altra parte" : " altre parti");
    std::string reason = memoryReached_ ? "raggiunta la memoria concessa (" +
                                              std::to_string(options_.memoryLimit / (1024 * 1024)) + " MB) a " +
                                              std::to_string(store_.size()) + (store_.size() == 1 ? " stato" : " stati")
                                        : "raggiunto il limite di " + std::to_string(stateLimit_) +
                                              (stateLimit_ == 1 ? " stato" : " stati");
    if (!named.empty()) {
        reason += "; moltiplicano gli stati: " + named;
        const std::size_t places = spreads[0].count();
        reason += std::string("; con ").append(std::to_string(places)).append(places == 1 ? " punto" : " punti")
                      .append(" del testo, insieme ")
                      .append(combinations > kMostCombinations ? "più di " + std::to_string(kMostCombinations)
                                                               : "fino a " + std::to_string(combinations))
                      .append(" combinazioni per ")
                      .append(std::to_string(store_.size()))
                      .append(store_.size() == 1 ? " stato tenuto" : " stati tenuti");
    }
    report.unfinishedBecause.insert(report.unfinishedBecause.begin(), reason);
}

}  // namespace explorer
