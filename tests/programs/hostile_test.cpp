// Broken files and hostile typing for every program: each run must end within
// a bound, never die by a signal, and leave the files within what the program
// may write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>

#include "program_runner.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

// Each run gets twenty seconds; a run still going then counts as timed out.
constexpr std::chrono::milliseconds kBound{20000};

// The same seed always gives the same bytes, so a failing case can be run again; each byte is the
// low eight bits of one draw.
Bytes randomBytes(std::uint32_t seed, std::size_t size) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Writes a 32-bit value through datafiles::storeInt32 into a copy; offset plus four must not pass
// the end, since subspan requires it.
Bytes withInt32(Bytes bytes, std::size_t offset, std::int32_t value) {
    datafiles::storeInt32(std::span(bytes).subspan(offset, 4), value);
    return bytes;
}

// A prefix of at most count bytes; a count past the end gives the whole file.
Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

// Where a file of fixed records may change: a byte in [from, to) of every
// whole record of the given size that starts at firstRecord.
bool onlyFieldsChanged(const Bytes& before, const Bytes& after, std::size_t firstRecord,
                       std::size_t recordSize, std::size_t from, std::size_t to,
                       bool resumePointerToo) {
    // A file that grew or shrank fails at once.
    if (before.size() != after.size()) return false;
    // A trailing part record counts as none, and a file shorter than the header has no whole
    // records.
    const std::size_t wholeRecords =
        before.size() >= firstRecord ? (before.size() - firstRecord) / recordSize : 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        // The four bytes at offset 17 are the resume pointer, which the narratore cases change
        // through withInt32; it is checked before the header rule since it lies inside the header.
        if (resumePointerToo && i >= 17 && i < 21) continue;
        // Any other header byte that changed fails.
        if (i < firstRecord) return false;
        const std::size_t record = (i - firstRecord) / recordSize;
        const std::size_t inRecord = (i - firstRecord) % recordSize;
        // A changed byte must lie in a whole record and inside [from, to) of it. For the adventure
        // (header 21, records of 24, field 20 to 24) byte 44 is record 0, offset 23, and passes;
        // byte 45 is record 1, offset 0, and fails.
        if (record >= wholeRecords || inRecord < from || inRecord >= to) return false;
    }
    return true;
}

// A 21-byte header and 24-byte entries: only the resume pointer and the last four bytes of each
// entry may change.
bool adventureWithinBounds(const Bytes& before, const Bytes& after) {
    return onlyFieldsChanged(before, after, 21, 24, 20, 24, true);
}
// A 17-byte header that may not change and 174-byte records whose bytes from 54 on may.
bool charactersWithinBounds(const Bytes& before, const Bytes& after) {
    return onlyFieldsChanged(before, after, 17, 174, 54, 174, false);
}

// A clean end: within the bound, no signal, and status 0, 1 or 255.
void expectCleanEnd(const ProgramRun& run, const std::string& label) {
    EXPECT_FALSE(run.timedOut) << label;
    EXPECT_EQ(run.signal, 0) << label;
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1 || run.exitStatus == 255)
        << label << " status " << run.exitStatus;
    // At most two messages; a message may first end a line a prompt left open.
    std::size_t messages = 0;
    // Counts characters that begin a non-empty line: "\nnarratore: errore\n" counts one message,
    // since the leading newline only ends the prompt's line.
    for (std::size_t at = 0; at < run.errors.size(); ++at) {
        if (run.errors[at] != '\n' && (at == 0 || run.errors[at - 1] == '\n')) ++messages;
    }
    EXPECT_LE(messages, 2u) << label << run.errors;
}

// Paragraph files are named "1" and "2", so cases that replace file "1" or "2" replace a
// paragraph's text.
StoryText baseStory() {
    StoryText story;
    story.paragraphTexts = {{"1", "Uno ^n001^v001000^f000^ma001000001\n^s2002001"},
                            {"2", "^1prima~^V001000006sei@^w^Mr001000002000^r002000"}};
    story.characters = {{"Eroe", {5, 2}}, {"Orco", {1, 1}}};
    story.parameters = {"forza", "vita"};
    return story;
}

