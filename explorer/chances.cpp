// The chances of each outcome for a reader who answers at random and rolls
// the real die: the explored steps handed to flowChances.
#include <algorithm>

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

}  // namespace explorer
