/*
 * Implements the context each program runs in and the common entry, runProgram. runProgram answers
 * --help and --version, refuses arguments to a program that takes none, then runs the program and
 * flushes its output. Every message to the error stream first flushes the standard output so that
 * the two stay in order. report also decides whether the reader's current output line is still
 * open.
 */
#include "programs/program.h"

namespace programs {

std::string_view Context::name() const { return program_.usage.name; }

// Output is flushed first so the message comes after text already written. When the reader has
// answered and the last byte fetched was a newline, the line already counts as closed.
void Context::report(std::string_view message) {
    system_.output.flush();
    // A reader's typed line end shows on the terminal and closes the line.
    const bool lineClosedByReader = answered_ && system_.input.lastFetched() == '\n';
    const bool lineIsOpen = program_.prompts && system_.output.lineIsOpen() && !lineClosedByReader;
    system_.errors.write(console::reportLineText(name(), message, lineIsOpen));
    system_.errors.flush();
}

void Context::printError(std::string_view text) {
    system_.output.flush();
    system_.errors.write(text);
    system_.errors.flush();
}

int Context::usageError() {
    system_.errors.write(console::usageText(program_.usage));
    system_.errors.flush();
    return kExitUsage;
}

// On failure the error is reported with its description and a null pointer returned, so callers
// need only return a status.
std::unique_ptr<platform::OpenFile> Context::openDataFile(const std::string& path, platform::OpenMode mode) {
    int errorNumber = 0;
    auto file = system_.files.open(path, mode, errorNumber);
    if (!file) report("impossibile aprire il file " + inQuotes(path) + " (" + datafiles::describeOpenError(errorNumber) + ")");
    return file;
}

std::optional<std::vector<datafiles::Byte>> Context::readDataFile(const std::string& path) {
    int errorNumber = 0;
    auto bytes = platform::readWholeFile(system_.files, path, errorNumber);
    if (!bytes) report("impossibile leggere il file " + inQuotes(path) + " (" + datafiles::describeOpenError(errorNumber) + ")");
    return bytes;
}

// True only when main.adv is missing here and dat/main.adv is a file; any other layout is left to
// the program to handle.
bool Context::startedAboveTheStory() {
    if (files().kindOf("main.adv") != platform::PathKind::Missing ||
        files().kindOf("dat/main.adv") != platform::PathKind::File) {
        return false;
    }
    report("qui non c'è main.adv, ma in dat/ sì: questa è la cartella sopra la storia. Avvia il programma "
           "nella cartella della storia: cd dat");
    return true;
}

int Context::writeFailed(const std::string& path) {
    report("impossibile scrivere nel file " + inQuotes(path));
    return kExitFailure;
}

namespace {
bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }
bool isVersion(std::string_view argument) { return argument == "--version"; }

// The answer to --help or --version, when an argument asks for one.
std::optional<std::string> standardAnswer(const Program& program, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (isHelp(argument)) return console::usageText(program.usage);
        if (isVersion(argument)) return console::versionText(program.usage.name);
    }
    return std::nullopt;
}
}  // namespace

// --help and --version are handled before the no-arguments check, so a program without arguments
// still answers them when given alone.
int runProgram(const Program& program, const std::vector<std::string>& arguments, System system) {
    Context context(program, arguments, std::move(system));
    // A program that takes no arguments answers --help or --version only
    // when it is the one argument; anything else is refused.
    const bool mayAnswer = program.takesArguments || arguments.size() == 1;
    // The first argument that is help or version decides the answer, even if later arguments are
    // unknown.
    if (const auto answer = mayAnswer ? standardAnswer(program, arguments) : std::nullopt) {
        context.output().write(*answer);
        context.output().flush();
        return 0;
    }
    if (!program.takesArguments && !arguments.empty()) return context.usageError();
    const int status = program.run(context);
    context.output().flush();
    return status;
}

// Control bytes below 0x20 and DEL become '?', while bytes from 0x80 up pass through unchanged.
// For example, a\tb gives "a?b".
std::string inQuotes(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    return text + "\"";
}

}  // namespace programs
