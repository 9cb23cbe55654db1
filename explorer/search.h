// The explorer's engine, shared by its files: the console of an explored
// run, the packing of a state, and the search (search.cpp) with its analyses
// (analysis.cpp). Not for use outside explorer/.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "datafiles/storage.h"
#include "explorer/exploration.h"
#include "explorer/liveness.h"
#include "explorer/script_facts.h"
#include "explorer/stores.h"
#include "narrator/narrator.h"
#include "narrator/script.h"

namespace explorer {

using datafiles::CharacterRecord;
using datafiles::ParagraphEntry;

using narrator::kDieCharacter;
using narrator::kDieFaces;
inline constexpr int kDieValueIndex = static_cast<int>(narrator::kDieValueIndex);
inline constexpr int kDieDraws = 32768;  // the generator draws 0 to 32767
// A visit counter above this behaves the same whatever it is: the visit
// tests tell 1, 2, 3 and "more than 3".
inline constexpr std::int32_t kHighestVisitTold = 3;
inline constexpr std::int32_t kVisitsKept = kHighestVisitTold + 1;
// What the analyses after the search take for each state (marks), for the
// memory allowed; with probabilities, the chain of chances and its solving
// take about this much more (measured on the benchmark books: 121 to 126).
inline constexpr std::uint64_t kAnalysisBytesPerState = 12;
inline constexpr std::uint64_t kProbabilityBytesPerState = 160;
// Besides its packed bytes, a state takes its parent (4 bytes), its prompt
// (1), its place in the table (5 bytes a slot: up to 15 with the table 35%
// to 70% full), its steps (about 8) and the analyses.
inline constexpr std::uint64_t kBytesPerStateBesidesKey = 4 + 1 + 15 + 8;
// The levels of entries (four masks) that tell the sections of paragraphs
// whose visit sections only show text, by state, before the other analyses.
inline constexpr std::uint64_t kEntryLevelsBytesPerState = 4 * 8;
// The first try, with the values no test reads kept, gets this many states
// at most (within the limit): a number of its own, not a share of the limit,
// so that a run whose states just fit its limit makes the same choice as a
// run with room to spare.
inline constexpr std::uint64_t kStatesToKeepUnread = 125'000;
// States stored between two looks at the memory in use.
inline constexpr std::uint32_t kStatesBetweenMemoryChecks = 4096;
// States expanded between two questions whether to stop.
inline constexpr std::uint32_t kStatesBetweenStopChecks = 256;
// Paragraphs a replayed path may enter between two answers.
inline constexpr std::uint64_t kReplayEntryLimit = 1000;
// Paragraphs whose visit sections are told by their entries, at most (more
// keep their counters in the state); the entries of one in a step that
// matter: a test tells at most the fourth ("^d" with none before).
inline constexpr std::size_t kMostByEntries = 65'535;
inline constexpr std::size_t kEntriesTold = 4;
inline constexpr std::int32_t kMostStartVisitsByEntries = 1'000'000;

// The console of an explored run: output is dropped (or kept, for a replay),
// and nothing is ever typed: every prompt waits, and the explorer answers it
// through the typed steps (choose, goOn, rollDieTo).

class ExploreConsole final : public narrator::Console {
public:
    void write(std::string_view bytes) override {
        if (keepOutput) output.append(bytes);
    }
    void clearScreen() override {}
    console::ByteInput& input() override { return nothingTyped_; }
    void flush() override {}