// typed is what the program reads on standard input.
struct NarratoreCase {
    std::string name;
    std::string file;  // the file replaced, "" for none
    Bytes content;
    std::string typed;
};

// The cases are cut from a story written just as the test writes it, so offsets and lengths match
// the files they replace.
std::vector<NarratoreCase> narratoreCases() {
    TempDir scratch;
    writeStory(scratch.path(), baseStory());
    const Bytes adventure = readFile(scratch / "main.adv");
    const Bytes characters = readFile(scratch / "chars.dat");
    const Bytes parameters = readFile(scratch / "para.dat");
    Bytes unterminatedName = adventure;
    // Fills twenty bytes from offset 21, where the first entry begins, with 'x', so that entry's
    // name has no terminating zero.
    std::fill_n(unterminatedName.begin() + 21, 20, 'x');

    // Offset 8 holds a count and offset 17 the resume pointer; cut lengths fall inside the header,
    // inside an entry or record, or inside a parameter slot.
    std::vector<NarratoreCase> cases = {
        {"AdventureMagicOnly", "main.adv", firstBytes(adventure, 8), "1\n"},
        {"AdventureTwelveBytes", "main.adv", firstBytes(adventure, 12), "1\n"},
        {"AdventureHeaderOnly", "main.adv", firstBytes(adventure, 17), "1\n"},
        {"AdventureNoWholeEntry", "main.adv", firstBytes(adventure, 30), "1\n"},
        {"AdventureHalfSecondEntry", "main.adv", firstBytes(adventure, 57), "2\n"},
        {"AdventureMagicOffByOne", "main.adv", [&] { Bytes b = adventure; b[7] ^= 1; return b; }(), ""},
        {"AdventureCountHigh", "main.adv", withInt32(adventure, 8, 2000000000), "1\n1\n"},
        {"AdventureCountNegative", "main.adv", withInt32(adventure, 8, -5), "1\n1\n"},
        {"ResumePointerZero", "main.adv", withInt32(adventure, 17, 0), ""},
        {"ResumePointerMinusOne", "main.adv", withInt32(adventure, 17, -1), ""},
        {"ResumePointerHuge", "main.adv", withInt32(adventure, 17, 2147483647), ""},
        {"ResumePointerBeyondTable", "main.adv", withInt32(adventure, 17, 3), ""},
        {"FileNameWithoutTerminator", "main.adv", unterminatedName, ""},
        {"CharactersMagicOnly", "chars.dat", firstBytes(characters, 8), "1\n"},
        {"CharactersPartialRecord", "chars.dat", firstBytes(characters, 17 + 174 + 60), "1\n"},
        {"CharactersCountLies", "chars.dat", withInt32(characters, 8, 99), "1\n"},
        {"ParametersMagicOnly", "para.dat", firstBytes(parameters, 8), "1\n"},
        {"ParametersPartialSlot", "para.dat", firstBytes(parameters, 40), "1\n"},
        {"InputEmpty", "", {}, ""},
        {"InputBinary", "", {}, toString(randomBytes(7, 4096))},
        {"InputOneEndlessLine", "", {}, std::string(4 << 20, '7')},
        {"InputEndsAfterOneAnswer", "", {}, "1\n"},
    };
    // Random paragraph texts with random typed input; seed+100 keeps the input apart from the
    // text.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        cases.push_back({"BinaryParagraph" + std::to_string(seed), "1", randomBytes(seed, 3000),
                         toString(randomBytes(seed + 100, 200))});
    }
    // Each one is a command stopped before its end, placed at the end of the paragraph text.
    const char* cutOff[] = {"^", "^s", "^s2", "^s2002", "^j0", "^r00100", "^m", "^ma00100",
                            "^M", "^Ma00100000", "^t", "^!00100", "^V0010000", "^$", "^n0",
                            "^f", "^v001", "^<001", "^9"};
    for (const char* command : cutOff) {
        // Named after cases.size(): after the 22 listed cases and 6 binary ones, these run from
        // CutOff28 to CutOff46.
        cases.push_back({std::string("CutOff") + std::to_string(cases.size()), "1",
                         toBytes(std::string("testo ") + command), "2\n"});
    }
    return cases;
}

