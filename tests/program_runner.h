// Runs a built program in a directory with given standard input, captures
// its output, and can kill it once its output shows a given text.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
    std::string output;  // standard output
    std::string errors;  // standard error
    int exitStatus = -1;  // 0 to 255 when the program exited
    int signal = 0;       // the signal that ended it, 0 when it exited
    bool timedOut = false;
};

struct RunOptions {
    std::vector<std::string> arguments;
    // Standard input is closed after this text unless keepInputOpen is set,
    // in which case the program waits for more until it is killed.
    bool keepInputOpen = false;
    // When not empty: SIGKILL the program once its output ends with this text.
    std::string killWhenOutputEndsWith;
    std::chrono::milliseconds timeout{10000};
};

ProgramRun runProgram(const std::filesystem::path& program, const std::filesystem::path& workDir,
                      const std::string& input, const RunOptions& options = {});

// The directory of the built programs.
std::filesystem::path binaryDir();

// True when the programs run are the Windows build, under Wine: the few
// cases that only POSIX can set up (file names with a backslash or a colon,
// pipelines of the shell) are skipped then.
bool runningWindowsPrograms();

}  // namespace testing_support