    bool keepOutput = false;
    std::string output;

private:
    console::FedInput nothingTyped_;
};


// How often each face comes up, over every state of the generator.
std::array<double, kDieFaces> faceChances();

// A packed state's fields, each number in four little-endian bytes.
inline std::uint32_t loadUint32(const Byte* at) {
    return static_cast<std::uint32_t>(datafiles::loadInt32(std::span<const Byte>(at, 4)));
}
inline void storeUint32(Byte* at, std::uint32_t value) {
    datafiles::storeInt32(std::span<Byte>(at, 4), static_cast<std::int32_t>(value));
}
inline constexpr std::size_t kParagraphAt = 0;
inline constexpr std::size_t kOffsetAt = 4;
inline constexpr std::size_t kLevelAt = 8;
inline constexpr std::size_t kPromptAt = 12;
inline constexpr std::size_t kVisitsAt = 13;
inline constexpr Byte kDiePrompt = 0x80;

// How a step ended when it did not reach a prompt: the reading ended, met a
// fault, went round a loop with no prompt for ever, or went past the bounds.
enum class EndKind { EndOfText, EndCommand, Fault, Loop, Unknown };

// A step is watched for a loop with no prompt once it has entered this many
// paragraphs.
inline constexpr std::uint64_t kEntriesBeforeWatching = 64;

struct OutcomeRecord {
    EndKind kind = EndKind::EndOfText;
    std::int32_t paragraph = 0;
    std::string message;
    std::uint32_t from = kNoState;  // the state whose step found it first (kNoState: the start)
    int step = 0;
};


class Explorer final : public narrator::RunObserver {
public:
    Explorer(const ExplorationStory& story, const ExplorationOptions& options)
        : input_(story),
          options_(options),
          adventure_(story.adventure),
          characters_(story.characters),
          parameters_(story.parameters),
          files_{adventure_, characters_, parameters_, paragraphs_},
          narrator_(files_, console_, clock_),
          store_(1) {
        for (const LoadedParagraph& paragraph : *story.paragraphs) {
            if (paragraph.text) {
                paragraphs_.add(paragraph.fileName, *paragraph.text);
            } else {
                paragraphs_.addUnreadable(paragraph.fileName, paragraph.openError);
            }
        }
        stateLimit_ = options.stateLimit;
        narrator_.setObserver(this);
        narrator_.setWaitBeforeDie(true);
        narrator_.setEntryLimit(options.stepEntryLimit);
    }

    ExplorationReport run();

    // What the run tells as it goes.
    void paragraphEntered(std::int32_t paragraph) override {
        if (++stepEntries_ > kEntriesBeforeWatching && !loopFound_) watchForLoop(paragraph);
        if (paragraph >= 1 && static_cast<std::size_t>(paragraph) < entered_.size()) {
            if (directing_ && !entered_[static_cast<std::size_t>(paragraph)]) newlyEntered_.push_back(paragraph);
            if (countedIndex_[static_cast<std::size_t>(paragraph)] >= 0) {
                enteredCounters_.push_back(static_cast<std::uint32_t>(countedIndex_[static_cast<std::size_t>(paragraph)]));
            }
            entered_[static_cast<std::size_t>(paragraph)] = 1;
            if (byEntriesIndex_[static_cast<std::size_t>(paragraph)] >= 0 && !directing_) {
                stepEntriesCounted_.push_back(static_cast<std::uint16_t>(byEntriesIndex_[static_cast<std::size_t>(paragraph)]));
            }
            if (goalOf_[static_cast<std::size_t>(paragraph)] >= 0) {
                goalsHit_ |= std::uint64_t{1} << goalOf_[static_cast<std::size_t>(paragraph)];
            }
        }
    }
    void pauseOffered() override { seeValues(); }
    void valueWritten(std::int32_t character, std::size_t index) override {
        const auto at = static_cast<std::size_t>(character) * CharacterRecord::kValueSlots + index;
        if (character < 0 || at >= slotOfValue_.size() || slotOfValue_[at] < 0) return;
        const auto slot = static_cast<std::size_t>(slotOfValue_[at]);
        placeholder_[slot] = 0;
        writtenSlots_.push_back(static_cast<std::uint32_t>(slot));
    }
    void sectionDecided(std::int32_t paragraph, std::int64_t offset, bool shown) override {
        if (!shown || paragraph < 1 || static_cast<std::size_t>(paragraph) >= sectionOffsets_.size()) return;
        const auto& offsets = sectionOffsets_[static_cast<std::size_t>(paragraph)];
        const auto found = std::lower_bound(offsets.begin(), offsets.end(), offset);
        if (found != offsets.end() && *found == offset) {
            // Told by the entries on the explored graph, after the search.
            if (!sectionByEntries_[static_cast<std::size_t>(paragraph)].empty() &&
                sectionByEntries_[static_cast<std::size_t>(paragraph)][static_cast<std::size_t>(found - offsets.begin())]) {
                return;
            }
            char& shownBefore = sectionShown_[static_cast<std::size_t>(paragraph)][static_cast<std::size_t>(found - offsets.begin())];
            if (directing_ && !shownBefore) newlyShown_.push_back({paragraph, offset});
            shownBefore = 1;
        }
    }

private:
    bool prepare(ExplorationReport& report);
    void beginStep();
    void watchForLoop(std::int32_t paragraph);
    std::int32_t visitsOf(std::int32_t paragraph) const {
        return datafiles::loadInt32(std::span(adventure_.bytes()).subspan(
            static_cast<std::size_t>(datafiles::entryOffset(paragraph)) + ParagraphEntry::kVisitsOffset, 4));
    }
    std::size_t valueAt(const ValueSlot& slot) const {
        return static_cast<std::size_t>(datafiles::characterOffset(slot.character)) + CharacterRecord::kValuesOffset +
               static_cast<std::size_t>(slot.index) * 4;
    }
    std::int32_t valueOf(const ValueSlot& slot) const {
        return datafiles::loadInt32(std::span(characters_.bytes()).subspan(valueAt(slot), 4));
    }