TEST(Hostile, NarratoreEndsCleanlyAndKeepsTheFilesWithinBounds) {
    for (const NarratoreCase& c : narratoreCases()) {
        TempDir dir;
        writeStory(dir.path(), baseStory());
        // An empty file name keeps the story as written and tests only the typed input.
        if (!c.file.empty()) writeFile(dir / c.file, c.content);
        // The snapshots follow the replacement, so the bounds compare against the broken file.
        const Bytes adventure = readFile(dir / "main.adv");
        const Bytes characters = readFile(dir / "chars.dat");
        const Bytes parameters = readFile(dir / "para.dat");

        RunOptions options;
        options.timeout = kBound;
        const ProgramRun run = runProgram(binaryDir() / "narratore", dir.path(), c.typed, options);
        expectCleanEnd(run, c.name);
        EXPECT_TRUE(adventureWithinBounds(adventure, readFile(dir / "main.adv"))) << c.name;
        EXPECT_TRUE(charactersWithinBounds(characters, readFile(dir / "chars.dat"))) << c.name;
        // narratore never writes para.dat.
        EXPECT_EQ(readFile(dir / "para.dat"), parameters) << c.name;
    }
}

struct ToolCase {
    std::string name;
    std::string program;
    // Data files live in dat and the adventure in work, where every tool is run.
    std::string file;  // "chars.dat", "para.dat" (in dat) or "main.adv" (in work); "" for none
    Bytes content;
    std::string typed;
};

std::vector<ToolCase> toolCases() {
    // The same contents the test writes, so cut points and counts match the files replaced.
    const Bytes characters = characterFileBytes({{"Eroe", {5, 2}}, {"Orco", {1, 1}}});
    const Bytes parameters = parameterFileBytes({"forza", "vita", "mana"});
    const Bytes adventure = adventureBytes({{"1", 3}, {"2", 4}}, 2);
    std::vector<ToolCase> cases;
    const std::vector<std::pair<std::string, Bytes>> brokenCharacters = {
        {"Short", firstBytes(characters, 8)},
        {"NoMagic", firstBytes(characters, 5)},
        {"Partial", firstBytes(characters, 17 + 174 + 10)},
        {"CountHigh", withInt32(characters, 8, 2000000000)},
        {"CountNegative", withInt32(characters, 8, -7)},
        {"Random", randomBytes(3, 700)},
    };
    const std::vector<std::pair<std::string, Bytes>> brokenParameters = {
        {"Short", firstBytes(parameters, 12)},
        {"CountHigh", withInt32(parameters, 8, 2000000000)},
        {"CountNegative", withInt32(parameters, 8, -2000000000)},
        {"PartialSlot", firstBytes(parameters, 17 + 50 + 20)},
        {"NoTerminator", [&] { Bytes b = parameters; std::fill(b.begin() + 17, b.end(), 'z'); return b; }()},
    };
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"Empty", ""}, {"NameOnly", "Eroe\n"}, {"OneValue", "Eroe\n4\n"},
        {"Binary", toString(randomBytes(11, 2000))}, {"LongLine", std::string(4 << 20, 'q')},
        {"Words", "Eroe\nuno due tre quattro\n"}, {"Full", "Eroe\n1\n2\n3\n"},
    };
    // Each broken chars.dat and para.dat goes to both castedit and castlist, with a complete
    // answer typed.
    for (const char* program : {"castedit", "castlist"}) {
        for (const auto& [name, bytes] : brokenCharacters) {
            cases.push_back({std::string(program) + "Characters" + name, program, "chars.dat", bytes, "Eroe\n1\n2\n3\n"});
        }
        for (const auto& [name, bytes] : brokenParameters) {
            cases.push_back({std::string(program) + "Parameters" + name, program, "para.dat", bytes, "Eroe\n1\n2\n3\n"});
        }
    }
    // Broken typing against intact files, for the two tools that read answers.
    for (const auto& [name, typed] : inputs) {
        cases.push_back({"castedit" + name, "castedit", "", {}, typed});
        cases.push_back({"statdefs" + name, "statdefs", "", {}, typed});
    }
    // statlist reads only para.dat, so only broken parameter files are given to it.
    for (const auto& [name, bytes] : brokenParameters) {
        cases.push_back({"statlist" + name, "statlist", "para.dat", bytes, ""});
    }
    const std::vector<std::pair<std::string, Bytes>> brokenAdventures = {
        {"MagicOnly", firstBytes(adventure, 8)},
        {"HeaderOnly", firstBytes(adventure, 17)},
        {"NoWholeEntry", firstBytes(adventure, 30)},
        {"CountHigh", withInt32(adventure, 8, 2000000000)},
        {"CountNegative", withInt32(adventure, 8, -1)},
        {"Random", randomBytes(5, 100)},
    };
    // visitreset is given only broken adventures, the only file it writes.
    for (const auto& [name, bytes] : brokenAdventures) {
        cases.push_back({"visitreset" + name, "visitreset", "main.adv", bytes, ""});
    }
    // A huge count followed by a 4 MiB line with no newline.
    cases.push_back({"statdefsHugeCountEndlessWord", "statdefs", "", {}, "2000000000\n" + std::string(4 << 20, 'w')});
    return cases;
}

