// The life of narratore around one run: magic checks, clearing the console,
// reading the headers and the resume pointer, the banner, the run.
#pragma once

#include <string>

#include "narrator/narrator.h"

namespace narrator {

inline constexpr int kExitWrongMagic = -1;
inline constexpr int kExitStoryFault = 1;
inline constexpr std::string_view kWrongMagicMessage = "Versione file di dati non corretta.";

struct TellOptions {
    RunObserver* observer = nullptr;
    std::uint64_t entryLimit = 0;  // paragraph entries allowed in the run; 0: no bound
    RunResult* result = nullptr;   // receives how the run ended, when given
};

// Tells the story held by files that are already open. Returns the exit
// status; a fault of the story leaves its description in errorMessage.
int tellStory(Story& story, Console& console, Clock& clock, std::string& errorMessage,
              const TellOptions& options = {});

}  // namespace narrator
