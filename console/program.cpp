/*
 * Writes the shared usage, version and report texts to standard output or error, and decides what
 * a program's command line asks for. Both entry points first run prepareStandardStreams, whose
 * static flag lets the stream setup happen only once however often it is called.
 */
#include "console/program.h"

#include <cstring>

#include "platform/streams.h"

#ifndef TALEWISE_VERSION
// Builds that define no version word report dev.
#define TALEWISE_VERSION "dev"
#endif

namespace console {

namespace {

void writeAll(int stream, std::string_view text) { platform::writeWholeStream(stream, text.data(), text.size()); }

bool isHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool isVersion(const char* argument) { return std::strcmp(argument, "--version") == 0; }

}  // namespace

std::string usageText(const ProgramUsage& usage) {
    std::string text = "uso: " + std::string(usage.synopsis) + "\n";
    text += usage.summary;
    // A summary without a final line end gets one, so the option lines start on their own line; an
    // empty summary adds nothing.
    if (!usage.summary.empty() && usage.summary.back() != '\n') text += "\n";
    text += "  -h, --help           mostra questo aiuto\n"
            "  --version            mostra la versione\n";
    return text;
}

std::string versionText(std::string_view name) {
    return std::string(name) + " (Talewise) " TALEWISE_VERSION "\n";
}

std::optional<int> answerStandardOptions(int argc, char** argv, const ProgramUsage& usage) {
    // The usage and the version are bytes like any other output.
    prepareStandardStreams();
    // The first help or version option met wins, so "--version -h" prints the version; other
    // arguments are passed over here.
    for (int i = 1; i < argc; ++i) {
        if (isHelp(argv[i])) {
            writeAll(platform::kStandardOutput, usageText(usage));
            return 0;
        }
        if (isVersion(argv[i])) {
            writeAll(platform::kStandardOutput, versionText(usage.name));
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> refuseArguments(int argc, char** argv, const ProgramUsage& usage) {
    prepareStandardStreams();
    if (argc <= 1) return std::nullopt;
    // Only a lone argument may be a standard option, so "-h extra" is a usage error.
    if (argc == 2) {
        if (auto answered = answerStandardOptions(argc, argv, usage)) return answered;
    }
    return usageError(usage);
}

int usageError(const ProgramUsage& usage) {
    writeAll(platform::kStandardError, usageText(usage));
    return kExitUsage;
}

std::string reportLineText(std::string_view program, std::string_view message, bool lineIsOpen) {
    // A leading line end closes a prompt's open line, so the message starts at the left margin.
    std::string line = lineIsOpen ? "\n" : "";
    line += program;
    line += ": ";
    line += message;
    line += "\n";
    return line;
}

void reportLine(std::string_view program, std::string_view message, bool lineIsOpen) {
    writeAll(platform::kStandardError, reportLineText(program, message, lineIsOpen));
}

void prepareStandardStreams() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    platform::useStreamsAsBytes();
    platform::keepRunningWhenOutputCloses();
}

}  // namespace console
