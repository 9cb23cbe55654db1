// Fuzz target for the checker's paragraph scanner. The first three bytes of
// an input give the story's shape (paragraphs, characters, named values, a
// value of 255 meaning "that data file could not be read"); the rest is one
// paragraph file. Besides not crashing, every problem must point inside the
// file (a byte offset within it, line and column from 1) and print on one
// line, and an edge to a paragraph the story does not have must come with
// an error. The paragraph is also played, as paragraph 1 of a story of that
// shape: every command the player reads on its first visit, up to the first
// section it skips, takes the same bytes as the checker says.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "datafiles/storage.h"
#include "narrator/narrator.h"
#include "narrator/script.h"
#include "narrator/story.h"
#include "checker/script_scan.h"

namespace {

constexpr std::size_t kShapeBytes = 3;
constexpr unsigned char kUnknown = 255;

void require(bool condition) {
    if (!condition) std::abort();
}

checker::StoryLimits limitsFrom(const std::uint8_t* shape) {
    checker::StoryLimits limits;
    limits.paragraphs = shape[0];
    limits.characters = shape[1] == kUnknown ? 0 : shape[1];
    limits.charactersKnown = shape[1] != kUnknown;
    limits.parameters = shape[2] == kUnknown ? 0 : shape[2] % 31;
    limits.parametersKnown = shape[2] != kUnknown;
    return limits;
}

template <std::size_t N>
void append(std::vector<unsigned char>& bytes, const std::array<unsigned char, N>& record) {
    bytes.insert(bytes.end(), record.begin(), record.end());
}

// A story of the given shape: paragraph 1 is the text, the others empty.
struct FuzzStory {
    explicit FuzzStory(const checker::StoryLimits& limits, std::span<const unsigned char> text) {
        std::vector<unsigned char> adventure;
        append(adventure, datafiles::FileHeader::make(limits.paragraphs, ".0001").encode());
        std::array<unsigned char, 4> pointer{};
        datafiles::storeInt32(pointer, 1);
        append(adventure, pointer);
        for (std::int32_t n = 1; n <= limits.paragraphs; ++n) {
            datafiles::ParagraphEntry entry;
            const std::string name = std::to_string(n);
            std::copy(name.begin(), name.end(), entry.fileName.begin());
            append(adventure, entry.encode());
            paragraphs.add(name, n == 1 ? std::vector<unsigned char>(text.begin(), text.end())
                                        : std::vector<unsigned char>{});
        }
        this->adventure = datafiles::MemoryFile(adventure);
        std::vector<unsigned char> characterBytes;
        append(characterBytes, datafiles::FileHeader::make(limits.characters, ".0002").encode());
        for (std::int32_t n = 1; n <= limits.characters; ++n) {
            datafiles::CharacterRecord record;
            record.name[0] = 'A';
            record.valueCount = 2;
            record.values[1] = n;
            append(characterBytes, record.encode());
        }
        characters = datafiles::MemoryFile(characterBytes);
        std::vector<unsigned char> names;
        append(names, datafiles::FileHeader::make(limits.parameters, ".0003").encode());
        for (std::int32_t p = 0; p < limits.parameters; ++p) {
            append(names, datafiles::ParameterName::fromWord("p").encode());
        }
        parameters = datafiles::MemoryFile(names);
    }
    datafiles::MemoryFile adventure;
    datafiles::MemoryFile characters;
    datafiles::MemoryFile parameters;
    narrator::MemoryParagraphs paragraphs;
};

// The commands the player reads in paragraph 1 on its first visit, until
// it skips a section (the checker reads on through it).
class FirstVisit final : public narrator::RunObserver {
public:
    void paragraphEntered(std::int32_t) override { ++entries_; }
    void sectionDecided(std::int32_t, std::int64_t, bool shown) override {
        if (!shown) skipped_ = true;
    }
    void commandRead(std::int32_t paragraph, std::int64_t from, std::int64_t to) override {
        if (paragraph == 1 && entries_ == 1 && !skipped_) extents.emplace_back(from, to);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;

private:
    int entries_ = 0;
    bool skipped_ = false;
};

void requireSameBytes(const checker::StoryLimits& limits, std::span<const unsigned char> text,
                      const checker::ParagraphScan& scan) {
    // The checker cannot know where a value jump leads without the characters.
    if (limits.paragraphs < 1 || !limits.charactersKnown) return;
    FuzzStory files(limits, text);
    narrator::Story story{files.adventure, files.characters, files.parameters, files.paragraphs};
    // Every choice is answered 0 (always an option) and every pause goes on.
    narrator::ScriptedConsole console(std::string(64, '\n') + [] {
        std::string answers;
        for (int i = 0; i < 64; ++i) answers += "0\n";
        return answers;
    }());
    narrator::FixedClock clock(1);
    narrator::Narrator narrator(story, console, clock);
    FirstVisit observer;
    narrator.setObserver(&observer);
    narrator.setEntryLimit(20);
    narrator.runParagraph(1);
    for (const auto& [from, to] : observer.extents) {
        const checker::CommandExtent* same = nullptr;
        for (const auto& command : scan.commands) {
            if (command.from == from) same = &command;
        }
        require(same != nullptr);
        // The answer 0 chooses the first option: a choice reads its first
        // field only, the checker reads them all.
        require(same->letter == 's' ? to <= same->to : to == same->to);
        // The explorer's reader looks at least as far as the player, where
        // the file's offsets are the script's (no carriage return before).
        if (std::find(text.begin(), text.begin() + to, narrator::ParagraphText::kCarriageReturn) == text.begin() + to) {
            const narrator::CommandOperands read = narrator::readOperands(text, static_cast<std::size_t>(from) + 1);
            require(read.form == nullptr || std::min(read.end, text.size()) >= static_cast<std::size_t>(to));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kShapeBytes) return 0;
    const checker::StoryLimits limits = limitsFrom(data);
    const std::span<const unsigned char> text(data + kShapeBytes, size - kShapeBytes);
    const checker::ParagraphScan scan = checker::scanParagraph("1.txt", text, limits);

    for (const auto& diagnostic : scan.diagnostics) {
        require(diagnostic.position.line >= 1 && diagnostic.position.column >= 1);
        require(diagnostic.position.offset >= 0 &&
                static_cast<std::size_t>(diagnostic.position.offset) <= text.size());
        const std::string line = checker::formatDiagnostic(diagnostic);
        for (const char c : line) require(c != '\n' && c != '\r');
    }
    for (const auto& edge : scan.edges) {
        require(static_cast<std::size_t>(edge.position.offset) < text.size());
        if (edge.kind == checker::ScriptEdge::Kind::ValueJump) continue;
        if (edge.target >= 1 && edge.target <= limits.paragraphs) continue;
        bool reported = false;
        for (const auto& diagnostic : scan.diagnostics) {
            reported = reported || (diagnostic.severity == checker::Severity::Error &&
                                    diagnostic.position.offset >= edge.position.offset);
        }
        require(reported);
    }
    for (const auto& section : scan.sections) {
        require(static_cast<std::size_t>(section.position.offset) < text.size());
    }
    requireSameBytes(limits, text, scan);
    return 0;
}