// castedit writes at most one whole record (replacing one or appending one
// right after the whole records) and the header; it never grows the file more.
bool casteditWithinBounds(const Bytes& before, const Bytes& after) {
    // Whole records before the run; a part record counts as none, as does a file shorter than its
    // 17-byte header.
    const std::size_t wholeBefore = before.size() >= 17 ? (before.size() - 17) / 174 : 0;
    // The file may grow by at most one whole record after the whole ones. With 17+2*174+10 = 375
    // bytes before, the limit is max(375, 17+3*174) = 539.
    if (after.size() > std::max(before.size(), 17 + (wholeBefore + 1) * 174)) return false;
    std::size_t recordsChanged = 0;
    // Compares every 174-byte window present in either file; slices are clamped to each file's
    // size, so a record present in one only counts as changed. The header is not compared.
    for (std::size_t r = 0; 17 + r * 174 < std::max(before.size(), after.size()); ++r) {
        const auto slice = [&](const Bytes& b) {
            const std::size_t from = std::min(b.size(), 17 + r * 174);
            const std::size_t to = std::min(b.size(), from + 174);
            return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
        };
        if (slice(before) != slice(after)) ++recordsChanged;
    }
    return recordsChanged <= 1;
}

// Every case gets a fresh work and dat folder, with the tool run in work and reading its data from
// ../dat.
TEST(Hostile, ToolsEndCleanlyAndWriteOnlyWhatTheyMay) {
    for (const ToolCase& c : toolCases()) {
        TempDir root;
        std::filesystem::create_directory(root / "work");
        std::filesystem::create_directory(root / "dat");
        writeFile(root / "dat/chars.dat", characterFileBytes({{"Eroe", {5, 2}}, {"Orco", {1, 1}}}));
        writeFile(root / "dat/para.dat", parameterFileBytes({"forza", "vita", "mana"}));
        writeFile(root / "work/main.adv", adventureBytes({{"1", 3}, {"2", 4}}, 2));
        // The adventure replaces work/main.adv; any other named file replaces its copy in dat.
        if (c.file == "main.adv") writeFile(root / "work/main.adv", c.content);
        else if (!c.file.empty()) writeFile(root / "dat" / c.file, c.content);
        const Bytes characters = readFile(root / "dat/chars.dat");
        const Bytes parameters = readFile(root / "dat/para.dat");
        const Bytes adventure = readFile(root / "work/main.adv");

        RunOptions options;
        options.timeout = kBound;
        const ProgramRun run = runProgram(binaryDir() / c.program, root / "work", c.typed, options);
        expectCleanEnd(run, c.name);
        // These three may not write chars.dat.
        if (c.program == "castlist" || c.program == "statlist" || c.program == "visitreset") {
            EXPECT_EQ(readFile(root / "dat/chars.dat"), characters) << c.name;
        }
        // Only statdefs may write para.dat.
        if (c.program != "statdefs") {
            EXPECT_EQ(readFile(root / "dat/para.dat"), parameters) << c.name;
        }
        if (c.program == "castedit") {
            EXPECT_TRUE(casteditWithinBounds(characters, readFile(root / "dat/chars.dat"))) << c.name;
        }
        // visitreset may change only the bounded adventure fields; any other tool must leave
        // main.adv exactly as it was.
        if (c.program == "visitreset") {
            EXPECT_TRUE(adventureWithinBounds(adventure, readFile(root / "work/main.adv"))) << c.name;
        } else {
            EXPECT_EQ(readFile(root / "work/main.adv"), adventure) << c.name;
        }
        if (c.program == "statdefs") {
            const Bytes written = readFile(root / "dat/para.dat");
            // Every slot written is whole and holds its terminator.
            ASSERT_GE(written.size(), 17u) << c.name;
            // A 17-byte header followed by whole 50-byte slots.
            EXPECT_EQ((written.size() - 17) % 50, 0u) << c.name;
            // Each slot must hold a zero byte somewhere within its 50 bytes.
            for (std::size_t slot = 17; slot + 50 <= written.size(); slot += 50) {
                EXPECT_NE(std::find(written.begin() + static_cast<std::ptrdiff_t>(slot),
                                    written.begin() + static_cast<std::ptrdiff_t>(slot + 50), 0),
                          written.begin() + static_cast<std::ptrdiff_t>(slot + 50)) << c.name;
            }
        }
    }
}

}  // namespace

