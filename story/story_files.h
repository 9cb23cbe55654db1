// A story held in memory: the bytes of its three data files and of every
// paragraph file its paragraph table names, each with the reason when it
// could not be read. The checker, the play-tester and the explorer work on
// this, so they never touch the disk and can take text not yet saved.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/records.h"
#include "platform/file_system.h"

namespace story {

using datafiles::Byte;

inline constexpr const char* kAdventureFile = "main.adv";
inline constexpr const char* kCharacterFile = "chars.dat";
inline constexpr const char* kParameterFile = "para.dat";
inline constexpr const char* kStartBookmarkFile = "segnalibri/inizio.segnalibro";

// A file's bytes, or the errno value that says why it could not be read.
struct LoadedFile {
    std::optional<std::vector<Byte>> bytes;
    int errorNumber = 0;
};

struct StoryFiles {
    LoadedFile adventure;
    LoadedFile characters;
    LoadedFile parameters;
    // By the name the paragraph table gives.
    std::map<std::string, LoadedFile> paragraphs;
    // The bookmark "inizio", when there is one (segnalibri/inizio.segnalibro).
    std::optional<LoadedFile> startBookmark;
    // The paragraph files in the story's folder that main.adv does not list,
    // by the number their name begins with (numberInFileName).
    std::map<std::int32_t, std::string> unlistedByNumber;

    // A data file by its name (main.adv, chars.dat, para.dat).
    const LoadedFile& dataFile(const std::string& name) const;
    // A paragraph file by its name; a missing file when none was read.
    const LoadedFile& paragraph(const std::string& name) const;
};

// The names in main.adv's paragraph table, in order (whole entries only).
std::vector<std::string> paragraphFileNames(const std::vector<Byte>& adventure);

// The characters' names in chars.dat, in order (whole records only), as
// the file holds them.
std::vector<std::string> characterNames(const std::vector<Byte>& characters);

// The names of the values in para.dat, in order: as many as its header
// says, at most 30, and only whole slots.
std::vector<std::string> parameterNames(const std::vector<Byte>& parameters);

// The number of a paragraph file named with it: "07-bosco.txt", "07.txt",
// "107-torre.txt" (one to three digits, then "-" or the end, and ".txt").
// Nothing for any other name.
std::optional<std::int32_t> numberInFileName(const std::string& name);

// A file named in a story, as the story player finds it from the folder:
// an absolute name stays as it is.
std::string resolveStoryPath(const std::string& folder, const std::string& name);

// Reads the story in a folder: the data files, then every paragraph file
// that main.adv names.
StoryFiles loadStory(platform::FileSystem& files, const std::string& folder);

}  // namespace story