    // from: the packed state the step started at, when there is one.
    void pack(const narrator::RunPlace& place, std::vector<Byte>& key, const Byte* from = nullptr) const;
    narrator::RunPlace restore(const Byte* key);
    void restoreWhatTheStepChanged(const Byte* key, const narrator::RunPlace& place);
    // Where a step ended: a state's number, or kOutcomeBit with an outcome's.
    std::uint32_t settle(narrator::RunStatus status, std::uint32_t from, int step);
    std::uint32_t outcome(EndKind kind, std::int32_t paragraph, const std::string& message, std::uint32_t from,
                          int step);
    narrator::RunStatus goThroughPauses(narrator::RunStatus status);
    void keepOnlyReadValues(const std::vector<ParagraphFacts>& facts);
    void findCountersStillTold();
    bool trimsCounters() const { return options_.reduce && options_.trimVisitCounters; }
    const std::vector<std::uint16_t>& deadAt(const narrator::RunPlace& place) const;
    void seeValues();
    void seeValue(std::size_t slot, std::int32_t value);
    void seeDeadBeforeRoll(const std::vector<std::uint16_t>& dead);
    bool memoryFull();
    // Whether the caller asks to stop, asked every so many states.
    bool stopAsked(std::uint64_t count);
    ValueSpan unreadBound(const ValueSlot& slot) const;
    void expand(std::uint32_t state);
    void noteEntries(std::uint32_t state, std::uint32_t branch);
    std::uint64_t analysisBytesPerState() const {
        return (byEntries_.empty() ? kAnalysisBytesPerState : std::max(kAnalysisBytesPerState, kEntryLevelsBytesPerState)) +
               (options_.probabilities ? kProbabilityBytesPerState : 0);
    }
    // The memory in use: measured when the caller can, else the search's own.
    std::uint64_t bytesInUse() const { return options_.bytesInUse ? options_.bytesInUse() : bytesHeld(); }
    // What the search keeps besides the analyses.
    std::uint64_t bytesHeld() const {
        return store_.bytesHeld() + steps_.bytesHeld() + parent_.bytesHeld() + prompts_.bytesHeld() +
               entryNotes_.capacity() * sizeof(EntryNote);
    }
    void showSectionsByEntries();

    Path pathTo(std::uint32_t state) const;
    Path pathThrough(std::uint32_t from, int step) const;
    PathStep stepFrom(std::uint32_t state, int step) const;
    std::vector<std::uint32_t> branchesOf(std::uint32_t state) const;
    std::uint32_t branchCount(std::uint32_t state) const;
    std::vector<std::uint32_t> targetsOf(std::uint32_t state) const;
    int stepInto(std::uint32_t from, std::uint32_t into) const;
    std::vector<char> reachesBackwards(std::vector<char> reaches) const;
    std::vector<PlaceFound> firstPerParagraph(const std::vector<char>& marked) const;
    void analyse(ExplorationReport& report);
    void searchTowardUnreached(ExplorationReport& report);
    std::vector<int> distancesToUnreached() const;
    std::uint64_t searchBudget() const;
    void probabilities(ExplorationReport& report, const std::vector<char>& canEnd);
    void explainUnfinished(ExplorationReport& report) const;

