#include "explorer/probabilities.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>

namespace explorer {

namespace {

constexpr std::uint32_t kUnplaced = 0xFFFFFFFFu;

bool isEnd(std::uint32_t target) { return (target & ChanceGraph::kEndBit) != 0; }

// The groups of states that lead to one another (strongly connected), the
// first group first: no step leads from a group to one before it. States
// that cannot end are left out: what enters them reads for ever.
std::vector<std::vector<std::uint32_t>> groupsInOrder(const ChanceGraph& graph, const std::vector<char>& canEnd) {
    const std::uint32_t count = graph.stateCount();
    std::vector<std::uint32_t> index(count, kUnplaced);
    std::vector<std::uint32_t> lowest(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<std::uint32_t> stack;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // state, next step to follow
    std::vector<std::vector<std::uint32_t>> groups;
    std::uint32_t next = 0;
    auto isState = [&](std::uint32_t t) { return !isEnd(t) && canEnd[t]; };
    for (std::uint32_t root = 0; root < count; ++root) {
        if (index[root] != kUnplaced || !canEnd[root]) continue;
        calls.push_back({root, graph.first[root]});
        index[root] = lowest[root] = next++;
        stack.push_back(root);
        onStack[root] = 1;
        while (!calls.empty()) {
            auto& [state, step] = calls.back();
            if (step < graph.first[state + 1]) {
                const std::uint32_t t = graph.target[step++];
                if (!isState(t)) continue;
                if (index[t] == kUnplaced) {
                    index[t] = lowest[t] = next++;
                    stack.push_back(t);
                    onStack[t] = 1;
                    calls.push_back({t, graph.first[t]});
                } else if (onStack[t]) {
                    lowest[state] = std::min(lowest[state], index[t]);
                }
                continue;
            }
            const std::uint32_t done = state;
            calls.pop_back();
            if (!calls.empty()) lowest[calls.back().first] = std::min(lowest[calls.back().first], lowest[done]);
            if (lowest[done] != index[done]) continue;
            std::vector<std::uint32_t> group;
            for (std::uint32_t member = kUnplaced; member != done;) {
                member = stack.back();
                stack.pop_back();
                onStack[member] = 0;
                group.push_back(member);
            }
            groups.push_back(std::move(group));
        }
    }
    std::reverse(groups.begin(), groups.end());
    return groups;
}

// One group solved by eliminating its members one at a time, fewest links
// first: a member's chance of going on is shared among where it leads,
// each weighed by its share of the member's steps that leave it (a step
// back to the member only delays), and every step into the member is led
// past it the same way. What has entered the group ends up at its exits.
// Nothing is poured until the whole group is solved, so a group that grows
// past the limits can still be swept instead.
class Elimination {
public:
    Elimination(const ChanceGraph& graph, const std::vector<std::uint32_t>& group,
                const std::vector<std::uint32_t>& place, const ChanceLimits& limits)
        : size_(group.size()), limits_(limits), out_(size_), in_(size_), inDegree_(size_, 0), done_(size_, 0),
          seen_(size_, 0) {
        for (std::size_t i = 0; i < size_; ++i) {
            const std::uint32_t s = group[i];
            for (std::uint32_t k = graph.first[s]; k < graph.first[s + 1]; ++k) {
                const std::uint32_t t = graph.target[k];
                const bool member = !isEnd(t) && place[t] != kUnplaced;
                if (member && place[t] == i) continue;  // a step back to itself only delays
                add(static_cast<std::uint32_t>(i), member ? place[t] : kExit | t, graph.chance[k]);
            }
        }
    }

    // Solves the group for the chance held by each member; the exits with
    // what reaches each, or false when the limits were passed.
    bool solve(std::vector<double> held, std::unordered_map<std::uint32_t, double>& exits) {
        using Key = std::pair<std::uint64_t, std::uint32_t>;
        std::priority_queue<Key, std::vector<Key>, std::greater<>> order;
        for (std::uint32_t i = 0; i < size_; ++i) order.push({links(i), i});
        while (!order.empty()) {
            const auto [key, k] = order.top();
            order.pop();
            if (done_[k]) continue;
            if (key != links(k)) {
                order.push({links(k), k});
                continue;
            }
            double leaving = 0;
            for (const Edge& edge : out_[k]) leaving += edge.chance;
            if (leaving == 0) continue;  // cannot be: every member leads on
            if (held[k] != 0) {
                for (const Edge& edge : out_[k]) {
                    const double amount = held[k] * (edge.chance / leaving);
                    if (edge.to < kExit) {
                        held[edge.to] += amount;
                    } else {
                        exits[static_cast<std::uint32_t>(edge.to - kExit)] += amount;
                    }
                }
            }
            bypass(k, leaving, order);
            if (work_ > limits_.mostEliminationWork || entries_ > limits_.mostEliminationEntries) return false;
        }
        return true;
    }

private:
    static constexpr std::uint64_t kExit = std::uint64_t{1} << 40;  // plus the target outside the group
    struct Edge {
        std::uint64_t to;  // a member, or kExit and a target
        double chance;
    };

    std::uint64_t links(std::uint32_t i) const {
        return std::uint64_t{inDegree_[i]} * static_cast<std::uint64_t>(out_[i].size());
    }

    void add(std::uint32_t from, std::uint64_t to, double chance) {
        std::vector<Edge>& edges = out_[from];
        work_ += edges.size();
        for (Edge& edge : edges) {
            if (edge.to == to) {
                edge.chance += chance;
                return;
            }
        }
        edges.push_back({to, chance});
        ++entries_;
        if (to < kExit) {
            in_[to].push_back(from);
            ++inDegree_[to];
        }
    }

    // Every step into k now goes where k leads; k is gone.
    template <typename Order>
    void bypass(std::uint32_t k, double leaving, Order& order) {
        ++stamp_;
        for (const std::uint32_t i : in_[k]) {
            if (done_[i] || seen_[i] == stamp_) continue;
            seen_[i] = stamp_;
            std::vector<Edge>& edges = out_[i];
            const auto into = std::find_if(edges.begin(), edges.end(), [&](const Edge& e) { return e.to == k; });
            if (into == edges.end()) continue;
            const double chance = into->chance;
            *into = edges.back();
            edges.pop_back();
            --entries_;
            for (const Edge& edge : out_[k]) {
                if (edge.to == i) continue;  // round through k and back: only a delay
                add(i, edge.to, chance * (edge.chance / leaving));
            }
            order.push({links(i), i});
        }
        for (const Edge& edge : out_[k]) {
            if (edge.to >= kExit) continue;
            --inDegree_[edge.to];
            order.push({links(static_cast<std::uint32_t>(edge.to)), static_cast<std::uint32_t>(edge.to)});
        }
        entries_ -= out_[k].size();
        done_[k] = 1;
        std::vector<Edge>().swap(out_[k]);
        std::vector<std::uint32_t>().swap(in_[k]);
    }

    std::size_t size_;
    ChanceLimits limits_;
    std::vector<std::vector<Edge>> out_;
    std::vector<std::vector<std::uint32_t>> in_;  // may name a member twice, or one that no longer leads here
    std::vector<std::uint32_t> inDegree_;
    std::vector<char> done_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
    std::uint64_t work_ = 0;
    std::uint64_t entries_ = 0;
};

}  // namespace

ChanceFlow flowChances(const ChanceGraph& graph, std::uint32_t start, const std::vector<char>& canEnd,
                       std::size_t endCount, const ChanceLimits& limits) {
    const std::uint32_t count = graph.stateCount();
    ChanceFlow flow;
    flow.ended.assign(endCount, 0);
    std::vector<double> held(count, 0);
    auto pour = [&](std::uint32_t target, double amount) {
        if (isEnd(target)) {
            flow.ended[target & ~ChanceGraph::kEndBit] += amount;
        } else if (!canEnd[target]) {
            flow.forever += amount;
        } else {
            held[target] += amount;
        }
    };
    pour(start, 1.0);
    std::vector<std::uint32_t> place(count, kUnplaced);  // a state's place in its group
    std::uint64_t sweepWork = 0;
    for (const std::vector<std::uint32_t>& group : groupsInOrder(graph, canEnd)) {
        for (std::size_t i = 0; i < group.size(); ++i) place[group[i]] = static_cast<std::uint32_t>(i);
        std::vector<double> entering(group.size());
        for (std::size_t i = 0; i < group.size(); ++i) {
            entering[i] = held[group[i]];
            held[group[i]] = 0;
        }
        std::unordered_map<std::uint32_t, double> exits;
        if (Elimination(graph, group, place, limits).solve(entering, exits)) {
            for (const auto& [target, amount] : exits) pour(target, amount);
        } else {
            // Too large to solve: swept while the work allows, and what is
            // still inside after that is unsettled.
            for (std::size_t i = 0; i < group.size(); ++i) held[group[i]] = entering[i];
            constexpr double kSettled = 1e-15;
            auto inside = [&] {
                double sum = 0;
                for (const std::uint32_t s : group) sum += held[s];
                return sum;
            };
            for (double left = inside(); left > kSettled && sweepWork < limits.mostSweepWork; left = inside()) {
                for (const std::uint32_t s : group) {
                    const double amount = held[s];
                    if (amount == 0) continue;
                    held[s] = 0;
                    for (std::uint32_t k = graph.first[s]; k < graph.first[s + 1]; ++k) {
                        pour(graph.target[k], amount * graph.chance[k]);
                    }
                }
                sweepWork += group.size() + 1;
            }
            flow.unsettled += inside();
            for (const std::uint32_t s : group) held[s] = 0;
        }
        for (const std::uint32_t s : group) place[s] = kUnplaced;
    }
    return flow;
}

}  // namespace explorer