namespace {

// A directory or a named pipe where a data file or a paragraph file should
// be: refused at once with the line that names it, and nothing written.
enum class NotAFile { Directory, Pipe };

struct NotAFileCase {
    const char* program;
    const char* file;        // in dat/
    // When true the program runs in lavoro and names its files through ../dat; otherwise it runs
    // in dat itself.
    bool startsInWorkFolder;
    // REASON is replaced by the text for a folder or for a pipe.
    std::string expected;    // the line on standard error, or in the report
};

const NotAFileCase kNotAFileCases[] = {
    {"narratore", "main.adv", false, "narratore: impossibile aprire il file \"main.adv\" (REASON)\n"},
    {"narratore", "chars.dat", false, "narratore: impossibile aprire il file \"chars.dat\" (REASON)\n"},
    {"narratore", "para.dat", false, "narratore: impossibile aprire il file \"para.dat\" (REASON)\n"},
    {"narratore", "uno.txt", false,
     "narratore: impossibile aprire il file \"uno.txt\" del paragrafo 1 (REASON)\n"},
    {"visitreset", "main.adv", false, "visitreset: impossibile aprire il file \"main.adv\" (REASON)\n"},
    {"castlist", "chars.dat", true, "castlist: impossibile aprire il file \"../dat/chars.dat\" (REASON)\n"},
    {"castlist", "para.dat", true, "castlist: impossibile aprire il file \"../dat/para.dat\" (REASON)\n"},
    {"castedit", "chars.dat", true, "castedit: impossibile aprire il file \"../dat/chars.dat\" (REASON)\n"},
    {"castedit", "para.dat", true, "castedit: impossibile aprire il file \"../dat/para.dat\" (REASON)\n"},
    {"statlist", "para.dat", true, "statlist: impossibile aprire il file \"../dat/para.dat\" (REASON)\n"},
    {"statdefs", "para.dat", true, "statdefs: impossibile aprire il file \"../dat/para.dat\" (REASON)\n"},
    {"azzera", "chars.dat", true, "azzera: impossibile aprire il file \"../dat/chars.dat\" (REASON)\n"},
    {"verifica", "main.adv", false, "main.adv:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"verifica", "chars.dat", false, "chars.dat:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"verifica", "para.dat", false, "para.dat:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"verifica", "uno.txt", false,
     "main.adv:1:1: errore: il file \"uno.txt\" del paragrafo 1 non si può leggere (REASON)\n"},
    {"autogioco", "main.adv", false, "main.adv:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"autogioco", "chars.dat", false, "chars.dat:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"autogioco", "uno.txt", false, ": impossibile aprire il file \"uno.txt\" del paragrafo 1 (REASON)"},
    {"esplora", "main.adv", false, "main.adv:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"esplora", "chars.dat", false, "chars.dat:1:1: errore: impossibile leggere il file (REASON)\n"},
    {"esplora", "uno.txt", false, "impossibile aprire il file \"uno.txt\" del paragrafo 1 (REASON): (nessun passo)"},
    {"segnalibro", "main.adv", false, "segnalibro: impossibile aprire il file \"main.adv\" (REASON)\n"},
    {"segnalibro", "chars.dat", false, "segnalibro: impossibile aprire il file \"chars.dat\" (REASON)\n"},
};

// Replaces the first occurrence only; what must be present in text, or replace throws.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    return text.replace(text.find(what), what.size(), with);
}

TEST(Hostile, FilesThatAreNotRegularFilesAreRefusedAtOnce) {
    for (const NotAFile kind : {NotAFile::Directory, NotAFile::Pipe}) {
        for (const NotAFileCase& c : kNotAFileCases) {
            const std::string label = std::string(c.program) + " " + c.file +
                                      (kind == NotAFile::Directory ? " directory" : " pipe");
            TempDir root;
            std::filesystem::create_directory(root / "dat");
            std::filesystem::create_directory(root / "lavoro");
            StoryText story;
            // Paragraph 1 leads to paragraph 2, so narratore and the players open uno.txt.
            story.paragraphTexts = {{"uno.txt", "Uno.^s1002"}, {"due.txt", "Due.^e"}};
            story.characters = {{"Eroe", {1, 2}}};
            story.parameters = {"forza", "oro"};
            writeStory(root / "dat", story);
            const std::filesystem::path place = root / "dat" / c.file;
            // The regular file is removed and a folder or a named pipe takes its place.
            std::filesystem::remove(place);
            if (kind == NotAFile::Directory) {
                std::filesystem::create_directory(place);
            } else {
                // Opening a pipe for reading blocks until a writer appears, so a program that
                // opened it without checking its type would hang instead of refusing.
                ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0) << label;
            }
            // Only the regular files are kept, to check that none of them changed.
            std::map<std::string, Bytes> before;
            for (const auto& entry : std::filesystem::directory_iterator(root / "dat")) {
                if (entry.is_regular_file()) before[entry.path().filename()] = readFile(entry.path());
            }

            RunOptions options;
            // autogioco needs its count and seed, and segnalibro a command; the others take none.
            if (std::string(c.program) == "autogioco") options.arguments = {"3", "--seme", "1"};
            if (std::string(c.program) == "segnalibro") options.arguments = {"salva", "prova"};
            const ProgramRun run = runProgram(binaryDir() / c.program,
                                              root / (c.startsInWorkFolder ? "lavoro" : "dat"),
                                              "Nuovo\n1\n2\n1\n", options);
            const std::string reason = kind == NotAFile::Directory ? "è una cartella" : "non è un file regolare";
            const std::string expected = replaced(c.expected, "REASON", reason);
            EXPECT_FALSE(run.timedOut) << label;
            EXPECT_EQ(run.exitStatus, 1) << label;
            // These three put the message in a report, on either stream, so only its presence is
            // checked.
            if (std::string(c.program) == "verifica" || std::string(c.program) == "autogioco" ||
                std::string(c.program) == "esplora") {
                const std::string shown = run.output + run.errors;
                EXPECT_NE(shown.find(expected), std::string::npos) << label << "\n" << shown;
            } else {
                // Every other program must print exactly this line and nothing else on standard
                // error.
                EXPECT_EQ(run.errors, expected) << label;
            }
            for (const auto& [name, bytes] : before) {
                // Entering a paragraph counts the visit before its file is
                // opened, as for a missing file.
                if (name == "main.adv" && std::string(c.program) == "narratore") {
                    EXPECT_TRUE(adventureWithinBounds(bytes, readFile(root / "dat" / name))) << label;
                    continue;
                }
                EXPECT_EQ(readFile(root / "dat" / name), bytes) << label << " " << name;
            }
            // The folder or pipe is still in place, not replaced by a file.
            EXPECT_EQ(std::filesystem::is_directory(place), kind == NotAFile::Directory) << label;
            // Nothing was written in lavoro under the same name.
            EXPECT_FALSE(std::filesystem::exists(root / "lavoro" / c.file)) << label;
        }
    }
}

}  // namespace

