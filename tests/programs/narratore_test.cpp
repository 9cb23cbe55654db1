// narratore run as a program in a temporary story directory.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

const std::filesystem::path kNarratore = binaryDir() / "narratore";
const std::string kBanner = "Created with Talewise ver. .0001\n";

StoryText twoParagraphStory() {
    StoryText story;
    story.paragraphTexts = {{"uno.txt", "Inizio ^n001.^ma001000002\n^s2002001"},
                            {"due.txt", "Secondo: ^v001000^w!^s1001"}};
    story.characters = {{"Eroe", {5}}};
    story.parameters = {"forza"};
    return story;
}

TEST(Narratore, PlaysFromTheResumePointerWithTheBanner) {
    TempDir dir;
    writeStory(dir.path(), twoParagraphStory());
    const ProgramRun run = runProgram(kNarratore, dir.path(), "1\n");
    EXPECT_EQ(run.output, kBanner + "Inizio Eroe.\n\nScelta: Secondo: 7...(press enter)!\nScelta: ");
    EXPECT_EQ(run.exitStatus, 0);  // input ended at the second prompt
    const Bytes adventure = readFile(dir / "main.adv");
    EXPECT_EQ(int32At(adventure, 17), 2);
    EXPECT_EQ(int32At(adventure, 21 + 20), 1);
    EXPECT_EQ(int32At(adventure, 45 + 20), 1);
    EXPECT_EQ(int32At(readFile(dir / "chars.dat"), 17 + 54), 7);
}

TEST(Narratore, BannerShowsTheVersionUpToFiveBytes) {
    for (const std::string version : {"12345", "abc"}) {
        TempDir dir;
        StoryText story = twoParagraphStory();
        story.paragraphTexts = {{"p", "x"}};
        story.version = version;
        writeStory(dir.path(), story);
        const ProgramRun run = runProgram(kNarratore, dir.path(), "");
        EXPECT_EQ(run.output, "Created with Talewise ver. " + version + "\nx");
    }
}

TEST(Narratore, WrongMagicInAnyFileChangesNothing) {
    struct Case {
        std::string file;
        Bytes content;
    };
    const Case cases[] = {
        {"main.adv", toBytes("talewise" + std::string(13, '\0'))},
        {"para.dat", toBytes("Talewis")},
        {"chars.dat", toBytes("TALEWISE" + std::string(9, '\0'))},
        {"chars.dat", toBytes("Talew")},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeStory(dir.path(), twoParagraphStory());
        writeFile(dir / c.file, c.content);
        const Bytes adventure = readFile(dir / "main.adv");
        const Bytes characters = readFile(dir / "chars.dat");
        const ProgramRun run = runProgram(kNarratore, dir.path(), "1\n");
        EXPECT_EQ(run.output, "Versione file di dati non corretta.") << c.file;
        EXPECT_EQ(run.exitStatus, 255) << c.file;
        EXPECT_EQ(readFile(dir / "main.adv"), adventure) << c.file;
        EXPECT_EQ(readFile(dir / "chars.dat"), characters) << c.file;
    }
}

TEST(Narratore, MissingDataFileIsNamedAndNothingIsCreated) {
    for (const std::string missing : {"main.adv", "chars.dat", "para.dat"}) {
        TempDir dir;
        writeStory(dir.path(), twoParagraphStory());
        std::filesystem::remove(dir / missing);
        const Bytes adventure = missing == "main.adv" ? Bytes{} : readFile(dir / "main.adv");
        const ProgramRun run = runProgram(kNarratore, dir.path(), "1\n");
        EXPECT_EQ(run.output, "") << missing;
        EXPECT_EQ(run.errors, "narratore: impossibile aprire il file \"" + missing +
                                  "\" (file o cartella inesistente)\n");
        EXPECT_EQ(run.exitStatus, 1) << missing;
        EXPECT_FALSE(std::filesystem::exists(dir / missing));
        if (missing != "main.adv") {
            EXPECT_EQ(readFile(dir / "main.adv"), adventure);
        }
    }
}

