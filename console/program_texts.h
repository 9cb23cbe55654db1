// The texts every program of the toolkit shares at its edges: the answers to
// --help and --version, and the one form of its messages on standard error
// ("PROGRAM: message").
#pragma once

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

// One line for standard error: "PROGRAM: message\n", after a line end when the
// output left a line open.
std::string reportLineText(std::string_view program, std::string_view message, bool lineIsOpen = false);

}  // namespace console
