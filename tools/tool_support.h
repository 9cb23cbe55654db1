// What the six authoring tools share: the console, opening data files with a
// clear message when that fails, and the magic check.
#pragma once

#include <memory>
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

// What a tool reads and writes: its console (its text, the reader's typing,
// one line on standard error) and its data files. The programs use the
// standard streams and the disk; tests use text and files in memory.
class ToolConsole {
public:
    explicit ToolConsole(std::string program) : program_(std::move(program)) {}
    virtual ~ToolConsole() = default;
    ToolConsole(const ToolConsole&) = delete;
    ToolConsole& operator=(const ToolConsole&) = delete;

    void print(std::string_view text) {
        write(text);
        answered_ = false;
    }
    // The typing; everything printed is shown first.
    console::ByteInput& input() {
        flush();
        answered_ = true;
        return typed();
    }
    // One line on standard error, after everything printed so far; when a
    // prompt stands unanswered the message starts on a line of its own.
    void report(const std::string& message);
    // Opens a data file; on failure reports it, naming the path.
    std::unique_ptr<datafiles::Storage> openDataFile(const std::string& path, platform::OpenMode mode);
    // Reports a write that could not be done and returns kExitFailure.
    int writeFailed(const std::string& path);

protected:
    virtual void write(std::string_view text) = 0;
    virtual void flush() = 0;
    virtual bool lineIsOpen() const = 0;
    virtual console::ByteInput& typed() = 0;
    virtual void writeErrorLine(const std::string& line) = 0;
    virtual std::unique_ptr<datafiles::Storage> openFile(const std::string& path, platform::OpenMode mode,
                                                         int& errorNumber) = 0;

private:
    std::string program_;
    bool answered_ = false;  // input was read since the last output
};

// Standard output (flushed before any input is read), standard input,
// standard error, and the files on disk.
class StandardToolConsole final : public ToolConsole {
public:
    explicit StandardToolConsole(std::string program);

protected:
    void write(std::string_view text) override { output_.write(text); }
    void flush() override { output_.flush(); }
    bool lineIsOpen() const override { return output_.lineIsOpen(); }
    console::ByteInput& typed() override { return input_; }
    void writeErrorLine(const std::string& line) override;
    std::unique_ptr<datafiles::Storage> openFile(const std::string& path, platform::OpenMode mode,
                                                 int& errorNumber) override;

private:
    console::DescriptorOutput output_{platform::kStandardOutput};
    console::DescriptorInput input_{platform::kStandardInput};
};

// A tool: its usage text and its body, which returns the exit status.
struct Tool {
    console::ProgramUsage usage;
    int (*run)(ToolConsole& console);
};

extern const Tool kStatdefs;
extern const Tool kStatlist;
extern const Tool kAzzera;
extern const Tool kCastedit;
extern const Tool kCastlist;
extern const Tool kVisitreset;

// The tool of that name, or nothing.
const Tool* findTool(std::string_view name);

bool magicMatches(datafiles::Storage& file);

// chars.dat and para.dat as castedit and castlist use them.
struct CastFiles {
    std::unique_ptr<datafiles::Storage> characters;
    std::unique_ptr<datafiles::Storage> parameters;
};

// Opens ../dat/chars.dat (in the given mode) and ../dat/para.dat (read
// only) and checks their magic, chars.dat first. On failure reports it and
// sets exitStatus: the magic message and kExitWrongMagic, or kExitFailure.
std::optional<CastFiles> openCastFiles(ToolConsole& console, platform::OpenMode charactersMode,
                                       int& exitStatus);

// The word of parameter p, or the empty text when no whole slot lies there.
std::string parameterWord(datafiles::Storage& parameters, std::int32_t p);

}  // namespace tools
