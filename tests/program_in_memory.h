// Runs an entry of the program table in process, on a file system held in
// memory, with the typing given as text and the output kept.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/memory_file_system.h"
#include "programs/program.h"

namespace testing_support {

// The same second always; local time is UTC.
class TestClock final : public platform::Clock {
public:
    // The default is one fixed second, so every run that prints a date or time prints the same
    // text.
    explicit TestClock(std::int64_t seconds = 1765590000) : seconds_(seconds) {}
    std::int64_t secondsNow() override { return seconds_; }
    // gmtime_r renders in UTC whatever the host's zone. "%Y-%m-%d %H:%M" yields sixteen characters
    // for a four-digit year, well inside the 32-byte buffer.
    std::string localTimeText(std::int64_t seconds) override {
        const std::time_t time = static_cast<std::time_t>(seconds);
        std::tm parts{};
        gmtime_r(&time, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
        return text;
    }
    // No time ever passes, so any duration a program reports is the same on every run.
    double elapsedSeconds() override { return 0; }

private:
    std::int64_t seconds_;
};

struct MemoryRun {
    std::string output;
    std::string errors;
    int exitStatus = 0;
};

struct MemoryRunOptions {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    std::string programFolder;
    std::string currentFolder = "/storia/dat";
    std::uint64_t machineMemory = 0;  // unknown
};

// An output that calls itself a terminal while still keeping the text. It is used when
// outputIsTerminal should make the program take its terminal paths.
class TerminalOutput final : public console::Output {
public:
    void write(std::string_view bytes) override { text_.append(bytes); }
    // A line is open when the last byte written is not a newline; an empty text counts as closed.
    bool lineIsOpen() const override { return !text_.empty() && text_.back() != '\n'; }
    bool isTerminal() const override { return true; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The program name must be in the table, since findProgram's result is dereferenced as it comes.
// Only standard output switches to the terminal kind; errors always collect in a plain string.
inline MemoryRun runInMemory(const std::string& program, platform::MemoryFileSystem& files, const std::string& typed,
                             const std::vector<std::string>& arguments = {}, const MemoryRunOptions& options = {}) {
    console::StringOutput output;
    TerminalOutput terminal;
    console::StringOutput errors;
    console::StringInput input(typed);
    TestClock clock;
    console::Output& shown = options.outputIsTerminal ? static_cast<console::Output&>(terminal) : output;
    const programs::System system{shown,    errors, input, options.inputIsTerminal, "<CLS>",
                                  files,    clock,  options.programFolder, options.currentFolder,
                                  options.machineMemory};
    MemoryRun run;
    run.exitStatus = programs::runProgram(*programs::findProgram(program), arguments, system);
    run.output = options.outputIsTerminal ? terminal.text() : output.text();
    run.errors = errors.text();
    return run;
}

}  // namespace testing_support
