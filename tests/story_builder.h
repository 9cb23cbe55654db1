// Builds the bytes of data files for tests, and temporary story directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/records.h"
#include "story/story_files.h"

namespace testing_support {

using Bytes = std::vector<unsigned char>;

struct Paragraph {
    std::string fileName;
    std::int32_t visits = 0;
};

struct Character {
    std::string name;
    std::vector<std::int32_t> values;  // values[0..]; the rest are 0
    std::int32_t valueCount = -1;      // -1: the number of values given
};

Bytes headerBytes(std::int32_t count, const std::string& version);
Bytes adventureBytes(const std::vector<Paragraph>& paragraphs, std::int32_t resumePointer = 1,
                     const std::string& version = ".0001");
Bytes characterFileBytes(const std::vector<Character>& characters);
Bytes parameterFileBytes(const std::vector<std::string>& words);
Bytes characterRecordBytes(const Character& character);

Bytes toBytes(const std::string& text);
std::string toString(const Bytes& bytes);
std::int32_t int32At(const Bytes& bytes, std::size_t offset);

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
Bytes readFile(const std::filesystem::path& path);

// A story as its author writes it: the paragraph files' texts, the cast and
// the names of the values, from which a test makes the data files (on disk,
// or in memory as story::StoryFiles).
struct StoryText {
    std::vector<std::pair<std::string, std::string>> paragraphTexts;  // file name, text
    std::vector<Character> characters;
    std::vector<std::string> parameters;
    std::int32_t resumePointer = 1;
    std::string version = ".0001";
};
void writeStory(const std::filesystem::path& directory, const StoryText& story);
// The same story's files as (name, bytes), to put in a file system in memory.
std::vector<std::pair<std::string, Bytes>> storyFileBytes(const StoryText& story);
// The same story held in memory, as the engines take it.
story::StoryFiles storyInMemory(const StoryText& story);

}  // namespace testing_support
