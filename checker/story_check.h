// Checking a whole story: the data files, every paragraph file,
// reachability from paragraph 1, and the story map in Graphviz DOT.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "checker/script_scan.h"
#include "story/story_files.h"

namespace checker {

struct LoadedParagraph {
    std::int32_t number = 0;
    std::string fileName;
    bool fileNameTerminated = true;
    std::optional<std::vector<unsigned char>> text;  // nothing when the file cannot be read
    int openError = 0;                               // why it cannot
    ParagraphScan scan;
};

struct StoryCheck {
    std::vector<Diagnostic> diagnostics;  // in order: data files, paragraphs, story-wide
    std::vector<LoadedParagraph> paragraphs;
    std::vector<bool> reachable;  // by paragraph number (index 0 unused)
    // False when a reachable paragraph's file cannot be read: where it leads
    // is unknown, so no paragraph can be called unreachable.
    bool reachabilityKnown = true;
    std::vector<std::string> parameterNames;  // named slots of para.dat
    bool dataFilesReadable = false;  // all three present with the right magic
    bool hasValueJumps = false;
    int errors = 0;
    int warnings = 0;
};

// Checks a story held in memory; its paragraphs are in UTF-8 unless a code
// page is given.
StoryCheck checkStory(const story::StoryFiles& files, narrator::Codepage codepage = narrator::Codepage::None);

// The one-line summary: "N errori, M avvisi".
std::string summaryLine(const StoryCheck& check);

// The story map: one node per paragraph, one edge per jump and choice option.
std::string storyMap(const StoryCheck& check);

}  // namespace checker
