// Why an exploration is incomplete: what multiplies the stored states.
#include <algorithm>
#include <bit>
#include <unordered_set>

#include "explorer/search.h"

namespace explorer {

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