namespace {

// The workbench on broken data files, binary paragraphs and endless input:
// verifica (report and map) and autogioco only read; componi writes only a
// new main.adv, and only where there was none.
struct WorkbenchCase {
    // The name of the test case, shown when a check fails.
    std::string name;
    // A data file name, or "1" or "2" for a paragraph text.
    std::string file;  // the file replaced in the story
    Bytes content;
};

// Cut from a freshly written story, so offsets 8 and 17 and the cut lengths match the files they
// replace.
std::vector<WorkbenchCase> workbenchCases() {
    TempDir scratch;
    writeStory(scratch.path(), baseStory());
    const Bytes adventure = readFile(scratch / "main.adv");
    const Bytes characters = readFile(scratch / "chars.dat");
    const Bytes parameters = readFile(scratch / "para.dat");
    std::vector<WorkbenchCase> cases = {
        {"AdventureMagicOnly", "main.adv", firstBytes(adventure, 8)},
        {"AdventureBeforeResumePointer", "main.adv", firstBytes(adventure, 20)},
        {"AdventureResumePointerOnly", "main.adv", firstBytes(adventure, 21)},
        {"AdventureHalfEntry", "main.adv", firstBytes(adventure, 33)},
        {"AdventureCountHigh", "main.adv", withInt32(adventure, 8, 2000000000)},
        {"AdventureCountNegative", "main.adv", withInt32(adventure, 8, -9)},
        {"AdventureResumeHuge", "main.adv", withInt32(adventure, 17, 2147483647)},
        {"AdventureRandom", "main.adv", randomBytes(21, 300)},
        {"CharactersShort", "chars.dat", firstBytes(characters, 10)},
        {"CharactersCountLies", "chars.dat", withInt32(characters, 8, -1)},
        {"CharactersPartial", "chars.dat", firstBytes(characters, 17 + 100)},
        {"ParametersCountHigh", "para.dat", withInt32(parameters, 8, 2000000000)},
        {"ParametersPartial", "para.dat", firstBytes(parameters, 17 + 30)},
    };
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        cases.push_back({"BinaryParagraph" + std::to_string(seed), "1", randomBytes(seed, 5000)});
    }
    // A 1 MiB paragraph with no newline at all.
    cases.push_back({"EndlessLine", "2", Bytes(1 << 20, 'x')});
    // The same run of commands repeated 20000 times in one paragraph.
    cases.push_back({"ManyCommands", "2", toBytes([] {
                         std::string text;
                         for (int i = 0; i < 20000; ++i) text += "^V001000001^1^j001^@~^s2001002";
                         return text;
                     }())});
    return cases;
}

