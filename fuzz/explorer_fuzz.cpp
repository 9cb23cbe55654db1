// Fuzz target for the explorer's reductions. An input is up to five
// paragraph files, separated by "|"; the story has a hero with four named
// values (the die, one that starts at 1, two at 0) and an enemy. The story
// is explored with the reductions and without; when both finish, their
// findings must be the same: endings and faults with paths as short, the
// same traps, paragraphs and sections never reached, and the same ranges
// where the reduced one calls them exact (a bound must hold the exact one).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "checker/story_check.h"
#include "explorer/exploration.h"
#include "story/reading_start.h"
#include "story_builder.h"

namespace {

constexpr std::size_t kMostParagraphs = 5;
constexpr std::size_t kMostBytes = 2000;

void require(bool condition) {
    if (!condition) std::abort();
}

std::set<std::int32_t> paragraphsOf(const std::vector<explorer::PlaceFound>& places) {
    std::set<std::int32_t> paragraphs;
    for (const auto& place : places) paragraphs.insert(place.paragraph);
    return paragraphs;
}

void requireSameOutcomes(std::vector<explorer::Outcome> a, std::vector<explorer::Outcome> b) {
    auto order = [](const explorer::Outcome& x, const explorer::Outcome& y) {
        return std::tie(x.paragraph, x.kind, x.message) < std::tie(y.paragraph, y.kind, y.message);
    };
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    require(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        require(a[i].paragraph == b[i].paragraph && a[i].kind == b[i].kind && a[i].message == b[i].message);
        require(a[i].path.size() == b[i].path.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMostBytes) return 0;
    testing_support::StoryText files;
    std::string text;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '|') {
            if (files.paragraphTexts.size() == kMostParagraphs) break;
            files.paragraphTexts.push_back({"p" + std::to_string(files.paragraphTexts.size() + 1) + ".txt", text});
            text.clear();
        } else {
            text.push_back(static_cast<char>(data[i]));
        }
    }
    files.characters = {{"Eroe", {0, 1, 0, 0}}, {"Lupo", {0, 0}}};
    files.parameters = {"dado", "forza", "esperienza", "nemico"};
    const story::StoryFiles inMemory = testing_support::storyInMemory(files);
    const checker::StoryCheck check = checker::checkStory(inMemory);
    explorer::ExplorationStory story;
    story.adventure = story::rewoundAdventure(*inMemory.adventure.bytes);
    story.characters = *inMemory.characters.bytes;
    story.parameters = *inMemory.parameters.bytes;
    story.paragraphs = &check.paragraphs;
    story.parameterCount = check.parameterNames.size();

    explorer::ExplorationOptions options;
    options.stateLimit = 3000;
    options.stepEntryLimit = 300;
    options.probabilities = true;
    options.goals = {1, 2};
    const explorer::ExplorationReport reduced = explorer::explore(story, options);
    options.reduce = false;
    const explorer::ExplorationReport whole = explorer::explore(story, options);
    if (!whole.complete) return 0;
    require(reduced.complete);
    require(reduced.states <= whole.states);
    requireSameOutcomes(reduced.endings, whole.endings);
    requireSameOutcomes(reduced.faults, whole.faults);
    require(paragraphsOf(reduced.trapped) == paragraphsOf(whole.trapped));
    for (std::size_t g = 0; g < whole.goals.size(); ++g) {
        require(reduced.goals[g].reachable == whole.goals[g].reachable);
        require(paragraphsOf(reduced.goals[g].lost) == paragraphsOf(whole.goals[g].lost));
    }
    require(reduced.neverEntered == whole.neverEntered);
    require(reduced.sectionsNeverShown.size() == whole.sectionsNeverShown.size());
    require(std::abs(reduced.neverEnds - whole.neverEnds) < 1e-9);
    require(reduced.ranges.size() == whole.ranges.size());
    for (std::size_t i = 0; i < whole.ranges.size(); ++i) {
        const auto& range = reduced.ranges[i];
        if (range.exact) {
            require(range.low == whole.ranges[i].low && range.high == whole.ranges[i].high);
        } else {
            require(range.low <= whole.ranges[i].low && range.high >= whole.ranges[i].high);
        }
    }
    return 0;
}
