// The standard streams on Windows: binary mode (no CR LF translation), the
// console switched to UTF-8 output and to the terminal sequences the POSIX
// side writes, and the console API to tell a console from a pipe or a file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#include <psapi.h>

#include <cerrno>

#include "platform/streams.h"

namespace platform {

namespace {
HANDLE handleOf(int stream) {
    switch (stream) {
        case kStandardInput: return GetStdHandle(STD_INPUT_HANDLE);
        case kStandardOutput: return GetStdHandle(STD_OUTPUT_HANDLE);
        default: return GetStdHandle(STD_ERROR_HANDLE);
    }
}
}  // namespace

std::int64_t readStream(int stream, void* buffer, std::size_t size) {
    int got;
    do {
        got = _read(stream, buffer, static_cast<unsigned>(size));
    } while (got < 0 && errno == EINTR);
    return got;
}

std::int64_t writeStream(int stream, const void* data, std::size_t size) {
    return _write(stream, data, static_cast<unsigned>(size));
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) LocalFree(wide);
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
        arguments.push_back(argument);
    }
    LocalFree(wide);
    return arguments;
}

bool isTerminal(int stream) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

void useStreamsAsBytes() {
    _setmode(kStandardInput, _O_BINARY);
    _setmode(kStandardOutput, _O_BINARY);
    _setmode(kStandardError, _O_BINARY);
    // The programs' own messages are UTF-8: the console shows them so.
    SetConsoleOutputCP(CP_UTF8);
    for (const int stream : {kStandardOutput, kStandardError}) {
        DWORD mode = 0;
        if (GetConsoleMode(handleOf(stream), &mode)) {
            SetConsoleMode(handleOf(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

// The console understands this once its terminal sequences are switched on.
std::string_view clearScreenSequence() { return "\x1b[2J\x1b[H"; }

// Windows has no signal for a closed pipe: a write to it fails.
void keepRunningWhenOutputCloses() {}

std::string programPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    if (length == 0 || length >= 32768) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    return text;
}

std::uint64_t residentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

std::uint64_t peakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

std::uint64_t machineMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

}  // namespace platform
