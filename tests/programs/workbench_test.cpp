// componi, verifica and autogioco run as programs on small story fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "program_runner.h"
#include "report_cases.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

// Each program is run as a separate process from the build directory by runProgram, with a fresh
// TempDir as its working folder, so these tests see only exit status, standard output, standard
// error and the files left behind.
const std::filesystem::path kComponi = binaryDir() / "componi";
const std::filesystem::path kVerifica = binaryDir() / "verifica";
const std::filesystem::path kAutogioco = binaryDir() / "autogioco";

// One componi run: paragraph files to create, text fed on standard input, arguments, an optional
// main.adv placed beforehand, and what must hold afterwards. A nullopt adventureAfter means no
// main.adv may exist after the run.
struct ComponiCase {
    const char* name;
    std::vector<std::string> files;  // paragraph files present
    // Bytes given to componi on standard input, one paragraph name per line.
    std::string typed;
    std::vector<std::string> arguments;
    // main.adv written into the folder before the run; nullopt leaves the folder without one.
    std::optional<Bytes> oldAdventure;
    int status;
    std::optional<Bytes> adventureAfter;  // nothing: no main.adv afterwards
    std::string output;
    // Substring that standard error must contain; when empty, standard error must be exactly empty
    // instead.
    std::string errorContains;
};

// gtest calls this to print a parameter in failure messages, so a failing case is named rather
// than dumped field by field.
void PrintTo(const ComponiCase& c, std::ostream* os) { *os << c.name; }

// Earlier adventure bytes that differ from every expected result, so a case can tell whether
// main.adv was kept, replaced or moved to main.adv.bak.
const Bytes kOld = adventureBytes({{"vecchio.txt", 7}}, 1);

// Worked limits: a 19-byte name is accepted and only warned as missing, because no such file is
// created, while a 20-byte name fails with status 1 and no main.adv. Blank lines and CR before LF
// are skipped, so "a\r\n\n\nb\r\n" yields two paragraphs. The zero-byte case builds its string
// with an explicit length of 6, since the plain const char* constructor would stop at the embedded
// \0.
const ComponiCase kComponiCases[] = {
    {"PipedNames", {"001.txt", "002.txt"}, "001.txt\n002.txt\n", {}, std::nullopt, 0,
     adventureBytes({{"001.txt"}, {"002.txt"}}), "main.adv scritto: 2 paragrafi; si comincia dal paragrafo 1 (001.txt)\n", ""},
    {"BlankLinesAndCarriageReturnsPassedOver", {"a", "b"}, "a\r\n\n\nb\r\n", {}, std::nullopt, 0,
     adventureBytes({{"a"}, {"b"}}), "main.adv scritto: 2 paragrafi; si comincia dal paragrafo 1 (a)\n", ""},
    {"MissingFileWarned", {"a"}, "a\nnon-ancora.txt\n", {}, std::nullopt, 0,
     adventureBytes({{"a"}, {"non-ancora.txt"}}), "main.adv scritto: 2 paragrafi; si comincia dal paragrafo 1 (a)\n",
     "il file \"non-ancora.txt\" del paragrafo 2 non esiste"},
    {"NineteenBytesFit", {}, std::string(19, 'n') + "\n", {}, std::nullopt, 0,
     adventureBytes({{std::string(19, 'n')}}), "main.adv scritto: 1 paragrafi; si comincia dal paragrafo 1 (" + std::string(19, 'n') + ")\n",
     "non esiste"},
    {"TwentyBytesRefused", {"a"}, "a\n" + std::string(20, 'n') + "\n", {}, std::nullopt, 1, std::nullopt, "",
     "riga 2: il nome \"" + std::string(20, 'n') + "\" supera i 19 byte"},
    {"EmptyListRefused", {}, "\n\n", {}, std::nullopt, 1, std::nullopt, "", "nessun nome di paragrafo"},
    {"ZeroByteInNameRefused", {"a"}, std::string("a\nb\0c\n", 6), {}, std::nullopt, 1, std::nullopt, "",
     "riga 2: il nome contiene un byte zero"},
    {"ExistingAdventureKept", {"a"}, "a\n", {}, kOld, 1, kOld, "", "--sovrascrivi"},
    {"OverwriteKeepsBackup", {"a"}, "a\n", {"--sovrascrivi"}, kOld, 0, adventureBytes({{"a"}}),
     "main.adv scritto: 1 paragrafi; si comincia dal paragrafo 1 (a)\n", ""},
};

// Value-parameterised fixture: each entry of kComponiCases becomes its own test through the
// instantiation below.
class ComponiTest : public ::testing::TestWithParam<ComponiCase> {};

// Builds the fixture files, runs componi once with the case's input, then checks status, both
// streams, main.adv, the backup, and that no temporary file remains.
TEST_P(ComponiTest, WritesTheAdventureOrNothing) {
    const ComponiCase& c = GetParam();
    TempDir dir;
    // Every listed paragraph file gets the same text "testo"; these cases depend only on whether a
    // file exists, not on its contents.
    for (const std::string& file : c.files) writeFile(dir / file, "testo");
    // The earlier adventure is written before the run so the keep, refuse and overwrite paths all
    // start from a real file.
    if (c.oldAdventure) writeFile(dir / "main.adv", *c.oldAdventure);
    RunOptions options;
    options.arguments = c.arguments;
    const ProgramRun run = runProgram(kComponi, dir.path(), c.typed, options);
    // Standard error is streamed on failure so an unexpected status shows componi's own message.
    EXPECT_EQ(run.exitStatus, c.status) << run.errors;
    EXPECT_EQ(run.output, c.output);
    // std::string::find("") returns 0, so an empty errorContains would match anything; it is
    // therefore read as "stderr must be empty".
    if (c.errorContains.empty()) {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_NE(run.errors.find(c.errorContains), std::string::npos) << run.errors;
    }
    // For ExistingAdventureKept, adventureAfter equals kOld, so this check proves the refused run
    // left the old bytes untouched.
    if (c.adventureAfter) {
        EXPECT_EQ(readFile(dir / "main.adv"), *c.adventureAfter);
    } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "main.adv"));
    }
    // The backup is expected only when an earlier main.adv existed and the run succeeded; in the
    // table, only OverwriteKeepsBackup meets both.
    if (c.oldAdventure && c.status == 0) {
        EXPECT_EQ(readFile(dir / "main.adv.bak"), *c.oldAdventure);
    }
    // Checked for every case, successful or refused: no main.adv.tmp may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "main.adv.tmp"));
}

