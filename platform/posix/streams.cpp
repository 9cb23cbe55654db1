/*
 * Implements the standard-stream calls on POSIX. Reads and writes are retried only when a signal
 * interrupts them, and otherwise return the system call's result as it is. The remaining functions
 * take the process's own facts from /proc, sysconf and getrusage, answering empty or 0 when the
 * system does not give them.
 */
#include "platform/streams.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace platform {

std::int64_t readStream(int stream, void* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(stream, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::int64_t writeStream(int stream, const void* data, std::size_t size) {
    ssize_t put;
    do {
        put = ::write(stream, data, size);
    } while (put < 0 && errno == EINTR);
    return put;
}

bool isTerminal(int stream) { return ::isatty(stream) == 1; }

// Copies every argument, argv[0] included, as bytes with no conversion.
std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

// POSIX streams carry bytes as they are.
void useStreamsAsBytes() {}

// Erase the whole screen, then put the cursor in the top-left corner.
std::string_view clearScreenSequence() { return "\x1b[2J\x1b[H"; }

// With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
void keepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

std::string programPath() {
    char path[4096];
    // readlink adds no terminating null and cuts a longer target to the buffer, so a result that
    // fills the buffer is treated as unknown.
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    return size > 0 && static_cast<std::size_t>(size) < sizeof path ? std::string(path, static_cast<std::size_t>(size))
                                                                     : std::string();
}

std::uint64_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    // statm gives sizes in pages, total then resident: 2500 resident pages of 4096 bytes give
    // 10240000 bytes.
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read == 2 && pageSize > 0 ? resident * static_cast<std::uint64_t>(pageSize) : 0;
}

std::uint64_t peakResidentBytes() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::uint64_t machineMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Example: 4194304 pages of 4096 bytes give 17179869184 bytes.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace platform
