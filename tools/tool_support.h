// What the six authoring tools share: the console, opening data files with a
// clear message when that fails, and the magic check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/input.h"
#include "console/output.h"
#include "console/program.h"
#include "datafiles/storage.h"
#include "platform/files.h"
#include "platform/streams.h"

namespace tools {

inline constexpr int kExitWrongMagic = -1;
inline constexpr int kExitFailure = 1;
inline constexpr std::string_view kWrongMagicMessage = "Versione file di dati non corretta.";
inline constexpr const char* kCharacterFilePath = "../dat/chars.dat";
inline constexpr const char* kParameterFilePath = "../dat/para.dat";
// The character record has room for this many values.
inline constexpr std::int32_t kMaxValues = static_cast<std::int32_t>(datafiles::CharacterRecord::kValueSlots);

// Standard output (flushed before any input is read) and standard input.
class ToolConsole {
public:
    explicit ToolConsole(std::string program) : program_(std::move(program)) {
        console::keepRunningWhenOutputCloses();
    }
    void print(std::string_view text) {
        output_.write(text);
        answered_ = false;
    }
    console::ByteInput& input() {
        output_.flush();
        answered_ = true;
        return input_;
    }
    // One line on standard error, after everything printed so far; when a
    // prompt stands unanswered the message starts on a line of its own.
    void report(const std::string& message);
    // Opens a data file; on failure reports it, naming the path.
    std::optional<platform::DiskFile> openDataFile(const std::string& path, platform::OpenMode mode);
    // Reports a write that could not be done and returns kExitFailure.
    int writeFailed(const std::string& path);

private:
    std::string program_;
    console::DescriptorOutput output_{platform::kStandardOutput};
    console::DescriptorInput input_{platform::kStandardInput};
    bool answered_ = false;  // input was read since the last output
};

bool magicMatches(datafiles::Storage& file);

// chars.dat and para.dat as castedit and castlist use them.
struct CastFiles {
    platform::DiskFile characters;
    platform::DiskFile parameters;
};

// Opens ../dat/chars.dat (in the given mode) and ../dat/para.dat (read
// only) and checks their magic, chars.dat first. On failure reports it and
// sets exitStatus: the magic message and kExitWrongMagic, or kExitFailure.
std::optional<CastFiles> openCastFiles(ToolConsole& console, platform::OpenMode charactersMode,
                                       int& exitStatus);

// The word of parameter p, or the empty text when no whole slot lies there.
std::string parameterWord(datafiles::Storage& parameters, std::int32_t p);

}  // namespace tools
