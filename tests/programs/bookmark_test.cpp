// segnalibro run as a program on a small story: save, play, load; refusals
// that leave the files as they were; listing and showing; autogioco from the
// start bookmark.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "program_runner.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

const std::filesystem::path kSegnalibro = binaryDir() / "segnalibro";

// Three paragraph files, two characters with one value per parameter, and two parameter names;
// mostra later prints Eroe's start values as "dado 0, forza 5", so the values pair with the names
// in order. AnotherStory renames only the third file.
StoryText fixtureStory() {
    StoryText story;
    story.paragraphTexts = {{"uno.txt", "Uno ^ma001001001\n^s2002003"},
                            {"due.txt", "Due ^v001001^w\n^s1003"},
                            {"tre.txt", "Fine.^e"}};
    story.characters = {{"Eroe", {0, 5}}, {"Orco", {1, 2}}};
    story.parameters = {"dado", "forza"};
    return story;
}

// Runs segnalibro in the story's folder with no typed input and returns the run whatever its
// status, so each caller checks output, errors and status itself.
ProgramRun bookmark(const TempDir& dir, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.arguments = arguments;
    return runProgram(kSegnalibro, dir.path(), "", options);
}

// One line of "segnalibro elenco": the name padded to the column, two
// spaces, "YYYY-MM-DD HH:MM", two spaces, then where it resumes.
bool isListingLine(const std::string& line, const std::string& paddedName, const std::string& resumes) {
    // Each '0' in the shape stands for any digit; every other character must appear as it is.
    const std::string shape = "0000-00-00 00:00";
    const std::string prefix = paddedName + "  ";
    // The line is rebuilt from the prefix, the sixteen characters after it, two spaces and the
    // expected place, so any missing or extra text fails here, a trailing newline included; only
    // the date slot is left open, and the loop below checks it.
    if (!line.starts_with(prefix) || line != prefix + line.substr(prefix.size(), shape.size()) + "  " + resumes) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = line[prefix.size() + i];
        // A '0' slot takes '0' to '9' only; '-', ' ' and ':' must match exactly.
        if (shape[i] == '0' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    return true;
}

TEST(Segnalibro, SaveThenPlayThenLoadGivesBackTheFiles) {
    TempDir dir;
    writeStory(dir.path(), fixtureStory());
    // Saved before any reading, so it records paragraph 1.
    const ProgramRun saved = bookmark(dir, {"salva", "inizio"});
    EXPECT_EQ(saved.output, "segnalibro \"inizio\" salvato: paragrafo 1 (uno.txt)\n");
    EXPECT_EQ(saved.exitStatus, 0);
    // The files as the start bookmark holds them; the loads below must give back these exact
    // bytes.
    const Bytes adventure = readFile(dir / "main.adv");
    const Bytes characters = readFile(dir / "chars.dat");
    const Bytes parameters = readFile(dir / "para.dat");

    // A reading with narratore changes main.adv and chars.dat; the two ASSERTs stop the test if it
    // did not, since equal bytes after a load would then prove nothing.
    runProgram(binaryDir() / "narratore", dir.path(), "1\n\n");
    ASSERT_NE(readFile(dir / "main.adv"), adventure);
    ASSERT_NE(readFile(dir / "chars.dat"), characters);
    // A second bookmark, with a space and a non-ASCII letter in its name, taken at paragraph 2.
    EXPECT_EQ(bookmark(dir, {"salva", "a metà"}).output, "segnalibro \"a metà\" salvato: paragrafo 2 (due.txt)\n");
    const Bytes adventureHalfway = readFile(dir / "main.adv");
    const Bytes charactersHalfway = readFile(dir / "chars.dat");

    // Loading the older bookmark must restore all three files to their state at its save.
    const ProgramRun loaded = bookmark(dir, {"carica", "inizio"});
    EXPECT_EQ(loaded.output, "segnalibro \"inizio\" caricato: si riprende dal paragrafo 1 (uno.txt)\n");
    EXPECT_EQ(loaded.exitStatus, 0);
    EXPECT_EQ(readFile(dir / "main.adv"), adventure);
    EXPECT_EQ(readFile(dir / "chars.dat"), characters);
    EXPECT_EQ(readFile(dir / "para.dat"), parameters);

    // Loading the later bookmark after the older one shows that each bookmark keeps its own
    // snapshot, not only the last one saved.
    EXPECT_EQ(bookmark(dir, {"carica", "a metà"}).exitStatus, 0);
    EXPECT_EQ(readFile(dir / "main.adv"), adventureHalfway);
    EXPECT_EQ(readFile(dir / "chars.dat"), charactersHalfway);
}

// Every refusal leaves main.adv and chars.dat as they were.
struct RefusalCase {
    // Used as the test name suffix and by PrintTo, so it must be letters and digits only.
    const char* name;
    std::vector<std::string> arguments;
    // Runs after the "inizio" bookmark was saved and a reading played, and before the files are
    // read for comparison.
    std::function<void(const TempDir&)> change;  // done after "inizio" was saved
    // The exact text expected on standard error; standard output must stay empty.
    std::string errors;
    int status;
};

// googletest uses this to print the parameter in failure messages, so a failing case shows its
// name rather than its raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Ends in a space, so the counts in parentheses follow it directly.
const std::string kOtherStory =
    "è di un'altra storia, o di questa prima che cambiassero i paragrafi o i personaggi ";

// The file that "segnalibro salva inizio" writes under segnalibri.
std::string bookmarkFile(const TempDir& dir) { return (dir / "segnalibri/inizio.segnalibro").string(); }

// Edits the saved bookmark as text and writes it back with no other change, so whatever the edit
// breaks stays broken for the load.
void rewriteBookmark(const TempDir& dir, const std::function<void(std::string&)>& edit) {
    Bytes bytes = readFile(bookmarkFile(dir));
    std::string text = toString(bytes);
    edit(text);
    writeFile(bookmarkFile(dir), text);
}

// What a refused start bookmark adds: how to make a new one.
const std::string kNewStart =
    " (per farne uno nuovo: riavvolgi la storia con visitreset, rimetti i valori di partenza dei personaggi con "
    "castedit, poi segnalibro salva inizio)\n";

// Load refusals add kNewStart and end in status 1; a missing name or a folder in its place gives
// only the short line; an invalid name ends in status 2 and shows a line end in the name as '?'.
const RefusalCase kRefusals[] = {
    {"AnotherStory", {"carica", "inizio"},
     [](const TempDir& dir) {
         StoryText other = fixtureStory();
         // Same numbers of paragraphs and characters as the story here, as the expected message
         // shows, so the refusal must come from more than the counts.
         other.paragraphTexts[2].first = "fine.txt";
         TempDir otherDir;
         writeStory(otherDir.path(), other);
         // Saved in a separate folder, then copied over the real bookmark so the file name stays
         // "inizio".
         bookmark(otherDir, {"salva", "inizio"});
         std::filesystem::copy_file(otherDir / "segnalibri/inizio.segnalibro", bookmarkFile(dir),
                                    std::filesystem::copy_options::overwrite_existing);
     },
     "segnalibro: il segnalibro \"inizio\" " + kOtherStory +
         "(segnalibro: 3 paragrafi, 2 personaggi; storia: 3 paragrafi, 2 personaggi): nulla è cambiato" + kNewStart,
     1},
    {"CastGrew", {"carica", "inizio"},
     [](const TempDir& dir) {
         // A third character makes the story count 3 characters against the bookmark's 2.
         writeFile(dir / "chars.dat", characterFileBytes({{"Eroe", {0, 5}}, {"Orco", {1, 2}}, {"Mago", {3}}}));
     },
     "segnalibro: il segnalibro \"inizio\" " + kOtherStory +
         "(segnalibro: 3 paragrafi, 2 personaggi; storia: 3 paragrafi, 3 personaggi): nulla è cambiato" + kNewStart,
     1},
    {"CharacterGainedAValue", {"carica", "inizio"},
     [](const TempDir& dir) {
         // Counts stay at 2 and 3 on both sides; only Eroe's number of values differs, and that
         // alone must be refused.
         writeFile(dir / "chars.dat", characterFileBytes({{"Eroe", {0, 5, 1}}, {"Orco", {1, 2}}}));
     },
     "segnalibro: il segnalibro \"inizio\" " + kOtherStory +
         "(segnalibro: 3 paragrafi, 2 personaggi; storia: 3 paragrafi, 2 personaggi): nulla è cambiato" + kNewStart,
     1},
    {"Truncated", {"carica", "inizio"},
     [](const TempDir& dir) { rewriteBookmark(dir, [](std::string& text) { text.resize(text.size() / 2); }); },
     "segnalibro: il segnalibro \"inizio\" è danneggiato (è troncato: manca la riga di controllo finale): "
     "nulla è cambiato" + kNewStart,
     1},
    {"ValueChangedByHand", {"carica", "inizio"},
     [](const TempDir& dir) {
         // The replacement has the same length and changes one value, so the file keeps its shape
         // but no longer matches its control line; the saved text must contain "valori 1 0 5", or
         // find returns npos and replace throws.
         rewriteBookmark(dir, [](std::string& text) { text.replace(text.find("valori 1 0 5"), 12, "valori 1 0 9"); });
     },
     "segnalibro: il segnalibro \"inizio\" è danneggiato (il contenuto non corrisponde alla riga di controllo): "
     "nulla è cambiato" + kNewStart,
     1},
    {"Empty", {"carica", "inizio"}, [](const TempDir& dir) { writeFile(bookmarkFile(dir), ""); },
     "segnalibro: il segnalibro \"inizio\" è danneggiato (non è un segnalibro): nulla è cambiato" + kNewStart, 1},
    {"Missing", {"carica", "nessuno"}, [](const TempDir&) {},
     "segnalibro: il segnalibro \"nessuno\" non esiste: nulla è cambiato\n", 1},
    {"ADirectory", {"mostra", "cartella"},
     [](const TempDir& dir) { std::filesystem::create_directory(dir / "segnalibri/cartella.segnalibro"); },
     "segnalibro: il segnalibro \"cartella\" non si può leggere (è una cartella): nulla è cambiato\n", 1},
    {"NameWithASlash", {"salva", "a/b"}, [](const TempDir&) {},
     "segnalibro: nome di segnalibro non valido: \"a/b\" (non vuoto, al massimo 64 byte, senza barre né "
     "caratteri di controllo, e non comincia con un punto)\n",
     2},
    {"NameOfTheParent", {"carica", ".."}, [](const TempDir&) {},
     "segnalibro: nome di segnalibro non valido: \"..\" (non vuoto, al massimo 64 byte, senza barre né "
     "caratteri di controllo, e non comincia con un punto)\n",
     2},
    {"EmptyName", {"cancella", ""}, [](const TempDir&) {},
     "segnalibro: nome di segnalibro non valido: \"\" (non vuoto, al massimo 64 byte, senza barre né "
     "caratteri di controllo, e non comincia con un punto)\n",
     2},
    {"NameWithALineEnd", {"salva", "a\nb"}, [](const TempDir&) {},
     "segnalibro: nome di segnalibro non valido: \"a?b\" (non vuoto, al massimo 64 byte, senza barre né "
     "caratteri di controllo, e non comincia con un punto)\n",
     2},
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Each case starts from a fresh folder with a saved "inizio", so every change has a bookmark to
// damage.
TEST_P(RefusalTest, ChangesNothing) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    writeStory(dir.path(), fixtureStory());
    ASSERT_EQ(bookmark(dir, {"salva", "inizio"}).exitStatus, 0);
    // The snapshots are taken after this reading and after c.change, so the comparisons below
    // measure only the refused run.
    runProgram(binaryDir() / "narratore", dir.path(), "2\n");
    c.change(dir);
    const Bytes adventure = readFile(dir / "main.adv");
    const Bytes characters = readFile(dir / "chars.dat");
    // The count of entries in segnalibri catches a refused save that leaves a new or temporary
    // file behind.
    const auto bookmarksBefore = std::distance(std::filesystem::directory_iterator(dir / "segnalibri"),
                                               std::filesystem::directory_iterator());

    const ProgramRun run = bookmark(dir, c.arguments);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(readFile(dir / "main.adv"), adventure);
    EXPECT_EQ(readFile(dir / "chars.dat"), characters);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "segnalibri"),
                            std::filesystem::directory_iterator()),
              bookmarksBefore);
    // Nothing named b.segnalibro may appear beside the temporary folder, outside it.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "b.segnalibro"));
}

