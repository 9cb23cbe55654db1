// Broken files and hostile typing for every program: each run must end within
// a bound, never die by a signal, and leave the files within what the program
// may write.
#include <gtest/gtest.h>

#include <random>

#include "program_runner.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

// Given as the timeout of every run below; expectCleanEnd fails any run reported as timed out.
constexpr std::chrono::milliseconds kBound{20000};

// Each byte is the low eight bits of one mt19937 draw, so a seed always yields the same bytes and
// every failing case can be rerun as it was.
Bytes randomBytes(std::uint32_t seed, std::size_t size) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Works on its own copy and overwrites the four bytes at offset with storeInt32; offset + 4 must
// not pass the end, since subspan requires it.
Bytes withInt32(Bytes bytes, std::size_t offset, std::int32_t value) {
    datafiles::storeInt32(std::span(bytes).subspan(offset, 4), value);
    return bytes;
}

// A prefix of at most count bytes; a count above the size gives the whole file back.
Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

// Where a file of fixed records may change: a byte in [from, to) of every
// whole record of the given size that starts at firstRecord.
bool onlyFieldsChanged(const Bytes& before, const Bytes& after, std::size_t firstRecord,
                       std::size_t recordSize, std::size_t from, std::size_t to,
                       bool resumePointerToo) {
    // Growing or truncating the file is never within bounds.
    if (before.size() != after.size()) return false;
    // Only records that fit wholly count, so any change in a trailing partial record fails: for 79
    // bytes with firstRecord 21 and size 24, (79 - 21) / 24 gives two whole records and bytes 69
    // to 78 must stay.
    const std::size_t wholeRecords =
        before.size() >= firstRecord ? (before.size() - firstRecord) / recordSize : 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        // Bytes 17 to 20 are the int32 the ResumePointer cases overwrite, let change only when
        // asked.
        if (resumePointerToo && i >= 17 && i < 21) continue;
        if (i < firstRecord) return false;
        // With firstRecord 21 and size 24, byte 65 falls in record 1 at offset 20, inside [20,
        // 24), so it may change; byte 60 sits at offset 15 and fails.
        const std::size_t record = (i - firstRecord) / recordSize;
        const std::size_t inRecord = (i - firstRecord) % recordSize;
        if (record >= wholeRecords || inRecord < from || inRecord >= to) return false;
    }
    return true;
}

// A 21-byte header, then 24-byte entries of which only the last four bytes of each may change,
// besides the four bytes at 17.
bool adventureWithinBounds(const Bytes& before, const Bytes& after) {
    return onlyFieldsChanged(before, after, 21, 24, 20, 24, true);
}
// A 17-byte header, then 174-byte records whose first 54 bytes must stay; the header never
// changes.
bool charactersWithinBounds(const Bytes& before, const Bytes& after) {
    return onlyFieldsChanged(before, after, 17, 174, 54, 174, false);
}

void expectCleanEnd(const ProgramRun& run, const std::string& label) {
    EXPECT_FALSE(run.timedOut) << label;
    EXPECT_EQ(run.signal, 0) << label;
    // Any status other than these three fails, as does death by a signal.
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1 || run.exitStatus == 255)
        << label << " status " << run.exitStatus;
    // At most two messages; a message may first end a line a prompt left open.
    std::size_t messages = 0;
    // A message starts at a byte that is no newline and opens a line, so "\nno file\n" counts one
    // message and empty lines count none.
    for (std::size_t at = 0; at < run.errors.size(); ++at) {
        if (run.errors[at] != '\n' && (at == 0 || run.errors[at - 1] == '\n')) ++messages;
    }
    EXPECT_LE(messages, 2u) << label << run.errors;
}

// The files every case starts from: two paragraphs dense with commands, two characters with two
// values each and two parameters, written by writeStory as main.adv, chars.dat and para.dat.
StoryFiles baseStory() {
    StoryFiles story;
    story.paragraphTexts = {{"1", "Uno ^n001^v001000^f000^ma001000001\n^s2002001"},
                            {"2", "^1prima~^V001000006sei@^w^Mr001000002000^r002000"}};
    story.characters = {{"Eroe", {5, 2}}, {"Orco", {1, 1}}};
    story.parameters = {"forza", "vita"};
    return story;
}

