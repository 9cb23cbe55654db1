// When the states are too many to visit them all, the rest of the budget
// goes to a search aimed at what was not reached: from the states whose
// steps went past the limit, the state nearest (by the paragraphs' jumps and
// choices) to a paragraph never entered or a section never shown is taken
// first. Whatever it reaches comes with the path that reaches it, so it is
// certain; what it does not reach is not proved unreachable.
#include <functional>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_set>

#include "explorer/search.h"

namespace explorer {

namespace {

constexpr int kFar = 1 << 30;  // no way to anything not yet reached
// A state the search keeps: its key and how it was reached.
constexpr std::uint64_t kSearchNodeOverhead = 96;
constexpr std::uint64_t kMostSearchStates = 250'000;
constexpr std::uint64_t kFewestSearchStates = 1'000;

}  // namespace

// By paragraph: the fewest jumps and choices to one not yet entered or with
// a section not yet shown.
std::vector<int> Explorer::distancesToUnreached() const {
    const auto count = static_cast<std::size_t>(paragraphCount_);
    std::vector<int> distance(count + 1, kFar);
    std::vector<std::vector<std::size_t>> leadsHere(count + 1);
    std::vector<std::size_t> anywhere;
    for (std::size_t p = 1; p <= count; ++p) {
        for (const LevelEvent& event : facts_[p - 1].events) {
            if (event.anyTarget) anywhere.push_back(p);
            for (const std::int32_t target : event.targets) {
                if (target >= 1 && static_cast<std::size_t>(target) <= count) leadsHere[static_cast<std::size_t>(target)].push_back(p);
            }
        }
    }
    std::queue<std::size_t> next;
    for (std::size_t p = 1; p <= count; ++p) {
        // A section told by the entries is not shown by any one step.
        const auto& shown = sectionShown_[p];
        const auto& byEntries = sectionByEntries_[p];
        bool sectionLeft = false;
        for (std::size_t i = 0; i < shown.size(); ++i) sectionLeft = sectionLeft || (!shown[i] && (byEntries.empty() || !byEntries[i]));
        if (!entered_[p] || sectionLeft) {
            distance[p] = 0;
            next.push(p);
        }
    }
    if (!next.empty()) {
        for (const std::size_t p : anywhere) {
            if (distance[p] > 1) {
                distance[p] = 1;
                next.push(p);
            }
        }
    }
    while (!next.empty()) {
        const std::size_t p = next.front();
        next.pop();
        for (const std::size_t from : leadsHere[p]) {
            if (distance[from] > distance[p] + 1) {
                distance[from] = distance[p] + 1;
                next.push(from);
            }
        }
    }
    return distance;
}

// As many states as an eighth of the state limit (at least a thousand, at
// most a quarter million), within what memory is
// left besides the analyses still to come.
std::uint64_t Explorer::searchBudget() const {
    std::uint64_t budget = std::min<std::uint64_t>(std::max<std::uint64_t>(stateLimit_ / 8, kFewestSearchStates), kMostSearchStates);
    if (options_.memoryLimit != 0) {
        const std::uint64_t held = bytesInUse() + store_.size() * analysisBytesPerState();
        const std::uint64_t left = options_.memoryLimit > held ? options_.memoryLimit - held : 0;
        budget = std::min<std::uint64_t>(budget, left / (2 * keySize_ + kSearchNodeOverhead));
    }
    return budget;
}

void Explorer::searchTowardUnreached(ExplorationReport& report) {
    struct Node {
        std::vector<Byte> key;
        std::uint32_t parent = kNoState;  // a node, or kNoState for a stored state
        std::uint32_t state = kNoState;   // the stored state a root stands for
        PathStep step;                    // from the parent
    };
    std::vector<Node> nodes;
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> searchOutcomeNames;
    std::vector<int> distance = distancesToUnreached();
    auto paragraphOf = [](const std::vector<Byte>& key) { return static_cast<std::int32_t>(loadUint32(key.data() + kParagraphAt)); };
    auto distanceOf = [&](const std::vector<Byte>& key) {
        const std::int32_t p = paragraphOf(key);
        return p >= 1 && p <= paragraphCount_ ? distance[static_cast<std::size_t>(p)] : kFar;
    };
    using Waiting = std::tuple<int, std::uint32_t>;  // distance, node: nearest first, then oldest
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> queue;
    for (const std::uint32_t state : frontier_) {
        const Byte* key = store_.key(state);
        nodes.push_back({std::vector<Byte>(key, key + keySize_), kNoState, state, {}});
        queue.push({distanceOf(nodes.back().key), static_cast<std::uint32_t>(nodes.size() - 1)});
    }
    auto pathOf = [&](std::uint32_t node) {
        Path tail;
        for (; nodes[node].parent != kNoState; node = nodes[node].parent) tail.push_back(nodes[node].step);
        Path path = pathTo(nodes[node].state);
        path.insert(path.end(), tail.rbegin(), tail.rend());
        return path;
    };

    const std::uint64_t budget = searchBudget();
    directing_ = true;
    std::uint64_t expanded = 0;
    while (!queue.empty() && expanded < budget) {
        const int away = std::get<0>(queue.top());
        const std::uint32_t node = std::get<1>(queue.top());
        queue.pop();
        if (away >= kFar) break;  // nothing left that any way leads to
        // Distances only grow as more is reached: a node queued nearer than
        // it now is goes back in at its distance now, so the queue is never
        // rebuilt and the nearest node still comes first.
        if (const int now = distanceOf(nodes[node].key); now > away) {
            queue.push({now, node});
            continue;
        }
        if (stopAsked(expanded)) break;
        // The search's nodes are not counted ahead: the memory in use is
        // looked at as it grows, with room kept for the analyses.
        if (options_.memoryLimit != 0 && expanded % kStatesBetweenStopChecks == 0 &&
            bytesInUse() + store_.size() * analysisBytesPerState() > options_.memoryLimit) {
            memoryReached_ = true;
            break;
        }
        ++expanded;
        const std::vector<Byte> key = nodes[node].key;
        const Byte prompt = key[kPromptAt];
        const bool die = prompt == kDiePrompt;
        const std::uint32_t branches = die ? kDieFaces : std::max<std::uint32_t>(prompt, 1);
        bool foundSomething = false;
        for (std::uint32_t b = 0; b < branches; ++b) {
            const int answer = die ? static_cast<int>(b) + 1 : (prompt == 0 ? 0 : static_cast<int>(b) + 1);
            narrator_.takeUp(restore(key.data()));
            beginStep();
            newlyEntered_.clear();
            newlyShown_.clear();
            const narrator::RunStatus status = goThroughPauses(die ? narrator_.rollDieTo(answer) : narrator_.choose(answer));
            searchGoals_ |= goalsHit_;
            const PathStep step{paragraphOf(key), die, answer};
            auto pathHere = [&] {
                Path path = pathOf(node);
                path.push_back(step);
                return path;
            };
            for (const std::int32_t paragraph : newlyEntered_) report.reachedBySearch.push_back({paragraph, pathHere()});
            for (const auto& [paragraph, offset] : newlyShown_) {
                for (const LoadedParagraph& loaded : *input_.paragraphs) {
                    if (loaded.number != paragraph) continue;
                    for (const SectionStart& section : loaded.scan.sections) {
                        if (section.position.offset == offset) {
                            report.shownBySearch.push_back({{paragraph, loaded.fileName, section.letter, section.position}, pathHere()});
                        }
                    }
                }
            }
            foundSomething = foundSomething || !newlyEntered_.empty() || !newlyShown_.empty();
            if (status == narrator::RunStatus::Ended) {
                const narrator::RunResult& result = narrator_.result();
                const std::int32_t paragraph = narrator_.place().paragraph;
                OutcomeKind kind = OutcomeKind::Fault;
                std::string message;
                if (result.end == narrator::RunEnd::EndOfText) {
                    kind = OutcomeKind::EndOfText;
                } else if (result.end == narrator::RunEnd::EndCommand) {
                    kind = OutcomeKind::EndCommand;
                } else if (result.end == narrator::RunEnd::EntryLimit) {
                    continue;
                } else {
                    message = narrator::describeRunFault(result);
                }
                const EndKind known = kind == OutcomeKind::Fault        ? EndKind::Fault
                                      : kind == OutcomeKind::EndCommand ? EndKind::EndCommand
                                                                        : EndKind::EndOfText;
                const std::string name = std::to_string(static_cast<int>(known)) + ":" + std::to_string(paragraph) + ":" + message;
                if (outcomeIds_.count(name) == 0 && searchOutcomeNames.insert(name).second) {
                    searchOutcomes_.push_back({kind, paragraph, message, pathHere(), 0});
                }
                continue;
            }
            pack(narrator_.place(), key_);
            if (store_.contains(key_.data())) continue;
            if (!seen.emplace(key_.begin(), key_.end()).second) continue;
            nodes.push_back({key_, node, kNoState, step});
            queue.push({distanceOf(key_), static_cast<std::uint32_t>(nodes.size() - 1)});
        }
        if (foundSomething) distance = distancesToUnreached();  // aim at what is still not reached
    }
    directing_ = false;
    report.searchedStates = expanded;
}

}  // namespace explorer
