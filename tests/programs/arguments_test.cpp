// Every program answers --help and --version and refuses an argument it does
// not know, before it touches any file of the story.
#include <gtest/gtest.h>

#include <map>

#include "program_runner.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

struct Program {
    const char* name;
    bool startsInWorkFolder;  // the tools that use ../dat/
    bool takesArguments;      // beyond --help and --version
};

// Fifteen programs are run against every argument case. startsInWorkFolder makes "lavoro" the
// working folder, and takesArguments drops the case kept for programs without arguments.
const Program kPrograms[] = {
    {"narratore", false, true}, {"statdefs", true, false},  {"statlist", true, false},
    {"azzera", true, false},     {"castedit", true, false},  {"castlist", true, false},
    {"visitreset", false, false}, {"componi", false, true},  {"verifica", false, true},
    {"autogioco", false, true},  {"segnalibro", false, true},  {"esplora", false, true},
    {"pubblica", false, true},   {"rinumera", false, true},  {"redattore", false, false},
};

// The first two answers exit with status 0; usage on standard error exits with status 2.
enum class Answer { UsageOnOutput, VersionOnOutput, UsageOnErrors };

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    Answer answer;
    // For a program that takes arguments, "parola" may be a word it accepts, so a usage error is
    // expected only where no word is accepted.
    bool onlyForProgramsWithoutArguments = false;
};

// Help, short help and version must succeed. An unknown option, a plain word, an empty word, and a
// word before help must be refused.
const ArgumentCase kArgumentCases[] = {
    {"Help", {"--help"}, Answer::UsageOnOutput},
    {"ShortHelp", {"-h"}, Answer::UsageOnOutput},
    {"Version", {"--version"}, Answer::VersionOnOutput},
    {"UnknownOption", {"--sconosciuta"}, Answer::UsageOnErrors},
    {"HelpAfterAnotherWord", {"parola", "--help"}, Answer::UsageOnErrors, true},
    {"PlainWord", {"parola"}, Answer::UsageOnErrors},
    {"EmptyWord", {""}, Answer::UsageOnErrors},
};

// Every file under the directory with its bytes.
std::map<std::string, Bytes> snapshot(const std::filesystem::path& root) {
    // Keys are paths relative to the root, so two snapshots of one tree compare equal only when
    // the same files hold the same bytes.
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).string()] = readFile(entry.path());
        }
    }
    return files;
}

struct ProgramAndArguments {
    Program program;
    ArgumentCase arguments;
};

// gtest finds this PrintTo by argument-dependent lookup, so a failure names the program and the
// case.
void PrintTo(const ProgramAndArguments& c, std::ostream* os) {
    *os << c.program.name << " " << c.arguments.name;
}

// With 8 programs taking arguments and 7 without, this yields 15 × 6 + 7 = 97 cases.
std::vector<ProgramAndArguments> everyProgramWithEveryCase() {
    std::vector<ProgramAndArguments> cases;
    for (const Program& program : kPrograms) {
        for (const ArgumentCase& arguments : kArgumentCases) {
            if (arguments.onlyForProgramsWithoutArguments && program.takesArguments) continue;
            cases.push_back({program, arguments});
        }
    }
    return cases;
}

class ArgumentTest : public ::testing::TestWithParam<ProgramAndArguments> {};

TEST_P(ArgumentTest, AnsweredWithoutTouchingAnyFile) {
    const Program& program = GetParam().program;
    const ArgumentCase& c = GetParam().arguments;
    // The story lies in "dat" with an empty "lavoro" beside it, so every program finds it
    // whichever folder it starts in.
    TempDir root;
    std::filesystem::create_directories(root / "dat");
    std::filesystem::create_directories(root / "lavoro");
    StoryText story;
    story.paragraphTexts = {{"uno.txt", "Testo.^s1002"}, {"due.txt", "^ma001000001Fine.^e"}};
    story.characters = {{"Eroe", {3, 4}}};
    story.parameters = {"forza", "oro"};
    story.resumePointer = 2;
    writeStory(root / "dat", story);
    const auto before = snapshot(root.path());

    RunOptions options;
    options.arguments = c.arguments;
    // Input that would make any of them write, were it to run.
    const std::string typed = "uno.txt\ndue.txt\n1\nNuovo\n5\n6\n";
    const ProgramRun run = runProgram(binaryDir() / program.name,
                                      root / (program.startsInWorkFolder ? "lavoro" : "dat"), typed, options);

    const std::string usage = std::string("uso: ") + program.name;
    switch (c.answer) {
        case Answer::UsageOnOutput:
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_TRUE(run.output.starts_with(usage)) << run.output;
            EXPECT_NE(run.output.find("--version"), std::string::npos) << run.output;
            EXPECT_EQ(run.errors, "");
            break;
        case Answer::VersionOnOutput:
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_TRUE(run.output.starts_with(std::string(program.name) + " (Talewise) 1."))
                << run.output;
            // The version is one line: its only newline is the last byte.
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
            EXPECT_EQ(run.errors, "");
            break;
        case Answer::UsageOnErrors:
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(run.output, "");
            EXPECT_TRUE(run.errors.starts_with(usage)) << run.errors;
            break;
    }
    // Whatever the answer, the tree must match the one taken before the run, with no file added,
    // removed or changed.
    EXPECT_EQ(snapshot(root.path()), before);
}

// Names join program and case, as "narratore_Help", so each instance reads plainly in the results.
INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ArgumentTest, ::testing::ValuesIn(everyProgramWithEveryCase()),
    [](const auto& info) { return std::string(info.param.program.name) + "_" + info.param.arguments.name; });

// autogioco's count: a whole number of readings from 1 to 100,000,000.
TEST(Arguments, AutogiocoRefusesCountsOutOfRange) {
    TempDir dir;
    StoryText story;
    story.paragraphTexts = {{"uno.txt", "^e"}};
    writeStory(dir.path(), story);
    // Refused counts: negative, zero, a word, trailing characters, one past the limit, a number
    // far past it, and a leading space or plus sign. Each is refused with usage on standard error
    // and nothing on output.
    for (const std::string count : {"-1", "0", "dieci", "3x", "100000001", "99999999999999999999999", " 5", "+5"}) {
        RunOptions options;
        options.arguments = {count};
        const ProgramRun run = runProgram(binaryDir() / "autogioco", dir.path(), "", options);
        EXPECT_EQ(run.exitStatus, 2) << count;
        EXPECT_EQ(run.output, "") << count;
        EXPECT_TRUE(run.errors.starts_with("uso: autogioco")) << count;
    }
    // Option errors: --seme with no value or a negative one, --limite 0, and a stray word after
    // the seed.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"5", "--seme"}, {"5", "--seme", "-3"}, {"5", "--limite", "0"}, {"5", "--seme", "1", "x"}}) {
        RunOptions run;
        run.arguments = options;
        EXPECT_EQ(runProgram(binaryDir() / "autogioco", dir.path(), "", run).exitStatus, 2) << options.back();
    }
    // A count of one with a valid seed runs and exits with status 0, so the refusals above come
    // from the values and not from the options themselves.
    RunOptions options;
    options.arguments = {"1", "--seme", "1"};
    EXPECT_EQ(runProgram(binaryDir() / "autogioco", dir.path(), "", options).exitStatus, 0);
}

}  // namespace