TEST(Hostile, WorkbenchEndsCleanlyAndReadsOnly) {
    for (const WorkbenchCase& c : workbenchCases()) {
        TempDir dir;
        writeStory(dir.path(), baseStory());
        writeFile(dir / c.file, c.content);
        // Every file in the folder, to show that nothing below writes any of them.
        std::map<std::string, Bytes> before;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            before[entry.path().filename()] = readFile(entry.path());
        }
        RunOptions options;
        options.timeout = kBound;
        // verifica runs twice: plain and with --mappa.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{}, std::vector<std::string>{"--mappa"}}) {
            options.arguments = arguments;
            const ProgramRun run = runProgram(binaryDir() / "verifica", dir.path(), "", options);
            EXPECT_FALSE(run.timedOut) << c.name;
            EXPECT_EQ(run.signal, 0) << c.name;
            EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << c.name << " " << run.exitStatus;
        }
        // A small run with a seed and a limit, so it stays within the bound.
        options.arguments = {"20", "--seme", "5", "--limite", "300"};
        const ProgramRun played = runProgram(binaryDir() / "autogioco", dir.path(), "", options);
        EXPECT_FALSE(played.timedOut) << c.name;
        EXPECT_EQ(played.signal, 0) << c.name;
        EXPECT_TRUE(played.exitStatus == 0 || played.exitStatus == 1) << c.name << " " << played.exitStatus;

        // A bookmark saved from whatever the files hold and loaded at once
        // writes back the very same bytes.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"mostra"}, {"salva", "prova"}, {"carica", "prova"}, {"elenco"},
              {"mostra", "prova"}}) {
            // Each segnalibro command may succeed or refuse, but must end cleanly.
            options.arguments = arguments;
            const ProgramRun run = runProgram(binaryDir() / "segnalibro", dir.path(), "", options);
            EXPECT_FALSE(run.timedOut) << c.name;
            EXPECT_EQ(run.signal, 0) << c.name;
            EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << c.name << " " << run.exitStatus;
        }
        // Removed so the folder holds only the files snapshotted before the runs.
        std::filesystem::remove_all(dir / "segnalibri");

        // componi leaves an existing main.adv alone, whatever it holds and
        // whatever it is given.
        options.arguments = {};
        // componi is given the broken bytes as its typed input and must refuse, since main.adv
        // already exists.
        const ProgramRun composed = runProgram(binaryDir() / "componi", dir.path(), toString(c.content), options);
        EXPECT_EQ(composed.exitStatus, 1) << c.name;
        for (const auto& [name, bytes] : before) {
            EXPECT_EQ(readFile(dir / name), bytes) << c.name << " " << name;
        }
        // The same number of entries: no new file was left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  static_cast<std::ptrdiff_t>(before.size())) << c.name;
    }
}