TEST(Narratore, FaultsOfTheStoryEndTheRunWithAMessage) {
    struct Case {
        const char* name;
        std::int32_t resumePointer;
        std::string firstText;
        bool removeSecondFile;
        std::string expectedOutput;
        std::string expectedError;
    };
    const Case cases[] = {
        {"ResumePointerZero", 0, "x", false, kBanner,
         "narratore: il paragrafo 0 non esiste in \"main.adv\"\n"},
        {"ResumePointerBeyondTable", 3, "x", false, kBanner,
         "narratore: il paragrafo 3 non esiste in \"main.adv\"\n"},
        {"JumpBeyondTable", 1, "a^j777", false, kBanner + "a",
         "narratore: il paragrafo 777 non esiste in \"main.adv\"\n"},
        {"ParagraphFileMissing", 1, "a^j002", true, kBanner + "a",
         "narratore: impossibile aprire il file \"due.txt\" del paragrafo 2 (file o cartella "
         "inesistente)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        StoryText story = twoParagraphStory();
        story.resumePointer = c.resumePointer;
        story.paragraphTexts[0].second = c.firstText;
        writeStory(dir.path(), story);
        if (c.removeSecondFile) std::filesystem::remove(dir / "due.txt");
        const Bytes before = readFile(dir / "main.adv");
        const ProgramRun run = runProgram(kNarratore, dir.path(), "");
        EXPECT_EQ(run.output, c.expectedOutput) << c.name;
        EXPECT_EQ(run.errors, c.expectedError) << c.name;
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        if (c.resumePointer != 1) {
            EXPECT_EQ(readFile(dir / "main.adv"), before) << c.name;
        }
    }
}

TEST(Narratore, CarriageReturnsAndCtrlZReadAsPlainLineFeeds) {
    TempDir dir;
    StoryText story = twoParagraphStory();
    story.paragraphTexts = {{"crlf.txt", "riga uno\r\nriga ^v001000\r\n\x1a" "dopo ^j009"}};
    writeStory(dir.path(), story);
    const ProgramRun run = runProgram(kNarratore, dir.path(), "");
    EXPECT_EQ(run.output, kBanner + "riga uno\nriga 5\n");
    EXPECT_EQ(run.exitStatus, 0);
}

// A reader who kills the program at the choice prompt or at a pause finds
// in the files everything done before it; starting again resumes there.
TEST(Narratore, KilledAtAPromptKeepsEveryChangeAndResumes) {
    struct Case {
        const char* name;
        std::string typed;
        std::string killAt;
    };
    const Case cases[] = {{"ChoicePrompt", "1\nx", "!\nScelta: "},
                          {"Pause", "1\n", "...(press enter)"}};
    for (const Case& c : cases) {
        TempDir dir;
        writeStory(dir.path(), twoParagraphStory());
        RunOptions options;
        options.keepInputOpen = true;
        options.killWhenOutputEndsWith = c.killAt;
        const ProgramRun killed = runProgram(kNarratore, dir.path(), c.typed, options);
        ASSERT_EQ(killed.signal, SIGKILL) << c.name;

        // What a clean run leaves at the same point: paragraph 1 entered once
        // (value raised by 2), then paragraph 2 entered once.
        StoryText expectedStory = twoParagraphStory();
        expectedStory.characters[0].values[0] = 7;
        TempDir expectedDir;
        writeStory(expectedDir.path(), expectedStory);
        Bytes expectedAdventure = adventureBytes({{"uno.txt", 1}, {"due.txt", 1}}, 2);
        EXPECT_EQ(readFile(dir / "main.adv"), expectedAdventure) << c.name;
        EXPECT_EQ(readFile(dir / "chars.dat"), readFile(expectedDir / "chars.dat")) << c.name;

        // A clean run whose input ends at that same prompt leaves the same bytes.
        if (std::string(c.name) == "ChoicePrompt") {
            TempDir cleanDir;
            writeStory(cleanDir.path(), twoParagraphStory());
            const ProgramRun clean = runProgram(kNarratore, cleanDir.path(), c.typed);
            EXPECT_EQ(clean.output, killed.output);
            EXPECT_EQ(readFile(cleanDir / "main.adv"), readFile(dir / "main.adv"));
            EXPECT_EQ(readFile(cleanDir / "chars.dat"), readFile(dir / "chars.dat"));
        }

        const ProgramRun resumed = runProgram(kNarratore, dir.path(), "\n");
        EXPECT_EQ(resumed.output, kBanner + "Secondo: 7...(press enter)!\nScelta: ") << c.name;
        EXPECT_EQ(int32At(readFile(dir / "main.adv"), 45 + 20), 2) << c.name;
    }
}

}  // namespace

