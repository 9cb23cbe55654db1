// Exploring a story completely: every state a reader can reach from the
// start, under every answer at every choice and every face of every die
// roll, with the real interpreter running on copies of the files in memory.
//
// A state is a run waiting at a choice or before a die roll: the paragraph,
// the place in its text, the nesting level, the visit counters that a test
// can tell and the values that can change. Two readings in the same state
// have the same future, so each state is explored once. Values that cannot
// be told apart by anything still to come are merged: a visit counter is
// kept only up to one past the highest count its paragraph's tests tell
// (above 3 it is kept as 4 without reductions), and a nesting level above
// the most that end commands can ever take off is kept just above it. With
// reductions (the default) a value that no test reads is left out of every
// state, and a value that is overwritten before anything reads it is left
// out where that holds. Pauses have one answer and are gone through within
// a step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "checker/story_check.h"
#include "narrator/codepage.h"

namespace explorer {

using checker::LoadedParagraph;
using checker::SectionStart;
using checker::SourcePosition;

// One answer on the way from the start: at a choice in a paragraph, the
// option given; before a die roll, the face.
struct PathStep {
    std::int32_t paragraph = 0;
    bool die = false;
    int value = 0;
    bool operator==(const PathStep&) const = default;
};
using Path = std::vector<PathStep>;

// "12:s2 14:d6": paragraph, then s and the option or d and the face.
std::string formatPath(const Path& path);
// Nothing when the text is not a path in that form.
std::optional<Path> parsePath(const std::string& text);

enum class OutcomeKind { EndOfText, EndCommand, Fault };

// A way a reading can end, with a shortest path to it.
struct Outcome {
    OutcomeKind kind = OutcomeKind::EndOfText;
    std::int32_t paragraph = 0;
    std::string message;  // a fault's description
    Path path;
    double probability = 0;  // with probabilities asked for
};

// A state at a prompt in a paragraph, with a shortest path to it.
struct PlaceFound {
    std::int32_t paragraph = 0;
    Path path;
};

struct GoalFinding {
    std::int32_t paragraph = 0;
    bool reachable = false;
    // The first states on their paths from which the goal can no longer be
    // reached, one per paragraph.
    std::vector<PlaceFound> lost;
};

struct ValueSpan {
    std::int32_t character = 0;
    int index = 0;
    std::int32_t low = 0;
    std::int32_t high = 0;
    // False when low .. high is a bound that holds every value the readings
    // give, not the least and greatest of them.
    bool exact = true;
};

struct SectionFound {
    std::int32_t paragraph = 0;
    std::string file;
    char letter = 0;
    SourcePosition position;
};

// Goals followed in one exploration at most.
inline constexpr std::size_t kMostGoals = 64;

struct ExplorationOptions {
    std::uint64_t stateLimit = 2'000'000;
    // Bytes the exploration may hold; 0 for no bound. It stops, incomplete,
    // before the states and steps it keeps would pass it.
    std::uint64_t memoryLimit = 0;
    // Refuse to start when stateLimit states would not fit in memoryLimit.
    bool refuseLimitPastMemory = false;
    // Leave out of the states what cannot change a finding (values no test
    // reads, values dead until overwritten, visit counts no test tells).
    bool reduce = true;
    // Each reduction on its own (with reduce): values no test reads, values
    // dead until overwritten, visit counters no test can tell.
    bool leaveOutUnreadValues = true;
    bool leaveOutDeadValues = true;
    bool trimVisitCounters = true;
    // With reductions: keep the values no test reads all the same, for
    // their exact ranges, within 125,000 states (and the limit) and with no
    // search past it. explore() tries that first when there are such values,
    // and leaves them out only when it does not finish.
    bool keepUnreadValues = false;
    std::vector<std::int32_t> goals;
    bool probabilities = false;
    // Paragraphs entered within one step (between two prompts) at most.
    std::uint64_t stepEntryLimit = 100'000;
    // Asked now and then while states are explored: true stops the
    // exploration at once, and its report says it was stopped.
    std::function<bool()> stopRequested;
    // The memory the process holds now, in bytes, when the caller can
    // measure it: memoryLimit then bounds that (the story, the states and
    // what the analyses will need), not only an estimate of the states.
    std::function<std::uint64_t()> bytesInUse;
};

// A section first shown by the search toward what was not reached, with a
// reading that shows it.
struct SectionWitness {
    SectionFound section;
    Path path;
};

struct ExplorationReport {
    bool complete = true;
    std::uint64_t states = 0;
    std::uint64_t bytesHeld = 0;  // by the states and steps at the end
    bool memoryReached = false;
    // What a state is reckoned to take, with its steps and the analyses; and
    // whether the state limit was refused for it (nothing was explored).
    std::uint64_t bytesPerState = 0;
    bool limitPastMemory = false;
    std::vector<std::string> unfinishedBecause;  // what kept growing, when not complete
    std::vector<Outcome> endings;  // by paragraph, then kind
    std::vector<Outcome> faults;   // in the order found
    std::vector<PlaceFound> trapped;
    std::vector<GoalFinding> goals;
    std::vector<std::int32_t> neverEntered;
    std::vector<SectionFound> sectionsNeverShown;
    std::vector<ValueSpan> ranges;  // named values, at prompts and at endings
    // When the exploration stops incomplete, the rest of the budget goes to a
    // search toward the paragraphs and sections not yet reached: what it
    // reaches, each with a path (those are certain; what is still not
    // reached is not proved unreachable).
    std::vector<PlaceFound> reachedBySearch;
    std::vector<SectionWitness> shownBySearch;
    std::uint64_t searchedStates = 0;
    std::size_t unreadValues = 0;  // values changed but read by no test
    bool unreadValuesLeftOut = false;
    double neverEnds = 0;  // with probabilities: of reading for ever
    double unknown = 0;    // with probabilities: of reaching what was not explored
    // With probabilities: the chance a group of states too large to solve
    // still held when the work allowed ran out; each figure may lack up to
    // this much. Zero when every group was solved.
    double unsettledChance = 0;
    // Stopped at the caller's request: the report holds no finding.
    bool stopped = false;
};

// The story as the exploration starts it: the three data files as a reading
// starts from them, and the paragraph files as the check loaded them.
struct ExplorationStory {
    std::vector<datafiles::Byte> adventure;
    std::vector<datafiles::Byte> characters;
    std::vector<datafiles::Byte> parameters;
    const std::vector<LoadedParagraph>* paragraphs = nullptr;
    // How many values para.dat names (at most 30): only their ranges are told.
    std::size_t parameterCount = 0;
    // Their names, to say which values multiply the states.
    std::vector<std::string> valueNames;
};

// The story as the explorer takes it, from the checked story and copies of
// its data files in which the reading start is already put (story/
// reading_start.h): the value names as a report shows them, converted from
// the code page the story is written in.
ExplorationStory storyToExplore(const checker::StoryCheck& check, std::vector<datafiles::Byte> adventure,
                                std::vector<datafiles::Byte> characters, std::vector<datafiles::Byte> parameters,
                                narrator::Codepage codepage = narrator::Codepage::None);

ExplorationReport explore(const ExplorationStory& story, const ExplorationOptions& options);

// Plays a path from the start and returns what the reader sees, with the
// answers typed; nothing, with the reason, when the path does not fit the
// story. How the reading stops is said in the last line.
std::optional<std::string> replayPath(const ExplorationStory& story, const Path& path, std::string& problem);

}  // namespace explorer