// The old main.adv stays where it is until the new one is renamed over it:
// main.adv.bak is a second name for the very same file, not a moved one.
TEST(Componi, OverwriteLinksTheOldAdventureAsBackup) {
    TempDir dir;
    writeFile(dir / "main.adv", kOld);
    // The inode of the original main.adv is recorded before componi runs, for comparison with the
    // backup afterwards.
    struct stat old {};
    ASSERT_EQ(::stat((dir / "main.adv").c_str(), &old), 0);
    RunOptions options;
    options.arguments = {"--sovrascrivi"};
    // With --sovrascrivi and one name on standard input, componi must succeed; ASSERT stops the
    // test here if it fails, since nothing after would mean anything.
    ASSERT_EQ(runProgram(kComponi, dir.path(), "a\n", options).exitStatus, 0);
    struct stat backup {};
    ASSERT_EQ(::stat((dir / "main.adv.bak").c_str(), &backup), 0);
    // Equal inode numbers mean both names refer to one file on the same filesystem; a copy would
    // have a new inode.
    EXPECT_EQ(backup.st_ino, old.st_ino);
    // The name main.adv now points to the new one-paragraph adventure, while the old inode stays
    // reachable only as main.adv.bak.
    EXPECT_EQ(readFile(dir / "main.adv"), adventureBytes({{"a"}}));

    // A main.adv that is not a regular file is not replaced.
    std::filesystem::remove(dir / "main.adv");
    // A directory is put where main.adv belongs; options still carries --sovrascrivi, so the
    // refusal below happens even when overwriting was asked for.
    std::filesystem::create_directory(dir / "main.adv");
    const ProgramRun refused = runProgram(kComponi, dir.path(), "a\n", options);
    EXPECT_EQ(refused.exitStatus, 1);
    // The whole standard error is compared, so it must be this single line with the program's
    // prefix.
    EXPECT_EQ(refused.errors, "componi: main.adv non è un file regolare: non lo sostituisco\n");
    // The directory must still exist after the refusal.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "main.adv"));
}