// The lambda names each instance after its case, for example
// Segnalibro/RefusalTest.ChangesNothing/Truncated.
INSTANTIATE_TEST_SUITE_P(Segnalibro, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Saving again writes a new file and renames it over the old one: a reader
// of the bookmark finds the old file or the new one, never one being
// rewritten. A temporary file left by a run killed before its rename is
// neither listed nor loaded, and the next save goes on.
TEST(Segnalibro, SavingReplacesTheFileInOneStep) {
    TempDir dir;
    writeStory(dir.path(), fixtureStory());
    ASSERT_EQ(bookmark(dir, {"salva", "punto"}).exitStatus, 0);
    // The inode number of the first file; a rename over it gives a different inode, a rewrite in
    // place keeps it.
    struct stat first {};
    ASSERT_EQ(::stat((dir / "segnalibri/punto.segnalibro").c_str(), &first), 0);
    const Bytes firstBytes = readFile(dir / "segnalibri/punto.segnalibro");

    // A leftover of a killed save; its name begins with a dot, which no valid bookmark name may,
    // so it cannot collide with a real bookmark.
    writeFile(dir / "segnalibri/.punto.segnalibro.tmp", "segnalibro talewise 1\nimpronta 01");
    EXPECT_EQ(bookmark(dir, {"carica", "punto"}).exitStatus, 0);
    const ProgramRun listed = bookmark(dir, {"elenco"});
    // Exactly one line for "punto": the leftover must not be listed.
    ASSERT_TRUE(listed.output.ends_with("\n"));
    EXPECT_TRUE(isListingLine(listed.output.substr(0, listed.output.size() - 1), "punto", "paragrafo 1 (uno.txt)"))
        << listed.output;

    // A reading changes the files, so the second save writes different bytes.
    runProgram(binaryDir() / "narratore", dir.path(), "2\n");
    ASSERT_EQ(bookmark(dir, {"salva", "punto"}).exitStatus, 0);
    struct stat second {};
    ASSERT_EQ(::stat((dir / "segnalibri/punto.segnalibro").c_str(), &second), 0);
    // A new inode shows the old file was replaced by a rename, not rewritten in place.
    EXPECT_NE(second.st_ino, first.st_ino);
    EXPECT_NE(readFile(dir / "segnalibri/punto.segnalibro"), firstBytes);
    // The second save ran over the leftover and left no temporary file.
    EXPECT_FALSE(std::filesystem::exists(dir / "segnalibri/.punto.segnalibro.tmp"));
}

TEST(Segnalibro, ShowsTheReadingAndListsTheBookmarks) {
    TempDir dir;
    writeStory(dir.path(), fixtureStory());
    // With no segnalibri folder yet, the listing still succeeds with this line.
    EXPECT_EQ(bookmark(dir, {"elenco"}).output, "Nessun segnalibro.\n");
    bookmark(dir, {"salva", "inizio"});
    // One reading with "1\n\n" visits both paragraphs once and leaves Eroe's forza at 6, which the
    // halfway text expects.
    runProgram(binaryDir() / "narratore", dir.path(), "1\n\n");
    const std::string halfway =
        "Si riprende dal paragrafo 2 (due.txt)\n"
        "Paragrafi visitati:\n"
        "  1 uno.txt: 1 visita\n"
        "  2 due.txt: 1 visita\n"
        "Personaggi:\n"
        "  1 Eroe: dado 0, forza 6\n"
        "  2 Orco: dado 1, forza 2\n";
    // With no name, mostra shows the files as they are now.
    EXPECT_EQ(bookmark(dir, {"mostra"}).output, "Lettura corrente\n" + halfway);
    bookmark(dir, {"salva", "a metà"});
    // After loading "inizio", mostra shows no visits and forza back at 5.
    bookmark(dir, {"carica", "inizio"});
    EXPECT_EQ(bookmark(dir, {"mostra"}).output,
              "Lettura corrente\n"
              "Si riprende dal paragrafo 1 (uno.txt)\n"
              "Paragrafi visitati: nessuno\n"
              "Personaggi:\n"
              "  1 Eroe: dado 0, forza 5\n"
              "  2 Orco: dado 1, forza 2\n");
    // Only the start and end of a named bookmark are checked: the rest of its first line varies
    // from run to run.
    const std::string shown = bookmark(dir, {"mostra", "a metà"}).output;
    EXPECT_TRUE(shown.starts_with("Segnalibro \"a metà\" del ")) << shown;
    EXPECT_TRUE(shown.ends_with("\n" + halfway)) << shown;

    const std::string listed = bookmark(dir, {"elenco"}).output;
    std::vector<std::string> lines;
    // Splits the listing into lines without their newlines.
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\n', at);
        lines.push_back(listed.substr(at, end - at));
        at = end + 1;
    }
    // One line per bookmark, "a metà" sorted before "inizio".
    ASSERT_EQ(lines.size(), 2u) << listed;
    // Names are padded to the widest in characters: "a metà" is six, as "inizio".
    EXPECT_TRUE(isListingLine(lines[0], "a metà", "paragrafo 2 (due.txt)")) << listed;
    // "inizio" needs no padding, being as wide as "a metà".
    EXPECT_TRUE(isListingLine(lines[1], "inizio", "paragrafo 1 (uno.txt)")) << listed;
    // A one-character name in a listing whose widest name is six characters.
    bookmark(dir, {"salva", "x"});
    const std::string withShortName = bookmark(dir, {"elenco"}).output;
    // Searching back from size-2 skips the final newline, so lastLine is the start of the last
    // line, the one for "x"; the padded name is "x" plus five spaces.
    const std::size_t lastLine = withShortName.rfind('\n', withShortName.size() - 2) + 1;
    EXPECT_TRUE(isListingLine(withShortName.substr(lastLine, withShortName.size() - lastLine - 1), "x     ",
                              "paragrafo 1 (uno.txt)"))
        << withShortName;

    // Deleting is confirmed on standard output.
    EXPECT_EQ(bookmark(dir, {"cancella", "a metà"}).output, "segnalibro \"a metà\" cancellato\n");
    const ProgramRun again = bookmark(dir, {"cancella", "a metà"});
    // A second delete is refused with status 1 and, unlike a load, no "nulla è cambiato".
    EXPECT_EQ(again.errors, "segnalibro: il segnalibro \"a metà\" non esiste\n");
    EXPECT_EQ(again.exitStatus, 1);
}

