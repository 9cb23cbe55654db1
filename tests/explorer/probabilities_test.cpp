// The flow of chances on chains of states, against the same chains solved
// in exact rational numbers.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <random>

#include "explorer/probabilities.h"

namespace {

using explorer::ChanceFlow;
using explorer::ChanceGraph;

// A chain whose chances are fractions, kept both ways.
struct Chain {
    ChanceGraph graph;
    std::vector<mpq_class> exact;  // by step, as graph.chance
    std::size_t ends = 0;
};

bool isEnd(std::uint32_t target) { return (target & ChanceGraph::kEndBit) != 0; }

// Whether an end can be reached from each state.
std::vector<char> canEndOf(const ChanceGraph& graph) {
    const std::uint32_t count = graph.stateCount();
    std::vector<char> canEnd(count, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint32_t s = 0; s < count; ++s) {
            if (canEnd[s]) continue;
            for (std::uint32_t k = graph.first[s]; k < graph.first[s + 1]; ++k) {
                const std::uint32_t t = graph.target[k];
                if (isEnd(t) || canEnd[t]) {
                    canEnd[s] = 1;
                    changed = true;
                    break;
                }
            }
        }
    }
    return canEnd;
}

// The chance of each end from the start, exactly: h = r + P h over the
// states that can end, solved by Gauss-Jordan elimination in rationals.
std::vector<mpq_class> exactEnds(const Chain& chain, std::uint32_t start, const std::vector<char>& canEnd) {
    const std::uint32_t count = chain.graph.stateCount();
    std::vector<mpq_class> result(chain.ends);
    if (isEnd(start)) {
        result[start & ~ChanceGraph::kEndBit] = 1;
        return result;
    }
    if (!canEnd[start]) return result;
    const std::size_t n = count;
    const std::size_t columns = n + chain.ends;
    std::vector<mpq_class> m(n * columns);
    for (std::uint32_t s = 0; s < count; ++s) {
        m[s * columns + s] = 1;
        if (!canEnd[s]) continue;
        for (std::uint32_t k = chain.graph.first[s]; k < chain.graph.first[s + 1]; ++k) {
            const std::uint32_t t = chain.graph.target[k];
            if (isEnd(t)) {
                m[s * columns + n + (t & ~ChanceGraph::kEndBit)] += chain.exact[k];
            } else if (canEnd[t]) {
                m[s * columns + t] -= chain.exact[k];
            }
        }
    }
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        while (m[pivot * columns + col] == 0) ++pivot;
        for (std::size_t c = 0; c < columns; ++c) std::swap(m[col * columns + c], m[pivot * columns + c]);
        const mpq_class diagonal = m[col * columns + col];
        for (std::size_t c = 0; c < columns; ++c) m[col * columns + c] /= diagonal;
        for (std::size_t row = 0; row < n; ++row) {
            if (row == col || m[row * columns + col] == 0) continue;
            const mpq_class factor = m[row * columns + col];
            for (std::size_t c = 0; c < columns; ++c) m[row * columns + c] -= factor * m[col * columns + c];
        }
    }
    for (std::size_t e = 0; e < chain.ends; ++e) result[e] = m[start * columns + n + e];
    return result;
}

// A random chain: a few states, each a choice of one to four options or a
// roll of the die (faces 1 and 2 at 5462/32768, the others 5461/32768),
// each leading to a state, an end, or (rarely) nowhere that ends.
Chain randomChain(std::mt19937& generator) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); };
    Chain chain;
    const auto count = static_cast<std::uint32_t>(pick(1, 9));
    chain.ends = static_cast<std::size_t>(pick(1, 3));
    for (std::uint32_t s = 0; s < count; ++s) {
        chain.graph.first.push_back(static_cast<std::uint32_t>(chain.graph.target.size()));
        const bool die = pick(0, 3) == 0;
        const int branches = die ? 6 : pick(1, 4);
        for (int b = 0; b < branches; ++b) {
            const int where = pick(0, 9);
            const std::uint32_t target = where < 7 ? static_cast<std::uint32_t>(pick(0, static_cast<int>(count) - 1))
                                                   : ChanceGraph::kEndBit | static_cast<std::uint32_t>(pick(0, static_cast<int>(chain.ends) - 1));
            const mpq_class chance = die ? mpq_class(b < 2 ? 5462 : 5461, 32768) : mpq_class(1, branches);
            chain.graph.target.push_back(target);
            chain.exact.push_back(chance);
            chain.graph.chance.push_back(chance.get_d());
        }
    }
    chain.graph.first.push_back(static_cast<std::uint32_t>(chain.graph.target.size()));
    return chain;
}

TEST(FlowChances, AgreesWithExactRationalsOnRandomChains) {
    std::mt19937 generator(20261213);
    for (int round = 0; round < 400; ++round) {
        const Chain chain = randomChain(generator);
        const std::vector<char> canEnd = canEndOf(chain.graph);
        const ChanceFlow flow = explorer::flowChances(chain.graph, 0, canEnd, chain.ends);
        const std::vector<mpq_class> exact = exactEnds(chain, 0, canEnd);
        mpq_class ended = 0;
        EXPECT_EQ(flow.unsettled, 0);
        double sum = flow.forever;
        for (std::size_t e = 0; e < chain.ends; ++e) {
            EXPECT_NEAR(flow.ended[e], exact[e].get_d(), 1e-12) << "round " << round << ", end " << e;
            EXPECT_LE(flow.ended[e], 1.0 + 1e-15);
            ended += exact[e];
            sum += flow.ended[e];
        }
        EXPECT_NEAR(flow.forever, mpq_class(1 - ended).get_d(), 1e-12) << "round " << round;
        EXPECT_NEAR(sum, 1.0, 1e-12) << "round " << round;
    }
}

// A walk up and down a long ladder, leaving only at its top: the reader
// climbs on a 5 or a 6 and slips back otherwise, so leaving takes about
// 2^n rounds, yet the chance of leaving is 1. Swept with little work
// allowed, what is left inside is said, and bounds the figures.
TEST(FlowChances, ASlowLadderIsSolvedAndASweepSaysWhatItLeft) {
    const std::uint32_t rungs = 60;
    ChanceGraph graph;
    for (std::uint32_t s = 0; s < rungs; ++s) {
        graph.first.push_back(static_cast<std::uint32_t>(graph.target.size()));
        graph.target.push_back(s + 1 == rungs ? ChanceGraph::kEndBit : s + 1);
        graph.chance.push_back(1.0 / 3);
        graph.target.push_back(s == 0 ? 0 : s - 1);
        graph.chance.push_back(2.0 / 3);
    }
    graph.first.push_back(static_cast<std::uint32_t>(graph.target.size()));
    const std::vector<char> canEnd(rungs, 1);

    const ChanceFlow solved = explorer::flowChances(graph, 0, canEnd, 1);
    EXPECT_NEAR(solved.ended[0], 1.0, 1e-12);
    EXPECT_EQ(solved.unsettled, 0);

    explorer::ChanceLimits little;
    little.mostEliminationWork = 0;
    little.mostSweepWork = 10'000;
    const ChanceFlow swept = explorer::flowChances(graph, 0, canEnd, 1, little);
    EXPECT_GT(swept.unsettled, 0.5);
    EXPECT_LE(swept.ended[0], 1.0);
    EXPECT_GE(swept.ended[0] + swept.unsettled, 1.0 - 1e-12);
}

}  // namespace
