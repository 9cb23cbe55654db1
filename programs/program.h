// A program of the toolkit is a function over a context: its arguments, its
// standard streams, the file system and the clock. Every program is one
// entry of one table; each executable's main only wires the system to the
// context and picks its entry by name, and tests run the same entries on
// files and streams held in memory.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/input.h"
#include "console/output.h"
#include "console/program_texts.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace programs {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = console::kExitUsage;

// Reads a measure of the process's memory, in bytes.
using MemoryGauge = std::uint64_t (*)();

// What the system gives a program.
struct System {
    console::Output& output;
    console::Output& errors;
    console::ByteInput& input;
    bool inputIsTerminal = false;
    // What clears the terminal the output is on.
    std::string_view clearScreenSequence;
    platform::FileSystem& files;
    platform::Clock& clock;
    // The folder of the running program ("/" between names), empty when unknown.
    std::string programFolder;
    // The current folder's absolute path ("/" between names), empty when unknown.
    std::string currentFolder;
    // The machine's memory in bytes, 0 when unknown.
    std::uint64_t machineMemory = 0;
    // The memory the process holds now and at most, in bytes; none where
    // the programs run in a test's process.
    MemoryGauge residentBytes = nullptr;
    MemoryGauge peakResidentBytes = nullptr;
};

struct Program;

class Context {
public:
    Context(const Program& program, std::vector<std::string> arguments, System system)
        : program_(program), arguments_(std::move(arguments)), system_(std::move(system)) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    std::string_view name() const;
    // The arguments after the program's name.
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Standard output.
    void print(std::string_view text) {
        system_.output.write(text);
        answered_ = false;
    }
    console::Output& output() { return system_.output; }
    // The typing; everything printed is shown first.
    console::ByteInput& input() {
        system_.output.flush();
        answered_ = true;
        return system_.input;
    }
    bool inputIsTerminal() const { return system_.inputIsTerminal; }
    std::string_view clearScreenSequence() const { return system_.clearScreenSequence; }

    // One line on standard error, "PROGRAM: message", after everything
    // printed so far. In a program that prompts, when a prompt stands
    // unanswered the message starts on a line of its own.
    void report(std::string_view message);
    // Text on standard error as it stands, after everything printed so far.
    void printError(std::string_view text);
    // The usage on standard error; gives kExitUsage.
    int usageError();

    platform::FileSystem& files() { return system_.files; }
    platform::Clock& clock() { return system_.clock; }
    const std::string& programFolder() const { return system_.programFolder; }
    const std::string& currentFolder() const { return system_.currentFolder; }
    std::uint64_t machineMemory() const { return system_.machineMemory; }
    MemoryGauge residentBytes() const { return system_.residentBytes; }
    MemoryGauge peakResidentBytes() const { return system_.peakResidentBytes; }

    // Opens a data file; on failure reports it, naming the path.
    std::unique_ptr<platform::OpenFile> openDataFile(const std::string& path, platform::OpenMode mode);
    // A whole file's bytes; on failure reports it, naming the path.
    std::optional<std::vector<datafiles::Byte>> readDataFile(const std::string& path);
    // Reports a write that could not be done and returns kExitFailure.
    int writeFailed(const std::string& path);
    // True, having said "cd dat", when the program was started in a story's
    // top folder: no main.adv here, one in dat/. The workbench works in dat/.
    bool startedAboveTheStory();

private:
    const Program& program_;
    std::vector<std::string> arguments_;
    System system_;
    bool answered_ = false;  // input was read since the last output
};

struct Program {
    console::ProgramUsage usage;
    int (*run)(Context& context);
    // False: any argument but --help or --version alone is refused.
    bool takesArguments = false;
    // Its messages may follow a prompt (see Context::report).
    bool prompts = false;
};

// Every program of the toolkit.
std::span<const Program* const> allPrograms();
// The program of that name, or nothing.
const Program* findProgram(std::string_view name);

// Answers --help and --version, refuses arguments a program does not take,
// and otherwise runs it; gives the exit status.
int runProgram(const Program& program, const std::vector<std::string>& arguments, System system);

// A name between quotes, control characters shown as "?" so that a message
// stays one line.
std::string inQuotes(std::string_view name);

}  // namespace programs