struct NarratoreCase {
    std::string name;
    std::string file;  // the file replaced, "" for none
    Bytes content;
    // Sent to the program as its input; "" gives it none at all.
    std::string typed;
};

// Writes the base story once in a scratch directory only to read its files back and cut or patch
// copies of them.
std::vector<NarratoreCase> narratoreCases() {
    TempDir scratch;
    writeStory(scratch.path(), baseStory());
    const Bytes adventure = readFile(scratch / "main.adv");
    const Bytes characters = readFile(scratch / "chars.dat");
    const Bytes parameters = readFile(scratch / "para.dat");
    Bytes unterminatedName = adventure;
    // The 20 bytes from offset 21, where the first entry starts, become 'x', so no zero byte ends
    // the name.
    std::fill_n(unterminatedName.begin() + 21, 20, 'x');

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
    // Paragraph "1" becomes random bytes and the input is random too; seed + 100 keeps the input
    // from repeating the file.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        cases.push_back({"BinaryParagraph" + std::to_string(seed), "1", randomBytes(seed, 3000),
                         toString(randomBytes(seed + 100, 200))});
    }
    // Each text ends in the middle of a command or its operands, so the reader meets the file's
    // end there.
    const char* cutOff[] = {"^", "^s", "^s2", "^s2002", "^j0", "^r00100", "^m", "^ma00100",
                            "^M", "^Ma00100000", "^t", "^!00100", "^V0010000", "^$", "^n0",
                            "^f", "^v001", "^<001", "^9"};
    for (const char* command : cutOff) {
        // Numbering by cases.size() keeps every name distinct from the others.
        cases.push_back({std::string("CutOff") + std::to_string(cases.size()), "1",
                         toBytes(std::string("testo ") + command), "2\n"});
    }
    return cases;
}

TEST(Hostile, NarratoreEndsCleanlyAndKeepsTheFilesWithinBounds) {
    for (const NarratoreCase& c : narratoreCases()) {
        // A fresh directory for each case, so no run sees what an earlier one wrote.
        TempDir dir;
        writeStory(dir.path(), baseStory());
        if (!c.file.empty()) writeFile(dir / c.file, c.content);
        // Taken after the broken file is written, so bounds are judged against what the program
        // actually found.
        const Bytes adventure = readFile(dir / "main.adv");
        const Bytes characters = readFile(dir / "chars.dat");
        const Bytes parameters = readFile(dir / "para.dat");

        RunOptions options;
        options.timeout = kBound;
        const ProgramRun run = runProgram(binaryDir() / "narratore", dir.path(), c.typed, options);
        expectCleanEnd(run, c.name);
        EXPECT_TRUE(adventureWithinBounds(adventure, readFile(dir / "main.adv"))) << c.name;
        EXPECT_TRUE(charactersWithinBounds(characters, readFile(dir / "chars.dat"))) << c.name;
        // The parameters file must come back byte for byte.
        EXPECT_EQ(readFile(dir / "para.dat"), parameters) << c.name;
    }
}

struct ToolCase {
    std::string name;
    std::string program;
    std::string file;  // "chars.dat", "para.dat" (in dat) or "main.adv" (in work); "" for none
    Bytes content;
    std::string typed;
};

std::vector<ToolCase> toolCases() {
    // The same bytes the tool test writes before each run, so each broken variant differs from
    // them only as named.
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
    // Both character tools meet every broken characters file and every broken parameters file,
    // with a full set of answers typed.
    for (const char* program : {"castedit", "castlist"}) {
        for (const auto& [name, bytes] : brokenCharacters) {
            cases.push_back({std::string(program) + "Characters" + name, program, "chars.dat", bytes, "Eroe\n1\n2\n3\n"});
        }
        for (const auto& [name, bytes] : brokenParameters) {
            cases.push_back({std::string(program) + "Parameters" + name, program, "para.dat", bytes, "Eroe\n1\n2\n3\n"});
        }
    }
    // Against intact files, castedit and statdefs each meet every kind of typing.
    for (const auto& [name, typed] : inputs) {
        cases.push_back({"castedit" + name, "castedit", "", {}, typed});
        cases.push_back({"statdefs" + name, "statdefs", "", {}, typed});
    }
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
    for (const auto& [name, bytes] : brokenAdventures) {
        cases.push_back({"visitreset" + name, "visitreset", "main.adv", bytes, ""});
    }
    // A count far above any real one followed by a 4 MiB line with no newline; the run must still
    // end within kBound.
    cases.push_back({"statdefsHugeCountEndlessWord", "statdefs", "", {}, "2000000000\n" + std::string(4 << 20, 'w')});
    return cases;
}

