// The life of narratore around one run: start-up (magic checks, clearing the
// console, the banner, the resume pointer), the run, and how it ended.
#pragma once

#include <string>

#include "narrator/narrator.h"

namespace narrator {

using datafiles::kExitWrongMagic;
inline constexpr int kExitStoryFault = 1;
using datafiles::kWrongMagicMessage;

// How a story's telling ended: the program's exit status and, for a fault,
// its Italian description (the program puts its own name before it). run
// is how the run ended, when there was one.
struct StoryEnd {
    int exitStatus = 0;
    std::string faultMessage;
    RunResult run;
};

// What start-up found: the paragraph the reader resumes at, or why the story
// cannot be told (then end says so; the wrong-magic text is already on the
// console).
struct StartUp {
    bool ready = false;
    std::int32_t resumePointer = 0;
    StoryEnd end;
};

// Checks the magic of main.adv, para.dat and chars.dat (in that order),
// clears the console, writes the banner and reads the resume pointer.
StartUp startUp(Story& story, Console& console);

// The end of a story whose run ended so.
StoryEnd endOfRun(const RunResult& result);

struct TellOptions {
    RunObserver* observer = nullptr;
    std::uint64_t entryLimit = 0;  // paragraph entries allowed in the run; 0: no bound
};

// Tells the story held by files that are already open, from start-up to the
// end of the run, for a console whose input waits for its bytes itself. A
// front end that cannot wait calls startUp, then Narrator::start and resume.
StoryEnd tellStory(Story& story, Console& console, Clock& clock, const TellOptions& options = {});

}  // namespace narrator