// componi given endless, binary or empty input where there is no main.adv:
// it writes a whole main.adv or nothing.
TEST(Hostile, ComponiWritesAWholeAdventureOrNothing) {
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"Empty", ""},
        {"Binary", toString(randomBytes(9, 4000))},
        {"EndlessLine", std::string(4 << 20, 'n')},
        {"ManyNames", [] {
             std::string names;
             for (int i = 0; i < 100000; ++i) names += std::to_string(i) + ".txt\n";
             return names;
         }()},
        {"ZeroByteInName", std::string("uno.txt\ndu\0e.txt\n", 17)},
    };
    for (const auto& [name, typed] : inputs) {
        TempDir dir;
        RunOptions options;
        options.timeout = kBound;
        // An empty folder, so componi may write main.adv.
        const ProgramRun run = runProgram(binaryDir() / "componi", dir.path(), typed, options);
        EXPECT_FALSE(run.timedOut) << name;
        EXPECT_EQ(run.signal, 0) << name;
        // On success main.adv must be whole: a 21-byte header, whole 24-byte entries, and the
        // count at offset 8 equal to the number of entries.
        if (run.exitStatus == 0) {
            const Bytes written = readFile(dir / "main.adv");
            ASSERT_GE(written.size(), 21u) << name;
            EXPECT_EQ((written.size() - 21) % 24, 0u) << name;
            EXPECT_EQ(int32At(written, 8), static_cast<std::int32_t>((written.size() - 21) / 24)) << name;
        } else {
            EXPECT_EQ(run.exitStatus, 1) << name;
            // On refusal no main.adv may exist, not even a partial one.
            EXPECT_FALSE(std::filesystem::exists(dir / "main.adv")) << name;
        }
        // Neither outcome may leave the temporary file.
        EXPECT_FALSE(std::filesystem::exists(dir / "main.adv.tmp")) << name;
    }
}

}  // namespace
