// What every program of the toolkit shares at its edges: the answers to
// --help and --version, the refusal of arguments it does not take, and the
// one way its messages reach standard error ("PROGRAM: message").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kExitUsage = 2;

struct ProgramUsage {
    std::string_view name;      // "castedit"
    std::string_view synopsis;  // "castedit" or "autogioco LETTURE [--seme S]"
    std::string_view summary;   // what it does and where it is started, in Italian
};

// The usage text: synopsis, summary and the two standard options.
std::string usageText(const ProgramUsage& usage);

// The version line, e.g. "castedit (Talewise) 1.1.0".
std::string versionText(std::string_view name);

// For a program that takes no arguments: nothing when there are none (run as
// usual); otherwise the exit status after answering --help/-h or --version
// on standard output (0), or after writing the usage to standard error for
// anything else (kExitUsage). Nothing is opened either way.
std::optional<int> refuseArguments(int argc, char** argv, const ProgramUsage& usage);

// For a program with arguments of its own: when any argument is --help, -h or
// --version, answers it and gives 0; otherwise nothing.
std::optional<int> answerStandardOptions(int argc, char** argv, const ProgramUsage& usage);

// Writes the usage to standard error and gives kExitUsage.
int usageError(const ProgramUsage& usage);

// One line on standard error: "PROGRAM: message". Whatever the program
// printed on standard output must be flushed by the caller first; when that
// output left a line open (a prompt), the message starts on a new line.
void reportLine(std::string_view program, std::string_view message, bool lineIsOpen = false);
// The same line as text: "PROGRAM: message\n", after a line end when the
// output left a line open.
std::string reportLineText(std::string_view program, std::string_view message, bool lineIsOpen = false);

// Sets up the standard streams before a program reads or writes them: bytes
// pass through unchanged, and a reader who closes the output (a pager quit
// early) ends the output, not the program, so the data files are still
// brought to a clean close.
void prepareStandardStreams();

}  // namespace console