// With a start bookmark, autogioco's report does not depend on what the
// last reading left in the files.
TEST(Segnalibro, AutogiocoStartsFromTheStartBookmark) {
    TempDir dir;
    writeStory(dir.path(), fixtureStory());
    bookmark(dir, {"salva", "inizio"});
    RunOptions options;
    // The same arguments and seed in every run, so the reports can be compared byte for byte.
    options.arguments = {"50", "--seme", "4"};
    const ProgramRun before = runProgram(binaryDir() / "autogioco", dir.path(), "", options);
    // The report names the start bookmark and its file.
    EXPECT_NE(before.output.find("\nOgni lettura comincia dal segnalibro inizio (segnalibri/inizio.segnalibro).\n"),
              std::string::npos)
        << before.output;
    // Three readings change main.adv and chars.dat between the two autogioco runs.
    for (int reading = 0; reading < 3; ++reading) runProgram(binaryDir() / "narratore", dir.path(), "1\n\n1\n");
    const ProgramRun after = runProgram(binaryDir() / "autogioco", dir.path(), "", options);
    // Equal reports show autogioco read the bookmark, not the played files.
    EXPECT_EQ(after.output, before.output);
    // forza starts at 5 in the bookmark and is 6 at the first choice (7 from the played files).
    EXPECT_NE(after.output.find("  1 Eroe, forza: 6 .. 6\n"), std::string::npos) << after.output;

    // A start bookmark that no longer fits the story stops it.
    writeFile(dir / "chars.dat", characterFileBytes({{"Eroe", {0, 5}}}));
    // chars.dat now holds one character, so the bookmark's two no longer fit.
    const ProgramRun refused = runProgram(binaryDir() / "autogioco", dir.path(), "", options);
    EXPECT_EQ(refused.exitStatus, 1);
    // Refused before any report is printed.
    EXPECT_EQ(refused.output, "");
    EXPECT_TRUE(refused.errors.starts_with("autogioco: il segnalibro \"inizio\" è di un'altra storia"))
        << refused.errors;
}

}  // namespace
