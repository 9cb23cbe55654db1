// Fuzz target for the story player: one input holds a whole story and the
// reader's typing. It is split at each "##\n" into, in order: main.adv,
// chars.dat, para.dat, standard input, then the paragraph files, named "1",
// "2", ... One run from start-up goes through the real interpreter on
// in-memory files, with a bound on paragraph entries so that endless stories
// end. After the run the data files must be within what a run may change.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/records.h"
#include "datafiles/storage.h"
#include "narrator/startup.h"

namespace {

constexpr std::string_view kSeparator = "##\n";
constexpr std::uint64_t kEntryLimit = 200;

std::vector<std::string_view> splitInput(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = input.find(kSeparator);
        if (at == std::string_view::npos) {
            parts.push_back(input);
            return parts;
        }
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + kSeparator.size());
    }
}

std::vector<unsigned char> bytesOf(std::string_view text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

void require(bool condition) {
    if (!condition) std::abort();
}

// main.adv may change only in the resume pointer and the visits of whole entries.
void checkAdventure(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after) {
    require(before.size() == after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        const bool inResumePointer = i >= 17 && i < 21;
        const bool inWholeEntry = i >= 21 && (i - 21) / 24 < (before.size() - 21) / 24;
        const bool inVisits = inWholeEntry && (i - 21) % 24 >= 20;
        require(inResumePointer || inVisits);
    }
}

// chars.dat may change only in the values of whole records.
void checkCharacters(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after) {
    require(before.size() == after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        require(i >= 17 && (i - 17) / 174 < (before.size() - 17) / 174 && (i - 17) % 174 >= 54);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts =
        splitInput(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view{}; };

    datafiles::MemoryFile adventure(bytesOf(part(0)));
    datafiles::MemoryFile characters(bytesOf(part(1)));
    datafiles::MemoryFile parameters(bytesOf(part(2)));
    narrator::MemoryParagraphs paragraphs;
    for (std::size_t i = 4; i < parts.size(); ++i) {
        paragraphs.add(std::to_string(i - 3), bytesOf(parts[i]));
    }
    const auto adventureBefore = adventure.bytes();
    const auto charactersBefore = characters.bytes();
    const auto parametersBefore = parameters.bytes();

    narrator::Story story{adventure, characters, parameters, paragraphs};
    narrator::ScriptedConsole console{std::string(part(3))};
    narrator::FixedClock clock(static_cast<std::int64_t>(size));
    narrator::TellOptions options;
    options.entryLimit = kEntryLimit;
    const narrator::StoryEnd end = narrator::tellStory(story, console, clock, options);
    const int status = end.exitStatus;

    require(status == 0 || status == narrator::kExitWrongMagic || status == narrator::kExitStoryFault);
    require((status == narrator::kExitStoryFault) == !end.faultMessage.empty());
    checkAdventure(adventureBefore, adventure.bytes());
    checkCharacters(charactersBefore, characters.bytes());
    require(parametersBefore == parameters.bytes());
    return 0;
}