// castedit writes at most one whole record (replacing one or appending one
// right after the whole records) and the header; it never grows the file more.
bool casteditWithinBounds(const Bytes& before, const Bytes& after) {
    // With 365 bytes before, two whole records fit, so the file may reach at most max(365, 17 + 3
    // * 174) = 539 bytes, room for one appended record.
    const std::size_t wholeBefore = before.size() >= 17 ? (before.size() - 17) / 174 : 0;
    if (after.size() > std::max(before.size(), 17 + (wholeBefore + 1) * 174)) return false;
    std::size_t recordsChanged = 0;
    // Walks the records of the longer file; a slice clipped by a shorter file differs, so an
    // appended or cut record counts as one change, and the 17-byte header is not compared.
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

TEST(Hostile, ToolsEndCleanlyAndWriteOnlyWhatTheyMay) {
    for (const ToolCase& c : toolCases()) {
        // The program runs in work with its data in the sibling dat, the layout every path below
        // assumes.
        TempDir root;
        std::filesystem::create_directory(root / "work");
        std::filesystem::create_directory(root / "dat");
        writeFile(root / "dat/chars.dat", characterFileBytes({{"Eroe", {5, 2}}, {"Orco", {1, 1}}}));
        writeFile(root / "dat/para.dat", parameterFileBytes({"forza", "vita", "mana"}));
        writeFile(root / "work/main.adv", adventureBytes({{"1", 3}, {"2", 4}}, 2));
        // main.adv is replaced in work, the other two files in dat.
        if (c.file == "main.adv") writeFile(root / "work/main.adv", c.content);
        else if (!c.file.empty()) writeFile(root / "dat" / c.file, c.content);
        const Bytes characters = readFile(root / "dat/chars.dat");
        const Bytes parameters = readFile(root / "dat/para.dat");
        const Bytes adventure = readFile(root / "work/main.adv");

        RunOptions options;
        options.timeout = kBound;
        const ProgramRun run = runProgram(binaryDir() / c.program, root / "work", c.typed, options);
        expectCleanEnd(run, c.name);
        // The listing tools and visitreset must leave chars.dat as it was; castedit is held to
        // casteditWithinBounds instead, and statdefs is not checked here.
        if (c.program == "castlist" || c.program == "statlist" || c.program == "visitreset") {
            EXPECT_EQ(readFile(root / "dat/chars.dat"), characters) << c.name;
        }
        // Only statdefs may touch para.dat, and its result is checked below.
        if (c.program != "statdefs") {
            EXPECT_EQ(readFile(root / "dat/para.dat"), parameters) << c.name;
        }
        if (c.program == "castedit") {
            EXPECT_TRUE(casteditWithinBounds(characters, readFile(root / "dat/chars.dat"))) << c.name;
        }
        if (c.program == "visitreset") {
            EXPECT_TRUE(adventureWithinBounds(adventure, readFile(root / "work/main.adv"))) << c.name;
        } else {
            EXPECT_EQ(readFile(root / "work/main.adv"), adventure) << c.name;
        }
        // A 17-byte header followed by 50-byte slots, each holding a zero byte somewhere within
        // it.
        if (c.program == "statdefs") {
            const Bytes written = readFile(root / "dat/para.dat");
            // Every slot written is whole and holds its terminator.
            ASSERT_GE(written.size(), 17u) << c.name;
            EXPECT_EQ((written.size() - 17) % 50, 0u) << c.name;
            for (std::size_t slot = 17; slot + 50 <= written.size(); slot += 50) {
                EXPECT_NE(std::find(written.begin() + static_cast<std::ptrdiff_t>(slot),
                                    written.begin() + static_cast<std::ptrdiff_t>(slot + 50), 0),
                          written.begin() + static_cast<std::ptrdiff_t>(slot + 50)) << c.name;
            }
        }
    }
}

}  // namespace
