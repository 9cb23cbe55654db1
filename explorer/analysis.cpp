// What the explored graph says: paths to states, what can still end or reach
// a goal, traps, what was never reached or shown, value ranges, the chances
// of each outcome, and why an exploration is incomplete.
#include <algorithm>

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
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint32_t mark = (count + StepStore::kStatesPerMark - 1) / StepStore::kStatesPerMark; mark-- > 0;) {
            const std::uint32_t first = mark * StepStore::kStatesPerMark;
            const std::uint32_t last = std::min(count, first + StepStore::kStatesPerMark);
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
            const std::int32_t kept = (visits[i / 2] >> (4 * (i % 2))) & 0x0F;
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
                    const auto& range = slotRange_[static_cast<std::size_t>(found - slots_.begin())];
                    report.ranges.push_back({c, static_cast<int>(k), range.first, range.second});
                } else {
                    const std::int32_t value = valueOf(slot);
                    report.ranges.push_back({c, static_cast<int>(k), value, value});
                }
            }
        }
    }
    if (!report.complete) explainUnfinished(report);
}

// Probabilities for a reader who answers every choice at random, each option
// alike, and rolls the real die: the chance of each step's outcome flows from
// the start along the steps until all of it has ended somewhere. What enters
// a state from which no ending can be reached reads for ever.
void Explorer::probabilities(ExplorationReport& report, const std::vector<char>& canEnd) {
    const auto faces = faceChances();
    std::vector<double> ended(outcomes_.size(), 0);
    std::vector<double> held(store_.size(), 0);
    double forever = 0;
    auto pour = [&](std::uint32_t target, double amount) {
        if ((target & kOutcomeBit) != 0) {
            ended[target & ~kOutcomeBit] += amount;
        } else if (!canEnd[target]) {
            forever += amount;
        } else {
            held[target] += amount;
        }
    };
    pour(startTarget_, 1.0);
    constexpr double kSettled = 1e-13;
    const std::uint64_t mostWork = 4'000'000'000ull;
    double moving = 1.0;
    for (std::uint64_t work = 0; moving > kSettled && work < mostWork; work += store_.size() + 1) {
        StepStore::Reader reader = steps_.fromStart();
        for (std::uint32_t s = 0; s < store_.size(); ++s) {
            const std::uint32_t branches = branchCount(s);
            const double amount = held[s];
            held[s] = 0;
            const bool die = store_.key(s)[kPromptAt] == kDiePrompt;
            for (std::uint32_t b = 0; b < branches; ++b) {
                const std::uint32_t target = reader.next(s);
                if (amount != 0) pour(target, amount * (die ? faces[b] : 1.0 / branches));
            }
        }
        moving = 0;
        for (const double amount : held) moving += amount;
    }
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
    report.neverEnds = forever;
    report.unknown += moving;
}

// Names what kept changing among the stored states: the nesting level or the
// values with the widest spread.
void Explorer::explainUnfinished(ExplorationReport& report) const {
    if (!refusedStates_) return;
    struct Spread {
        std::string what;
        std::int64_t low = INT64_MAX;
        std::int64_t high = INT64_MIN;
    };
    std::vector<Spread> spreads(slots_.size() + 1);
    spreads[0].what = "il livello di annidamento (salti senza ^e)";
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        CharacterRecord::Bytes bytes{};
        std::copy_n(characters_.bytes().begin() + datafiles::characterOffset(slots_[s].character),
                    CharacterRecord::kSize, bytes.begin());
        spreads[s + 1].what = "il valore " + std::to_string(slots_[s].index) + " di \"" +
                              CharacterRecord::decode(bytes).nameText() + "\" (personaggio " +
                              std::to_string(slots_[s].character) + ")";
    }
    for (std::uint32_t state = 0; state < store_.size(); ++state) {
        const Byte* key = store_.key(state);
        auto see = [](Spread& spread, std::int64_t value) {
            spread.low = std::min(spread.low, value);
            spread.high = std::max(spread.high, value);
        };
        see(spreads[0], loadUint32(key + kLevelAt));
        const Byte* values = key + kVisitsAt + visitBytes_;
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            see(spreads[s + 1], static_cast<std::int32_t>(loadUint32(values + 4 * s)));
        }
    }
    std::int64_t widest = 0;
    for (const Spread& spread : spreads) widest = std::max(widest, spread.high - spread.low);
    std::string growing;
    for (const Spread& spread : spreads) {
        if (widest > 0 && (spread.high - spread.low) * 2 >= widest) {
            growing += (growing.empty() ? "" : "; ") + spread.what + ", da " + std::to_string(spread.low) + " a " +
                       std::to_string(spread.high);
        }
    }
    report.unfinishedBecause.insert(report.unfinishedBecause.begin(),
                                    "raggiunto il limite di " + std::to_string(options_.stateLimit) + " stati" +
                                        (growing.empty() ? "" : "; continua a crescere: " + growing));
}

}  // namespace explorer