    const ExplorationStory& input_;
    const ExplorationOptions& options_;
    datafiles::MemoryFile adventure_;
    datafiles::MemoryFile characters_;
    datafiles::MemoryFile parameters_;
    narrator::MemoryParagraphs paragraphs_;
    narrator::Story files_;
    ExploreConsole console_;
    narrator::FixedClock clock_{0};  // every die is rolled to the face being tried
    narrator::Narrator narrator_;

    std::int32_t paragraphCount_ = 0;
    // The values kept in a state, and those changed but never read.
    std::vector<ValueSlot> slots_;
    // By character and index (character * kValueSlots + index): the value's
    // place among the slots, or -1.
    std::vector<std::int32_t> slotOfValue_;
    std::vector<ValueSlot> unread_;
    std::size_t unreadCount_ = 0;
    std::uint64_t stateLimit_ = 0;
    bool shortTry_ = false;  // a first try keeping the values no test reads
    std::vector<ParagraphFacts> facts_;  // paragraph n at n - 1
    std::unique_ptr<Liveness> liveness_;
    // By slot: it holds the placeholder of a dead value, not a reading's
    // value, since the state was taken up and until a command writes it.
    std::vector<char> placeholder_;
    std::size_t dieSlot_ = 0;  // the die's place among the slots (their count when it is none)
    // The paragraphs whose visit counters are kept in a state: those with a
    // visit test, and the goals. No other counter can be told by anything.
    std::vector<std::int32_t> counted_;
    std::vector<std::int32_t> startVisits_;  // of each counted paragraph
    std::vector<std::int32_t> visitsKept_;   // of each counted paragraph: counts above it are kept as it
    std::vector<std::size_t> visitsAt_;      // of each counted paragraph, in main.adv
    std::vector<std::int32_t> countedIndex_;  // by paragraph: its place among the counted, or -1
    // What the last step changed: the counters of the paragraphs it entered,
    // and the values it wrote; the next answer at the same state puts back
    // only those.
    std::vector<std::uint32_t> enteredCounters_;
    std::vector<std::uint32_t> writtenSlots_;
    // By paragraph: the counted paragraphs whose counters a state waiting
    // there keeps (empty: every state keeps every counter).
    std::vector<std::vector<std::uint32_t>> countersTold_;
    std::vector<std::uint32_t> everyCounter_;
    std::vector<std::vector<Byte>> keptBits_;  // by paragraph
    const std::vector<std::uint32_t>& countersKeptAt(std::int32_t paragraph) const {
        if (countersTold_.empty() || paragraph < 1 || paragraph > paragraphCount_) return everyCounter_;
        return countersTold_[static_cast<std::size_t>(paragraph)];
    }
    std::size_t visitBytes_ = 0;
    // Each counted paragraph's counter takes as few bits as its highest kept
    // count needs, from this bit of the packed counters on.
    std::vector<std::uint32_t> counterBit_;
    std::vector<std::uint32_t> counterWidth_;
    std::int32_t counterIn(const Byte* visits, std::size_t i) const {
        const std::uint32_t at = counterBit_[i];
        std::uint32_t bits = visits[at / 8];
        if (at % 8 + counterWidth_[i] > 8) bits |= static_cast<std::uint32_t>(visits[at / 8 + 1]) << 8;
        return static_cast<std::int32_t>((bits >> (at % 8)) & ((1u << counterWidth_[i]) - 1));
    }
    void clearCounter(Byte* visits, std::size_t i) const {
        const std::uint32_t at = counterBit_[i];
        const std::uint32_t mask = ((1u << counterWidth_[i]) - 1) << (at % 8);
        visits[at / 8] = static_cast<Byte>(visits[at / 8] & ~mask);
        if (at % 8 + counterWidth_[i] > 8) visits[at / 8 + 1] = static_cast<Byte>(visits[at / 8 + 1] & ~(mask >> 8));
    }
    void putCounter(Byte* visits, std::size_t i, std::int32_t count) const {
        const std::uint32_t at = counterBit_[i];
        const std::uint32_t shifted = static_cast<std::uint32_t>(count) << (at % 8);
        visits[at / 8] = static_cast<Byte>(visits[at / 8] | shifted);
        if (at % 8 + counterWidth_[i] > 8) visits[at / 8 + 1] = static_cast<Byte>(visits[at / 8 + 1] | (shifted >> 8));
    }
    std::uint64_t levelCap_ = UINT32_MAX;
    std::size_t keySize_ = 0;
    std::vector<Byte> key_;

