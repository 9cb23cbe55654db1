// The standard streams as the operating system gives them: reading and
// writing bytes, whether a stream is a terminal, and what happens when the
// reader of the output goes away. The only place the programs touch them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Reads up to size bytes; the count read, 0 at the end of the input, -1 on
// an error. Interrupted reads are retried.
std::int64_t readStream(int stream, void* buffer, std::size_t size);

// Writes up to size bytes; the count written, or -1 on an error (a reader
// that has gone away). Interrupted writes are retried.
std::int64_t writeStream(int stream, const void* data, std::size_t size);

// Writes all of it, giving up at the first error.
void writeWholeStream(int stream, const void* data, std::size_t size);

bool isTerminal(int stream);

// The program's arguments in UTF-8, as the system passed them (on Windows
// from the wide command line, not the ANSI code page).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The running program's own file, in UTF-8; empty when the system does not say.
std::string programPath();

// Sets the standard streams to pass bytes through unchanged (no line-end
// translation), before anything is read or written.
void useStreamsAsBytes();

// What clears a terminal screen and puts the cursor in its top-left corner,
// written to it like text.
std::string_view clearScreenSequence();

// The machine's memory in bytes; 0 when the system does not say.
std::uint64_t machineMemoryBytes();

// The memory this process holds now, and the most it has held, in bytes
// (resident); 0 when the system does not say.
std::uint64_t residentBytes();
std::uint64_t peakResidentBytes();

// A reader who closes the output (a pager quit early) ends the output, not
// the program: a write to it fails and is dropped, and the data files are
// still brought to a clean close.
void keepRunningWhenOutputCloses();

}  // namespace platform