// The test name generator uses each case's name, so those names must be unique and valid gtest
// identifiers; all entries in the table are CamelCase words.
INSTANTIATE_TEST_SUITE_P(Componi, ComponiTest, ::testing::ValuesIn(kComponiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A story with one of each script problem; the whole report is compared.
TEST(Verifica, ReportsEveryProblemWithItsPosition) {
    // One fixture triggers every kind of finding at once, so ordering and counting are checked
    // together in a single comparison.
    TempDir dir;
    StoryText story;
    // a.txt offers ^s choices to 2, 9 and 3, and b.txt jumps to 3 or by value, so d.txt (4) and
    // e.txt (5) are never reached by fixed jumps and are warned as unreachable. nessuno.txt is
    // listed in main.adv but removed after writing.
    story.paragraphTexts = {
        {"a.txt", "Inizio\n^s3002009003 testo morto\n"},
        {"b.txt", "^V001000001 sezione ^j003\nriga ^n002 ^v001030 ^f001 ^mx001 ^j0a1 ^x ^r001000"},
        {"c.txt", "fine senza uscite"},
        {"d.txt", "^e"},
        {"e.txt", "^sx^$9^1 visita^6\n^j00"},
        {"nessuno.txt", ""},
    };
    // One character holding one value and one parameter name, so ^n002, ^v001030 and ^f001 each
    // point one step past what the data files hold.
    story.characters = {{"Eroe", {1}}};
    story.parameters = {"forza"};
    writeStory(dir.path(), story);
    // Removing the file after writeStory keeps paragraph 6 in main.adv while its text is gone,
    // which produces the last error, the one on main.adv.
    std::filesystem::remove(dir / "nessuno.txt");
    // Snapshot of main.adv, used at the end to show verifica only reads it.
    const Bytes before = readFile(dir / "main.adv");

    const ProgramRun run = runProgram(kVerifica, dir.path(), "");
    // Lines are ordered by file name, then line and column, with main.adv after the paragraph
    // files, and the tally closes the report. It counts 9 errors and 8 warnings, as the lines
    // above add up. Columns point at the operand, not the caret: in "^s3002009003" the missing 009
    // starts at column 7.
    EXPECT_EQ(run.output,
              "a.txt:2:7: errore: il paragrafo 9 non esiste (main.adv ne ha 6)\n"
              "a.txt:2:14: avviso: questo testo viene dopo un salto senza condizioni (riga 2) e non sarà mai mostrato\n"
              "b.txt:1:1: avviso: la sezione di ^V non si chiude mai con '@': quando la condizione non vale, nasconde tutto il resto del paragrafo\n"
              "b.txt:2:8: errore: il personaggio 2 non esiste (chars.dat ne ha 1)\n"
              "b.txt:2:17: errore: indice di valore 30 fuori dall'intervallo 0-29\n"
              "b.txt:2:23: errore: il parametro 1 non ha un nome (para.dat ne ha 1)\n"
              "b.txt:2:29: errore: lettera di operazione 'x' dopo ^m non valida (a, r o s): il comando non fa nulla e le cifre seguenti si vedono come testo\n"
              "b.txt:2:36: errore: operando di ^j non numerico: \"0a1\" (servono tre cifre)\n"
              "b.txt:2:40: avviso: comando sconosciuto ^x: non fa nulla\n"
              "c.txt:1:1: avviso: il paragrafo 3 non ha uscite (^j, ^s, ^r) e non è un finale (^e)\n"
              "d.txt:1:1: avviso: il paragrafo 4 non si raggiunge dal paragrafo 1 con salti (^j) e scelte (^s); la storia ha salti a valore (^r), che dipendono dai valori al momento della lettura e non sono stati seguiti\n"
              "e.txt:1:1: avviso: il paragrafo 5 non si raggiunge dal paragrafo 1 con salti (^j) e scelte (^s); la storia ha salti a valore (^r), che dipendono dai valori al momento della lettura e non sono stati seguiti\n"
              "e.txt:1:3: errore: il numero di opzioni di ^s deve essere una cifra, non 'x'\n"
              "e.txt:1:6: avviso: selettore di ^$ '9' non valido (1, 2 o 3): non scrive nulla\n"
              "e.txt:1:7: avviso: la sezione di ^1 non si chiude mai con '~': quando la condizione non vale, nasconde tutto il resto del paragrafo\n"
              "e.txt:2:3: errore: comando ^j interrotto dalla fine del file\n"
              "main.adv:1:1: errore: il file \"nessuno.txt\" del paragrafo 6 non esiste\n"
              "verifica: 9 errori, 8 avvisi\n");
    // Status 1 is expected whenever the report contains at least one error.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(readFile(dir / "main.adv"), before);
}

// Fixture over kReportCases; each case carries a name, a story, the exact expected report and the
// status.
class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, WholeReportAndStatus) {
    const ReportCase& c = GetParam();
    // This case is skipped by its exact name, so renaming it in kReportCases would quietly run it
    // on Windows.
    if (runningWindowsPrograms() && std::string(c.name) == "NamesWindowsCannotHold") {
        GTEST_SKIP() << "these names cannot be made on Windows";
    }
    TempDir dir;
    // reportStory turns the case into story files, which are written into a fresh folder for each
    // case.
    writeStory(dir.path(), reportStory(c));
    const ProgramRun run = runProgram(kVerifica, dir.path(), "");
    EXPECT_EQ(run.output, c.report);
    EXPECT_EQ(run.exitStatus, c.status);
}

// Uses the case names as test names, as for componi above.
INSTANTIATE_TEST_SUITE_P(Verifica, ReportTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A story in a code page: with --codifica its bytes are characters, shown
// in UTF-8, and not warned as bytes that are not UTF-8.
TEST(Verifica, StoryInACodePage) {
    TempDir dir;
    StoryText story;
    // The literal is split after \x85 because a hex escape takes every following hex digit:
    // written as one piece, "\x850" would be a single out-of-range escape instead of byte 0x85
    // followed by '0'.
    story.paragraphTexts = {{"a.txt", "riga\nCitt\x85 e caff\x8a ^j0\x85" "0"}};
    writeStory(dir.path(), story);
    RunOptions options;
    options.arguments = {"--codifica", "cp850"};
    const ProgramRun run = runProgram(kVerifica, dir.path(), "", options);
    // Column 17 counts characters after decoding: in "Città e caffè ^j0…", à and è are one column
    // each, so ^ is at 15 and the operand starts at 17. The operand is quoted back in UTF-8 as
    // "0à0".
    EXPECT_EQ(run.output,
              "a.txt:2:17: errore: operando di ^j non numerico: \"0à0\" (servono tre cifre)\n"
              "verifica: 1 errore, 0 avvisi\n");
    // An encoding name the program does not accept ends with status 2, the code these programs use
    // for bad arguments, distinct from 1 for problems in the story.
    options.arguments = {"--codifica", "utf16"};
    EXPECT_EQ(runProgram(kVerifica, dir.path(), "", options).exitStatus, 2);

    // narratore shows the same story in UTF-8.
    story.paragraphTexts = {{"a.txt", "Citt\x85 e caff\x8a, perch\x82 pi\x97.^e"}};
    // The same folder is rewritten with a story that has no ^j, so narratore reads it straight to
    // its end.
    writeStory(dir.path(), story);
    options.arguments = {"--codifica", "cp850"};
    // narratore is given the same --codifica option and the same folder.
    const ProgramRun played = runProgram(binaryDir() / "narratore", dir.path(), "", options);
    // The banner line comes first, then the text converted to UTF-8; ^e adds nothing, so there is
    // no trailing newline.
    EXPECT_EQ(played.output, "Created with Talewise ver. .0001\nCittà e caffè, perché più.");
    EXPECT_EQ(played.exitStatus, 0);
}

// A missing data file is one problem: the commands that would need it are
// not reported one by one.
TEST(Verifica, MissingDataFileIsReportedOnce) {
    TempDir dir;
    StoryText story;
    // Every command here reads chars.dat or para.dat, so each missing file could have been
    // reported once per command.
    story.paragraphTexts = {{"a.txt", "^n001 ^v001001 ^ma001001001 ^f001 ^e"}};
    story.characters = {{"Eroe", {1, 2}}};
    story.parameters = {"forza", "oro"};
    writeStory(dir.path(), story);
    // Each pass removes one data file and restores it at the end, so only that file is missing
    // when verifica runs.
    for (const char* file : {"chars.dat", "para.dat"}) {
        const Bytes kept = readFile(dir / file);
        std::filesystem::remove(dir / file);
        const ProgramRun run = runProgram(kVerifica, dir.path(), "");
        // The message names the tools that create the missing file, and it differs for each of the
        // two files.
        const std::string creates = std::string(file) == "chars.dat"
                                        ? "lo creano azzera e castedit, avviati nella cartella lavoro/"
                                        : "lo crea statdefs, avviato nella cartella lavoro/";
        EXPECT_EQ(run.output, std::string(file) + ":1:1: errore: file mancante: " + creates +
                                  "\nverifica: 1 errore, 0 avvisi\n");
        EXPECT_EQ(run.exitStatus, 1);
        // Restores the exact saved bytes, so the next pass and the main.adv check below start from
        // a complete story.
        writeFile(dir / file, kept);
    }
    // With both data files back, removing main.adv leaves it as the only missing file, again as a
    // single error.
    std::filesystem::remove(dir / "main.adv");
    EXPECT_EQ(runProgram(kVerifica, dir.path(), "").output,
              "main.adv:1:1: errore: file mancante: lo scrive componi dai file dei paragrafi "
              "(componi --dai-file)\nverifica: 1 errore, 0 avvisi\n");
}

// Where a paragraph whose file is missing leads is unknown: the paragraphs
// after it are not called unreachable, in the report or on the map.
TEST(Verifica, NothingIsUnreachableBehindAMissingFile) {
    TempDir dir;
    StoryText story;
    // Paragraph 1 holds the only way in; without the rule under test, due.txt and tre.txt would
    // both be called unreachable once uno.txt is gone.
    story.paragraphTexts = {{"uno.txt", ""}, {"due.txt", "^j003"}, {"tre.txt", "^e"}};
    writeStory(dir.path(), story);
    std::filesystem::remove(dir / "uno.txt");
    // Only the missing file is reported: no unreachable warnings, and no "no exits" warning for
    // the paragraph whose text is absent.
    EXPECT_EQ(runProgram(kVerifica, dir.path(), "").output,
              "main.adv:1:1: errore: il file \"uno.txt\" del paragrafo 1 non esiste\nverifica: 1 errore, 0 avvisi\n");
    RunOptions options;
    // --mappa prints a Graphviz digraph of the story on standard output instead of the report.
    options.arguments = {"--mappa"};
    const std::string map = runProgram(kVerifica, dir.path(), "", options).output;
    EXPECT_EQ(map.find("irraggiungibile"), std::string::npos) << map;
    // The node for the missing file is labelled "(file mancante)" and drawn red.
    EXPECT_NE(map.find("  p1 [label=\"1\\nuno.txt\\n(file mancante)\", color=red];\n"), std::string::npos) << map;
}

TEST(Verifica, DataFileProblems) {
    TempDir dir;
    StoryText story;
    story.paragraphTexts = {{"a.txt", "^e"}};
    // The resume pointer is set to 5 while the story has one paragraph, which produces the
    // main.adv error below.
    story.resumePointer = 5;
    writeStory(dir.path(), story);
    std::filesystem::remove(dir / "chars.dat");
    // The header starts with a lowercase "talewise", which the report rejects as not beginning
    // with "Talewise", so the check compares case exactly.
    writeFile(dir / "para.dat", toBytes("talewise" + std::string(9, '\0')));
    const ProgramRun run = runProgram(kVerifica, dir.path(), "");
    // Three independent problems in three files appear together, ordered chars.dat, main.adv,
    // para.dat.
    EXPECT_EQ(run.output,
              "chars.dat:1:1: errore: file mancante: lo creano azzera e castedit, avviati nella cartella lavoro/\n"
              "main.adv:1:1: errore: il punto di ripresa 5 non nomina un paragrafo (ce ne sono 1)\n"
              "para.dat:1:1: errore: il file non comincia con \"Talewise\": nessun programma lo accetterà\n"
              "verifica: 3 errori, 0 avvisi\n");
    EXPECT_EQ(run.exitStatus, 1);
}

// Names with quotes and a final backslash stay inside their labels.
TEST(Verifica, MapOfAThreeParagraphStory) {
    // A file named "tre\" can be created only on POSIX filesystems.
    if (runningWindowsPrograms()) GTEST_SKIP() << "a file name with a backslash exists only on POSIX";
    TempDir dir;
    StoryText story;
    // The ^j002 inside section ^1…~ is conditional and gives a dashed edge; ^s2002003 gives edges
    // labelled 1 and 2; ^r gives an edge to the dinamico node; ^j009 to a paragraph that does not
    // exist gives the red mancante9 node.
    story.paragraphTexts = {{"uno.txt", "^1^j002~^s2002003"}, {"due.txt", "^r001000"}, {"tre\\", "^e"},
                            {"\"sola\".txt", "^j009"}};
    story.characters = {{"Eroe", {1}}};
    writeStory(dir.path(), story);
    RunOptions options;
    options.arguments = {"--mappa"};
    const ProgramRun run = runProgram(kVerifica, dir.path(), "", options);
    // In DOT, the final backslash of "tre\" becomes "\\", so it cannot escape the closing quote;
    // the quotes in "sola" become \". Paragraph 3 ends with ^e and gets two borders, and paragraph
    // 4 is unreachable and filled grey.
    const std::string expected =
        "digraph storia {\n"
        "  node [shape=box, fontname=\"Helvetica\"];\n"
        "  edge [fontname=\"Helvetica\"];\n"
        "  p1 [label=\"1\\nuno.txt\"];\n"
        "  p2 [label=\"2\\ndue.txt\"];\n"
        "  p3 [label=\"3\\ntre\\\\\", peripheries=2];\n"
        "  p4 [label=\"4\\n\\\"sola\\\".txt\\n(irraggiungibile)\", style=filled, fillcolor=\"#dddddd\"];\n"
        "  mancante9 [label=\"9\\n(inesistente)\", shape=octagon, color=red, fontcolor=red];\n"
        "  dinamico [label=\"salto a valore\\n(destinazione nota solo leggendo)\", shape=ellipse, style=dashed];\n"
        "  p1 -> p2 [style=dashed];\n"
        "  p1 -> p2 [label=\"1\"];\n"
        "  p1 -> p3 [label=\"2\"];\n"
        "  p2 -> dinamico [label=\"^r 1,0\", style=dashed];\n"
        "  p4 -> mancante9;\n"
        "}\n";
    EXPECT_EQ(run.output, expected);
    // With --mappa the run ends with status 0 here even though the map shows a jump to a paragraph
    // that does not exist.
    EXPECT_EQ(run.exitStatus, 0);

    // The Graphviz check runs only where a dot command is found; otherwise the test is skipped
    // after the map comparison has already passed.
    if (std::system("command -v dot >/dev/null 2>&1") != 0) GTEST_SKIP() << "Graphviz is not installed";
    writeFile(dir / "mappa.dot", expected);
    RunOptions dotOptions;
    dotOptions.arguments = {"dot", "-Tsvg", "mappa.dot"};
    // dot is started through /usr/bin/env so it is looked up on PATH rather than at a fixed
    // location.
    const ProgramRun dot = runProgram("/usr/bin/env", dir.path(), "", dotOptions);
    EXPECT_EQ(dot.exitStatus, 0) << dot.errors;
    // Success plus an "<svg" tag in the output shows Graphviz parsed the map as written.
    EXPECT_NE(dot.output.find("<svg"), std::string::npos);
}

// Story for autogioco: paragraph 1 rolls a die and takes a choice to 2 or 3, paragraph 3 shows
// only the ^1 section and ends, mai.txt is never named by a jump or choice, and rotto.txt is
// removed by the test after writing.
StoryText playTestStory() {
    StoryText story;
    story.paragraphTexts = {
        {"inizio.txt", "^6^V001000006^j005^@^s2002003"},  // a six leads to a missing file
        {"due.txt", "^ma001001003^s1001"},
        {"tre.txt", "^1prima~^2seconda~^e"},
        {"mai.txt", "mai letto^e"},
        {"rotto.txt", ""},
    };
    // The hero starts with dado 0 and forza 10; paragraph 2 raises forza by 1 on each visit.
    story.characters = {{"Eroe", {0, 10}}};
    story.parameters = {"dado", "forza"};
    return story;
}

TEST(Autogioco, ReportIsTheSameForTheSameSeedAndFilesDoNotChange) {
    TempDir dir;
    writeStory(dir.path(), playTestStory());
    // Only the text file is removed, so main.adv still names paragraph 5 and a roll of six reaches
    // a missing file.
    std::filesystem::remove(dir / "rotto.txt");
    // Snapshots of main.adv and chars.dat, compared after two runs to show autogioco changes
    // neither.
    const Bytes adventure = readFile(dir / "main.adv");
    const Bytes characters = readFile(dir / "chars.dat");
    RunOptions options;
    // 40 readings, seed 7, at most 50 paragraphs per reading, as the report's first line restates.
    options.arguments = {"40", "--seme", "7", "--limite", "50"};
    const ProgramRun first = runProgram(kAutogioco, dir.path(), "", options);
    const ProgramRun second = runProgram(kAutogioco, dir.path(), "", options);
    // The same seed must give byte-identical reports across two separate processes.
    EXPECT_EQ(first.output, second.output);
    EXPECT_EQ(readFile(dir / "main.adv"), adventure);
    EXPECT_EQ(readFile(dir / "chars.dat"), characters);

    const std::string& report = first.output;
    EXPECT_NE(report.find("autogioco: 40 letture, seme 7, al massimo 50 paragrafi per lettura\n"), std::string::npos);
    // Paragraph 5 counts as entered, as in the story player, although its file is missing.
    EXPECT_NE(report.find("Paragrafi mai raggiunti:\n  4 mai.txt\n\n"), std::string::npos) << report;
    // Paragraph 5 appears in the visit counts even though its file could not be opened.
    EXPECT_NE(report.find("  5 rotto.txt: "), std::string::npos) << report;
    // Column 9 in "^1prima~^2seconda~^e" is the caret of ^2: "^1prima~" takes columns 1 to 8.
    EXPECT_NE(report.find("Sezioni condizionali mai mostrate:\n  tre.txt:1:9 (paragrafo 3, ^2)\n"),
              std::string::npos) << report;
    // A roll of six jumps to paragraph 5, whose file is missing.
    EXPECT_NE(report.find(": impossibile aprire il file \"rotto.txt\" del paragrafo 5"),
              std::string::npos) << report;
    // Values as they stand at prompts and at the ends of readings: the die
    // has always been rolled by then, so its starting 0 is never seen.
    EXPECT_NE(report.find("1 Eroe, dado: 1 .. 6\n"), std::string::npos) << report;
    // The report must not contain the word "narratore" anywhere.
    EXPECT_EQ(report.find("narratore"), std::string::npos) << report;
    // Status 1 because at least one reading hit the missing file.
    EXPECT_EQ(first.exitStatus, 1);  // some readings met a fault

    options.arguments = {"40", "--seme", "8", "--limite", "50"};
    // Changing only the seed to 8 must change the report, so the seed really drives the choices
    // and rolls.
    EXPECT_NE(runProgram(kAutogioco, dir.path(), "", options).output, report);
}

TEST(Autogioco, FaultsAreGroupedWithTheShortestReading) {
    TempDir dir;
    StoryText story;
    // Choice 1 in paragraph 1 leads to 2, and choice 2 in paragraph 2 leads to 9, which does not
    // exist, so the shortest faulty reading takes the choices 1 then 2.
    story.paragraphTexts = {{"uno.txt", "^s2002001"}, {"due.txt", "^s2003009"}, {"tre.txt", "^e"}};
    writeStory(dir.path(), story);
    RunOptions options;
    // 30 readings with seed 3 and the default paragraph bound.
    options.arguments = {"30", "--seme", "3"};
    const ProgramRun run = runProgram(kAutogioco, dir.path(), "", options);
    // The readings that met the fault are one line: where, what, how many,
    // and the shortest of them with the answers that led there: 1 then 2 in
    // paragraph 2 (option 2 names the missing paragraph 9).
    const std::size_t at = run.output.find("\nLetture con errori: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // 21 is the length of "\nLetture con errori: " (a newline plus 20 characters); std::stoul
    // reads the digits that follow and stops at the first non-digit.
    const std::size_t count = std::stoul(run.output.substr(at + 21));
    EXPECT_GT(count, 0u);
    // The tally line and the fault group below must give the same number of faulty readings.
    EXPECT_NE(run.output.find("con errori: " + std::to_string(count) + "\n"), std::string::npos) << run.output;
    // The noun follows the count: "lettura" for 1, "letture" otherwise.
    EXPECT_NE(run.output.find(", per 1 guasto\n  nel paragrafo 2: il paragrafo 9 non esiste in \"main.adv\": " +
                              std::to_string(count) + (count == 1 ? " lettura" : " letture") +
                              "; la più breve è la lettura "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(" (scelte: 1, 2)\nIl percorso esatto fino a ogni guasto lo dà esplora"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.exitStatus, 1);

    // Zero readings is refused as a bad argument with status 2.
    options.arguments = {"0"};
    EXPECT_EQ(runProgram(kAutogioco, dir.path(), "", options).exitStatus, 2);
}

}  // namespace

namespace {

TEST(Autogioco, EndlessReadingsStopAtTheBound) {
    TempDir dir;
    StoryText story;
    // The two paragraphs send each other back and forth forever, so no reading can finish without
    // the bound.
    story.paragraphTexts = {{"uno.txt", "^w^j002"}, {"due.txt", "^s1001"}};
    writeStory(dir.path(), story);
    RunOptions options;
    // Five readings with a bound of 100 paragraphs each.
    options.arguments = {"5", "--seme", "1", "--limite", "100"};
    const ProgramRun run = runProgram(kAutogioco, dir.path(), "", options);
    EXPECT_NE(run.output.find("Letture concluse: 0; interrotte al limite: 5; con errori: 0\n"),
              std::string::npos) << run.output;
    // Each reading alternates 50 visits to each paragraph before hitting the bound of 100, so 5
    // readings give 5 × 50 = 250 visits per paragraph.
    EXPECT_NE(run.output.find("  1 uno.txt: 250\n  2 due.txt: 250\n"), std::string::npos) << run.output;
    // Readings stopped by the bound are neither finished nor faulty, so the status stays 0.
    EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace

namespace {

// Ranges are taken where a reader can see the values: at prompts and at the
// end. A value raised and brought back inside one paragraph is not seen.
TEST(Autogioco, ValueRangesLeaveOutWhatLastsOnlyInsideAParagraph) {
    TempDir dir;
    StoryText story;
    // uno.txt adds 50 to forza and then takes 50 away before its choice, so 60 is never seen;
    // due.txt adds 1 before its pause and its end, so forza ranges from 10 to 11.
    story.paragraphTexts = {{"uno.txt", "^ma001001050^ms001001050^s1002"}, {"due.txt", "^ma001001001^w^e"}};
    story.characters = {{"Eroe", {0, 10}}};
    story.parameters = {"dado", "forza"};
    writeStory(dir.path(), story);
    RunOptions options;
    // Three readings with seed 2; the story has no rolls, so every reading gives the same values.
    options.arguments = {"3", "--seme", "2"};
    const ProgramRun run = runProgram(kAutogioco, dir.path(), "", options);
    // The value ranges close the report, and dado shows 0 .. 0 because nothing ever rolls it.
    EXPECT_TRUE(run.output.ends_with("Valori alle scelte, alle pause e alla fine (minimo .. massimo):\n"
                                     "  1 Eroe, dado: 0 .. 0\n"
                                     "  1 Eroe, forza: 10 .. 11\n"))
        << run.output;
    EXPECT_EQ(run.exitStatus, 0);
}

// A main.adv that ends before its resume pointer is refused before any
// reading, and so are the files that verifica calls unreadable.
TEST(Autogioco, RefusesAnAdventureShorterThanItsHeader) {
    TempDir dir;
    StoryText story;
    story.paragraphTexts = {{"uno.txt", "^e"}};
    writeStory(dir.path(), story);
    const Bytes adventure = readFile(dir / "main.adv");
    // Truncating main.adv to its first 20 bytes cuts it short one byte before the resume pointer
    // ends; the message reports 20 bytes against the 21 needed.
    writeFile(dir / "main.adv", Bytes(adventure.begin(), adventure.begin() + 20));
    RunOptions options;
    options.arguments = {"2", "--seme", "1"};
    const ProgramRun run = runProgram(kAutogioco, dir.path(), "", options);
    // No reading takes place: standard output stays empty and the refusal goes to standard error
    // only.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "autogioco: main.adv:1:1: errore: il file è troppo corto: finisce prima del punto di ripresa (20 byte, ne "
              "servono 21)\n");
    EXPECT_EQ(run.exitStatus, 1);
    // verifica rejects the same truncated file with status 1, so both programs agree on it.
    EXPECT_EQ(runProgram(kVerifica, dir.path(), "").exitStatus, 1);
}

}  // namespace

namespace {

// The player and the checker place a command at its "^", also when a
// carriage return stands just before it: a section shown is never listed
// as never shown, and one never shown is listed where an editor shows it.
TEST(Autogioco, SectionsAfterCarriageReturnsAreMatched) {
    TempDir dir;
    StoryText story;
    story.paragraphTexts = {{"a.txt", "riga\r^1prima~\r\n^2seconda~^e"}};
    writeStory(dir.path(), story);
    RunOptions options;
    // One reading suffices: the story has no choices or rolls.
    options.arguments = {"1", "--seme", "1"};
    const ProgramRun run = runProgram(kAutogioco, dir.path(), "", options);
    EXPECT_NE(run.output.find("Sezioni condizionali mai mostrate:\n  a.txt:2:1 (paragrafo 1, ^2)\n\n"),
              std::string::npos)
        << run.output;
}

}  // namespace

namespace {

// esplora walks every state of the story rather than sampling readings as autogioco does.
const std::filesystem::path kEsplora = binaryDir() / "esplora";

// A story with one finding of each kind: an ending behind a roll of six, a
// fault behind two choices, and a loop with no way out.
StoryText explorationStory() {
    StoryText story;
    // uno offers 2, 3 and 4; due rolls and, per its ^V section, a six jumps to 5; tre offers 4 or
    // 6; quattro offers only itself; sei jumps to 99, which does not exist.
    story.paragraphTexts = {
        {"uno.txt", "Comincia.\n^s3002003004"},
        {"due.txt", "Tiri.^6^V001000006^j005^@Niente.^e"},
        {"tre.txt", "^s2004006"},
        {"quattro.txt", "Ancora.\n^s1004"},
        {"cinque.txt", "Vinto!^e"},
        {"sei.txt", "^j099"},
    };
    story.characters = {{"Eroe", {0, 10}}};
    story.parameters = {"dado", "forza"};
    return story;
}

TEST(Esplora, ReportsEveryFindingWithItsPathAndChangesNoFile) {
    TempDir dir;
    writeStory(dir.path(), explorationStory());
    const Bytes adventure = readFile(dir / "main.adv");
    const Bytes characters = readFile(dir / "chars.dat");
    RunOptions options;
    // Paragraph 5 is the goal, and --probabilita adds a chance to each finding.
    options.arguments = {"--obiettivo", "5", "--probabilita"};
    const ProgramRun run = runProgram(kEsplora, dir.path(), "", options);
    // Paragraph 2's end command comes one jump in: the level is not zero, the
    // text ends. Chances: 1/3 of rolls that are not six, 1/3 of 5461/32768,
    // half of 1/3 to the fault, the rest never ends.
    EXPECT_EQ(run.exitStatus, 1);  // a fault, a trap and a goal that can be lost
    EXPECT_EQ(run.errors, "");
    // The first line holds varying measurements, so only its fixed beginning is checked and the
    // rest of the report is compared exactly.
    const std::string report = run.output.substr(run.output.find('\n') + 1);
    EXPECT_TRUE(run.output.starts_with("esplora: esplorazione completa, 4 stati, ")) << run.output;
    // Worked chances: 1/3 × (27307/32768) = 0.277781 for ending 2, 1/3 × 5461/32768 = 0.055552 for
    // ending 5, 1/3 × 1/2 = 0.166667 for the fault, and 1/3 + 1/6 = 0.5 for never ending; they add
    // up to 1. Paths read paragraph:s plus an option or paragraph:d plus a die face, and numbers
    // use a decimal comma.
    EXPECT_EQ(report,
              "Ogni lettura comincia dal paragrafo 1, con le visite a zero e i personaggi come li tiene chars.dat.\n"
              "\n"
              "Finali:\n"
              "  paragrafo 2 (fine del testo), probabilità 0,277781: 1:s1 2:d1\n"
              "  paragrafo 5 (fine del testo), probabilità 0,055552: 1:s1 2:d6\n"
              "\n"
              "Guasti:\n"
              "  il paragrafo 99 non esiste in \"main.adv\", probabilità 0,166667: 1:s2 3:s2\n"
              "\n"
              "Letture senza uscita:\n"
              "  paragrafo 4: 1:s3\n"
              "\n"
              "Obiettivi:\n"
              "  paragrafo 5: raggiungibile\n"
              "    perso nel paragrafo 3: 1:s2\n"
              "    perso nel paragrafo 4: 1:s3\n"
              "\n"
              "Paragrafi mai raggiunti: nessuno\n"
              "\n"
              "Sezioni condizionali mai mostrate: nessuna\n"
              "\n"
              "Valori alle scelte, alle pause e alla fine (minimo .. massimo):\n"
              "  1 Eroe, dado: 0 .. 6\n"
              "  1 Eroe, forza: 10 .. 10\n"
              "\n"
              "Probabilità di non finire mai: 0,500000\n");
    // Neither exploring nor replaying may change main.adv or chars.dat.
    EXPECT_EQ(readFile(dir / "main.adv"), adventure);
    EXPECT_EQ(readFile(dir / "chars.dat"), characters);

    // Each path replays to what it names, as the reader would see it.
    options.arguments = {"--ripeti", "1:s2 3:s2"};
    const ProgramRun replay = runProgram(kEsplora, dir.path(), "", options);
    // A replay that reaches a fault it was asked for still exits 0: the fault is what it names.
    EXPECT_EQ(replay.exitStatus, 0);
    EXPECT_EQ(replay.output,
              "Created with Talewise ver. .0001\nComincia.\n\nScelta: 2\n\nScelta: 2\n\n"
              "[la lettura finisce nel paragrafo 6: guasto: il paragrafo 99 non esiste in \"main.adv\"]\n");
    options.arguments = {"--ripeti", "1:s1 2:d6"};
    EXPECT_TRUE(runProgram(kEsplora, dir.path(), "", options)
                    .output.ends_with("Tiri.Vinto!\n[la lettura finisce nel paragrafo 5: fine del testo]\n"));
    // Step 2 offers a choice where paragraph 2 waits for a die roll, so the replay is refused with
    // status 1, naming the step.
    options.arguments = {"--ripeti", "1:s1 2:s1"};
    const ProgramRun wrong = runProgram(kEsplora, dir.path(), "", options);
    EXPECT_EQ(wrong.exitStatus, 1);
    EXPECT_EQ(wrong.errors,
              "esplora: il percorso non si può rigiocare: il passo 2 (2:s1) non corrisponde: la lettura attende un "
              "lancio del dado nel paragrafo 2\n");
    EXPECT_EQ(readFile(dir / "main.adv"), adventure);
}

TEST(Esplora, JsonHoldsTheSameFindingsAndIsTheSameEveryTime) {
    TempDir dir;
    writeStory(dir.path(), explorationStory());
    RunOptions options;
    options.arguments = {"--json", "--obiettivo", "5"};
    const ProgramRun first = runProgram(kEsplora, dir.path(), "", options);
    const ProgramRun second = runProgram(kEsplora, dir.path(), "", options);
    // The time and the memory taken change from run to run.
    auto withoutTime = [](std::string text) {
        for (const char* key : {",\"tempo\":", ",\"memoria_massima\":"}) {
            const std::size_t at = text.find(key);
            if (at != std::string::npos) text.erase(at, text.find(',', at + 1) - at);
        }
        return text;
    };
    EXPECT_EQ(withoutTime(first.output), withoutTime(second.output));
    // Status 1 as in the text report: the same fault, trap and goal that can be lost.
    EXPECT_EQ(first.exitStatus, 1);
    // The JSON carries the same findings as the text report, with paths as lists of paragraph and
    // choice or die objects, and values numbered from 0: dado is 0 and forza is 1.
    EXPECT_EQ(withoutTime(first.output),
              "{\"completa\":true,\"stati\":4,\"incompleta_perche\":[],"
              "\"finali\":[{\"paragrafo\":2,\"modo\":\"fine del testo\",\"percorso\":[{\"paragrafo\":1,\"scelta\":1},"
              "{\"paragrafo\":2,\"dado\":1}]},{\"paragrafo\":5,\"modo\":\"fine del testo\",\"percorso\":"
              "[{\"paragrafo\":1,\"scelta\":1},{\"paragrafo\":2,\"dado\":6}]}],"
              "\"guasti\":[{\"messaggio\":\"il paragrafo 99 non esiste in \\\"main.adv\\\"\",\"paragrafo\":6,"
              "\"percorso\":[{\"paragrafo\":1,\"scelta\":2},{\"paragrafo\":3,\"scelta\":2}]}],"
              "\"senza_uscita\":[{\"paragrafo\":4,\"percorso\":[{\"paragrafo\":1,\"scelta\":3}]}],"
              "\"obiettivi\":[{\"paragrafo\":5,\"raggiungibile\":true,\"persi\":[{\"paragrafo\":3,\"percorso\":"
              "[{\"paragrafo\":1,\"scelta\":2}]},{\"paragrafo\":4,\"percorso\":[{\"paragrafo\":1,\"scelta\":3}]}]}],"
              "\"raggiunti_dalla_ricerca\":[],\"sezioni_mostrate_dalla_ricerca\":[],"
              "\"mai_raggiunti\":[],\"sezioni_mai_mostrate\":[],"
              "\"valori\":[{\"personaggio\":1,\"nome\":\"Eroe\",\"valore\":0,\"parametro\":\"dado\",\"minimo\":0,"
              "\"massimo\":6,\"esatto\":true},{\"personaggio\":1,\"nome\":\"Eroe\",\"valore\":1,\"parametro\":\"forza\","
              "\"minimo\":10,\"massimo\":10,\"esatto\":true}]}\n");
}

// A story with about a million states: three values raised one at a time
// up to 100, in any order.
StoryText millionStateStory() {
    StoryText story;
    // Paragraph 1 offers 2, 3, 4 or 5; each of 2 to 4 raises its own value by one only while it is
    // below 100, then returns to 1, so each value takes 101 levels and the three together give
    // 101³ = 1,030,301 combinations.
    story.paragraphTexts = {{"p1.txt", "^s4002003004005"},
                            {"p2.txt", "^<001001100^ma001001001^@^j001"},
                            {"p3.txt", "^<001002100^ma001002001^@^j001"},
                            {"p4.txt", "^<001003100^ma001003001^@^j001"},
                            {"p5.txt", "Fine."}};
    story.characters = {{"Eroe", {0, 0, 0, 0}}};
    story.parameters = {"dado", "a", "b", "c"};
    return story;
}

// The memory allowed bounds the program's own peak, the analyses and the
// probabilities included, within a tenth.
TEST(Esplora, TheMemoryAllowedBoundsThePeak) {
    // Under Wine the measured peak includes the emulator's own memory.
    if (runningWindowsPrograms()) GTEST_SKIP() << "the memory Wine itself takes is not the program's";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory would count toward the peak as well.
    GTEST_SKIP() << "the sanitizer's own memory is not the program's";
#endif
    TempDir dir;
    writeStory(dir.path(), millionStateStory());
    // Four runs: 30 and 60 MB, each with and without probabilities.
    for (const std::string megabytes : {"30", "60"}) {
        for (const bool probabilities : {false, true}) {
            RunOptions options;
            options.arguments = {"--json", "--memoria", megabytes};
            if (probabilities) options.arguments.push_back("--probabilita");
            const ProgramRun run = runProgram(kEsplora, dir.path(), "", options);
            const std::size_t at = run.output.find("\"memoria_massima\":");
            ASSERT_NE(at, std::string::npos) << run.output.substr(0, 200);
            // 18 is the length of "\"memoria_massima\":"; std::stod reads the number right after
            // it.
            const double peak = std::stod(run.output.substr(at + 18));
            // Megabytes converted to bytes: 30 MB is 31,457,280 bytes.
            const double allowed = std::stod(megabytes) * 1024 * 1024;
            // The story is larger than either limit, so the exploration must stop early and say
            // which limit it met.
            EXPECT_TRUE(run.output.starts_with("{\"completa\":false")) << megabytes;
            EXPECT_NE(run.output.find("raggiunta la memoria concessa (" + megabytes + " MB)"), std::string::npos)
                << run.output.substr(0, 400);
            // For 30 MB the peak must lie between 15,728,640 and 34,603,008 bytes; the lower bound
            // shows the limit was actually used, not merely respected.
            EXPECT_LE(peak, allowed * 1.1) << megabytes << " MB, probabilities " << probabilities;
            EXPECT_GE(peak, allowed * 0.5) << megabytes << " MB, probabilities " << probabilities;
        }
    }
}

// An option esplora does not know gets the usage; a known one with a wrong
// value is named, with why, in one line. Both exit 2 and explore nothing.
TEST(Esplora, RefusesBadArgumentsSayingWhich) {
    TempDir dir;
    writeStory(dir.path(), explorationStory());
    // One refusal to check: the arguments and the exact standard error, where an empty error
    // stands for the usage text.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // empty: the usage
    };
    // Suffix shared by every one-line refusal.
    const std::string help = " (esplora --help dice le opzioni)\n";
    // Numeric options state their range and whether the value was out of range or not a whole
    // number; -5 counts as not a whole number, not as out of range.
    std::vector<Case> cases = {
        {{"--json", "--sconosciuta"}, ""},
        {{"--limite", "0"}, "esplora: --limite vuole il numero di stati, un numero intero da 1 a 1000000000: \"0\" è "
                            "fuori da lì" + help},
        {{"--limite", "-5"}, "esplora: --limite vuole il numero di stati, un numero intero da 1 a 1000000000: \"-5\" "
                             "non è un numero intero" + help},
        {{"--limite", "1000000001"}, "esplora: --limite vuole il numero di stati, un numero intero da 1 a 1000000000: "
                                     "\"1000000001\" è fuori da lì" + help},
        {{"--limite"}, "esplora: --limite vuole un valore" + help},
        {{"--memoria", "0"}, "esplora: --memoria vuole i MB concessi, un numero intero da 1 a 17592186044415: \"0\" è "
                             "fuori da lì" + help},
        {{"--memoria", "x"}, "esplora: --memoria vuole i MB concessi, un numero intero da 1 a 17592186044415: \"x\" non "
                             "è un numero intero" + help},
        {{"--obiettivo", "x"}, "esplora: --obiettivo vuole il numero di un paragrafo, un numero intero da 1 a "
                               "2147483647: \"x\" non è un numero intero" + help},
        {{"--senza-riduzione", "pippo"}, "esplora: --senza-riduzione vuole valori-non-letti, valori-morti o visite, non "
                                         "\"pippo\"" + help},
        {{"--ripeti", "1:z2"}, "esplora: --ripeti vuole passi come \"1:s2 4:d6\" (paragrafo:s e l'opzione, o "
                               "paragrafo:d e la faccia), non \"1:z2\"" + help},
        {{"--codifica", "ebcdic"}, "esplora: --codifica vuole cp850, cp437, cp1252 o latin1, non \"ebcdic\"" + help},
        {{"--da", "a/b"}, "esplora: --da vuole il nome di un segnalibro, una volta sola, non \"a/b\"" + help},
    };
    // A replay plays one path: what shapes an exploration has no place there.
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {"--json"}, {"--obiettivo", "5"}, {"--limite", "5"}, {"--senza-riduzioni"}}) {
        std::vector<std::string> arguments = {"--ripeti", "1:s1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        cases.push_back({arguments, "esplora: --ripeti rigioca un percorso e basta: va solo con --da e --codifica" + help});
    }
    // 65 goals, one more than the 64 the message allows.
    std::vector<std::string> tooManyGoals;
    for (int goal = 1; goal <= 65; ++goal) {
        tooManyGoals.push_back("--obiettivo");
        tooManyGoals.push_back("1");
    }
    cases.push_back({tooManyGoals, "esplora: al massimo 64 obiettivi" + help});
    for (const Case& c : cases) {
        RunOptions options;
        options.arguments = c.arguments;
        const ProgramRun run = runProgram(kEsplora, dir.path(), "", options);
        // Only the first argument is streamed on failure, enough to tell the cases apart.
        EXPECT_EQ(run.exitStatus, 2) << c.arguments[0];
        if (c.error.empty()) {
            EXPECT_TRUE(run.errors.starts_with("uso: esplora")) << run.errors;
        } else {
            EXPECT_EQ(run.errors, c.error);
        }
        // A refused run must print nothing on standard output.
        EXPECT_EQ(run.output, "");
    }
}

}  // namespace

namespace {

// pubblica writes a single web page holding the story and its data.
const std::filesystem::path kPubblica = binaryDir() / "pubblica";

// The web player is looked for next to the build directory, under web/; without it pubblica is not
// tested.
bool webPlayerBuilt() { return std::filesystem::exists(binaryDir() / ".." / "web" / "player.wasm"); }

TEST(Pubblica, WritesOnePageWithTheStoryAndRefusesToReplaceIt) {
    if (!webPlayerBuilt()) GTEST_SKIP() << "the web player is not built (no emscripten)";
    TempDir root;
    // The story lives in a dat folder under "La mia storia", so the page title can be taken from
    // the folder above dat.
    std::filesystem::create_directories(root / "La mia storia" / "dat");
    const std::filesystem::path dat = root / "La mia storia" / "dat";
    StoryText story = explorationStory();
    // Index 5 is sei.txt; replacing its jump to 99 with an ending leaves the story without errors,
    // so pubblica accepts it.
    story.paragraphTexts[5].second = "Fine.^e";  // no jump to a paragraph that does not exist
    writeStory(dat, story);
    const ProgramRun run = runProgram(kPubblica, dat, "", {});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string page = toString(readFile(dat / "storia.html"));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
    // The title is the story's folder, above dat/; every file is inside.
    EXPECT_NE(page.find("<title>La mia storia</title>"), std::string::npos);
    // Each data file and paragraph file must be present in the page under its own name.
    for (const char* name : {"\"main.adv\":", "\"chars.dat\":", "\"para.dat\":", "\"uno.txt\":", "\"sei.txt\":"}) {
        EXPECT_NE(page.find(name), std::string::npos) << name;
    }
    // Every template placeholder must have been filled in.
    for (const char* placeholder : {"{{TITOLO}}", "{{DATI}}", "{{WASM}}", "{{MODULO}}"}) {
        EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
    }
    // The temporary file pubblica writes must not remain after success.
    EXPECT_FALSE(std::filesystem::exists(dat / ".storia.html.tmp"));

    // An existing page stays unless replacing is asked for.
    writeFile(dat / "storia.html", std::string("vecchia"));
    // Without --sovrascrivi an existing page is refused with status 1 and left as it was.
    const ProgramRun refused = runProgram(kPubblica, dat, "", {});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.errors,
              "pubblica: il file \"storia.html\" esiste già: non lo sostituisco senza --sovrascrivi\n");
    EXPECT_EQ(toString(readFile(dat / "storia.html")), "vecchia");

    RunOptions options;
    // The title contains <, >, & and quotes, and -o sends the page to another file.
    options.arguments = {"--sovrascrivi", "--titolo", "<Torre> & \"draghi\"", "-o", "altra.html"};
    EXPECT_EQ(runProgram(kPubblica, dat, "", options).exitStatus, 0);
    const std::string other = toString(readFile(dat / "altra.html"));
    // The title is HTML-escaped, so it cannot break out of the title element.
    EXPECT_NE(other.find("<title>&lt;Torre&gt; &amp; &quot;draghi&quot;</title>"), std::string::npos);

    // The progress key is the published content's: the same story gives the
    // same key whatever its title, a changed paragraph another one.
    auto keyOf = [](const std::string& html) {
        const std::size_t at = html.find("\"impronta\":\"");
        return at == std::string::npos ? std::string() : html.substr(at + 12, 16);
    };
    EXPECT_EQ(keyOf(page).size(), 16u);
    // A different title and output file give the same key, since the story content is unchanged.
    EXPECT_EQ(keyOf(other), keyOf(page));
    // One changed word in due.txt; options still carries --sovrascrivi, so altra.html is rewritten
    // with a new key.
    writeFile(dat / "due.txt", std::string("Tiri.^6^V001000006^j005^@Nulla.^e"));
    EXPECT_EQ(runProgram(kPubblica, dat, "", options).exitStatus, 0);
    EXPECT_NE(keyOf(toString(readFile(dat / "altra.html"))), keyOf(page));
}

TEST(Pubblica, RefusesAStoryWithErrorsListingThem) {
    if (!webPlayerBuilt()) GTEST_SKIP() << "the web player is not built (no emscripten)";
    TempDir dir;
    // sei.txt still jumps to paragraph 99 here, so the story has one error.
    writeStory(dir.path(), explorationStory());  // sei.txt jumps to paragraph 99
    const ProgramRun run = runProgram(kPubblica, dir.path(), "", {});
    EXPECT_EQ(run.exitStatus, 1);
    // Each error is listed in the same form verifica uses, prefixed by pubblica, followed by a
    // closing line with the count.
    EXPECT_EQ(run.errors,
              "pubblica: sei.txt:1:3: errore: il paragrafo 99 non esiste (main.adv ne ha 6)\n"
              "pubblica: la storia ha 1 errore: non la pubblico (verifica li spiega)\n");
    // A refused story leaves no page behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "storia.html"));
}

}  // namespace