    StateStore store_;
    // By state: the state whose step found it first.
    ChunkedArray<std::uint32_t> parent_;
    // By state: its prompt byte, for the sweeps that go through every state.
    ChunkedArray<Byte> prompts_;
    StepStore steps_;
    std::uint32_t startTarget_ = kNoState;
    std::uint64_t startGoals_ = 0;
    std::vector<OutcomeRecord> outcomes_;
    std::map<std::string, std::uint32_t> outcomeIds_;
    bool refusedStates_ = false;

    std::vector<char> entered_;
    std::vector<int> goalOf_;  // by paragraph: the goal's number, or -1
    std::uint64_t goalsHit_ = 0;
    // Within a step: paragraphs entered, and the states at the entries once
    // they are watched. A state seen twice with no prompt between repeats
    // for ever.
    std::uint64_t stepEntries_ = 0;
    std::unordered_set<std::string> stepSeen_;
    bool loopFound_ = false;
    std::vector<std::vector<std::uint32_t>> goalSeeds_;
    // The paragraphs whose visit sections only show text: their counters are
    // not kept in a state, and whether a section is ever shown is told after
    // the search from how many times a way through the explored graph can
    // enter the paragraph. By paragraph, its place among them or -1.
    std::vector<std::int32_t> byEntries_;
    std::vector<std::int32_t> byEntriesStartVisits_;
    std::vector<std::int32_t> byEntriesIndex_;
    // By paragraph, by section: told by the entries.
    std::vector<std::vector<char>> sectionByEntries_;
    // The entries of those paragraphs in the step running now, and in every
    // step that made any: how many times (up to kEntriesTold) the step from
    // a state (kNoState: the start) by its branch-th answer entered one.
    std::vector<std::uint16_t> stepEntriesCounted_;
    struct EntryNote {
        std::uint32_t state = 0;
        std::uint16_t paragraph = 0;  // among byEntries_
        std::uint8_t branch = 0;
        std::uint8_t times = 0;
    };
    std::vector<EntryNote> entryNotes_;
    // By paragraph: some way of jumps and choices leads from it back to it
    // (else a reading enters it once at most).
    std::vector<char> leadsBack_;
    std::vector<std::vector<std::int64_t>> sectionOffsets_;
    std::vector<std::vector<char>> sectionShown_;
    // Ranges of the named values that can change, by slot; the others keep
    // their start value.
    std::vector<char> slotNamed_;
    std::vector<std::pair<std::int32_t, std::int32_t>> slotRange_;
    std::vector<char> slotSeen_;
    // Dead values held by readings that wait for a roll: not seen there, but
    // perhaps at a pause or ending before they are overwritten.
    std::vector<std::pair<std::int32_t, std::int32_t>> beforeRollRange_;
    std::vector<char> beforeRollSeen_;
    bool stopped_ = false;
    bool memoryReached_ = false;
    // The search toward what was not reached: the states whose steps went
    // past the limit, and what each of its steps newly entered or showed.
    std::vector<std::uint32_t> frontier_;
    bool directing_ = false;
    std::vector<std::int32_t> newlyEntered_;
    std::vector<std::pair<std::int32_t, std::int64_t>> newlyShown_;
    std::uint64_t searchGoals_ = 0;
    std::vector<Outcome> searchOutcomes_;
    bool anythingSeen_ = false;
};


}  // namespace explorer