namespace {

// A paragraph many times larger than the output buffer comes out whole and in
// place, right after the banner, and the prompt after it.
TEST(Narratore, LargeParagraphKeepsItsPlaceAfterTheBanner) {
    TempDir dir;
    StoryText story = twoParagraphStory();
    std::string text;
    for (int line = 0; text.size() < 300000; ++line) text += "riga " + std::to_string(line) + " della storia\n";
    story.paragraphTexts = {{"grande.txt", text + "^s1001"}};
    writeStory(dir.path(), story);
    const ProgramRun run = runProgram(kNarratore, dir.path(), "");
    EXPECT_EQ(run.output, kBanner + text + "\nScelta: ");
    EXPECT_EQ(run.exitStatus, 0);
}

// Paragraph files around the size of one read block, and empty, play whole:
// the first block is read at the open, and its size decides whether the
// file's kind must be asked.
TEST(Narratore, ParagraphsOfEverySizeAroundABlockPlayWhole) {
    constexpr std::size_t kBlock = 131072;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock}) {
        TempDir dir;
        StoryText story = twoParagraphStory();
        std::string text(size, 'x');
        for (std::size_t at = 80; at < size; at += 81) text[at] = '\n';
        story.paragraphTexts = {{"p.txt", text}};
        writeStory(dir.path(), story);
        const ProgramRun run = runProgram(kNarratore, dir.path(), "");
        EXPECT_EQ(run.output, kBanner + text) << size;
        EXPECT_EQ(run.exitStatus, 0) << size;
    }
}

// Every prompt is on the screen before the program waits: a reader who sees
// nothing would not know what to type. Each run is stopped once its output
// ends with the prompt; a prompt held back would let it run into the timeout.
TEST(Prompts, AreVisibleBeforeTheProgramWaits) {
    struct Case {
        const char* program;
        bool inWorkFolder;
        std::string typed;
        std::string prompt;
    };
    const Case cases[] = {
        {"narratore", false, "", "\nScelta: "},
        {"narratore", false, "1\n", "...(press enter)"},
        {"castedit", true, "", "\nInserisci il nome del nuovo personaggio: "},
        {"castedit", true, "Nuovo\n", "Inserisci il valore di forza: "},
        {"statdefs", true, "", "Quanti parametri?: "},
        {"statdefs", true, "2\nuno\n", "Parametro 1: "},
    };
    for (const Case& c : cases) {
        TempDir root;
        std::filesystem::create_directory(root / "dat");
        std::filesystem::create_directory(root / "lavoro");
        writeStory(root / "dat", twoParagraphStory());
        RunOptions options;
        options.keepInputOpen = true;
        options.killWhenOutputEndsWith = c.prompt;
        options.timeout = std::chrono::milliseconds(5000);
        const ProgramRun run =
            runProgram(binaryDir() / c.program, root / (c.inWorkFolder ? "lavoro" : "dat"), c.typed, options);
        EXPECT_FALSE(run.timedOut) << c.program << " " << c.prompt << ": " << run.output;
        EXPECT_EQ(run.signal, SIGKILL) << c.program << " " << c.prompt;
    }
}

// A reader that closes the output (a pager quit early) ends the programs
// cleanly: no death by a broken pipe. Each writes far more than a pipe holds.
TEST(Narratore, ClosedOutputEndsCleanly) {
    if (runningWindowsPrograms()) GTEST_SKIP() << "a POSIX shell pipeline; Windows has no broken-pipe signal";
    TempDir root;
    std::filesystem::create_directory(root / "dat");
    std::filesystem::create_directory(root / "lavoro");
    StoryText story = twoParagraphStory();
    std::string errors;
    for (int i = 0; i < 5000; ++i) errors += "^j999";
    story.paragraphTexts = {{"grande.txt", std::string(1 << 20, 'x') + "^s1001"}, {"errori.txt", errors}};
    story.parameters = std::vector<std::string>(20000, "parametro");
    writeStory(root / "dat", story);
    const std::string script =
        "cd dat && yes 1 | head -n 20 | '" + kNarratore.string() + "' | head -c 3 >/dev/null; "
        "echo \"${PIPESTATUS[2]}\"; cd ../lavoro && '" + (binaryDir() / "statlist").string() +
        "' | head -c 3 >/dev/null; echo \"${PIPESTATUS[0]}\"; cd ../dat && '" +
        (binaryDir() / "verifica").string() + "' | head -c 3 >/dev/null; echo \"${PIPESTATUS[0]}\"\n";
    RunOptions options;
    options.arguments = {"-c", script};
    const ProgramRun run = runProgram("/bin/bash", root.path(), "", options);
    // verifica ends with 1: the story has errors, which is why its report is long.
    EXPECT_EQ(run.output, "0\n0\n1\n") << run.errors;
    EXPECT_FALSE(run.timedOut);
}

}  // namespace
