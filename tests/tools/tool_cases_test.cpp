// The authoring tools' table of cases, run in process through the program
// table on files in memory.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "story_builder.h"
#include "program_in_memory.h"

using namespace testing_support;

namespace {

using Files = std::map<std::string, Bytes>;  // path under the test directory -> bytes
// A marker value, never real file bytes. As the bytes of a "before" file it keeps the file from
// being created, and a "before" key of "dat" with it means no dat folder. As an "after" value it
// means the file must not exist after the run.
const Bytes kAbsent = toBytes("<absent>");

// One row of the table: a tool, the files before its run, the typed input, and what its output,
// status, files and standard error must be afterward. Paths are short forms starting "dat/" or
// "work/", mapped by toolPath.
struct ToolCase {
    const char* name;
    const char* program;
    Files before;
    std::string typed;
    std::string expectedOutput;
    int expectedStatus;
    // A kAbsent value here means the file must not exist.
    Files after;                // expected bytes; files not named here must be unchanged
    // When it is set, standard error must also be one line beginning with the program's name and
    // ": ".
    std::string errorContains;  // "" when standard error must be empty
};

// GoogleTest finds this overload for a parameter, so a failing case is printed by its name and not
// as a dump of its bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Joins the parts in order; used to put stray bytes after a well-formed character file.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Builds a proper parameter file, then overwrites the 32-bit field at byte 8 with count. The file
// can then claim more or fewer names than it holds, or a negative number.
Bytes parameterFileWithCount(std::int32_t count, const std::vector<std::string>& words) {
    Bytes bytes = parameterFileBytes(words);
    datafiles::storeInt32(std::span(bytes).subspan(8, 4), count);
    return bytes;
}

// Same as parameterFileWithCount for a character file, used to state a count of 0 or 1000 over a
// different number of records.
Bytes characterFileWithCount(std::int32_t count, const std::vector<Character>& characters) {
    Bytes bytes = characterFileBytes(characters);
    datafiles::storeInt32(std::span(bytes).subspan(8, 4), count);
    return bytes;
}

// One input line of count words and a newline; for 3 it gives "p0 p1 p2 \n".
std::string manyWords(int count) {
    std::string words;
    for (int i = 0; i < count; ++i) {
        words += 'p';
        words += std::to_string(i);
        words += ' ';
    }
    return words + "\n";
}

// Repeats format count times with its first "%d" replaced by the index; ("Parametro %d: ", 2)
// gives "Parametro 0: Parametro 1: ". format must contain "%d", or replace throws
// std::out_of_range.
std::string prompts(const char* format, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line = format;
        line.replace(line.find("%d"), 2, std::to_string(i));
        text += line;
    }
    return text;
}

// kParams2 names two values, so castedit asks two prompts, matching kValuePrompts2.
const Bytes kParams2 = parameterFileBytes({"forza", "vita"});
const Bytes kEroe = characterFileBytes({{"Eroe", {5, -3}}});
const std::string kNamePrompt = "\nInserisci il nome del nuovo personaggio: ";
const std::string kValuePrompts2 = "Inserisci il valore di forza: Inserisci il valore di vita: ";
// Visits 5, 0 and 2 with resume pointer 7; kAdventure3Reset is the same table after visitreset:
// every visit 0 and the pointer back to 1.
const Bytes kAdventure3 = adventureBytes({{"a.txt", 5}, {"b.txt", 0}, {"c.txt", 2}}, 7);
const Bytes kAdventure3Reset = adventureBytes({{"a.txt", 0}, {"b.txt", 0}, {"c.txt", 0}}, 1);
// What visitreset prints for a three-paragraph file: the version line, then one line per paragraph
// numbered from 1.
const std::string kResetLines3 =
    "Created with Talewise ver. .0001\n\nazzeramento paragrafo 1\nazzeramento paragrafo 2"
    "\nazzeramento paragrafo 3";

// One character "Tanti" with values 0 to 29. This fills exactly thirty values, the most castedit
// asks and castlist shows, even when para.dat names 40.
std::vector<Character> thirtyValues() {
    Character c{"Tanti", {}};
    for (int i = 0; i < 30; ++i) c.values.push_back(i);
    return {c};
}

// Cases run in order by program. A status of 255 is expected for a wrong version string at the
// file's start, and 1 for a file that cannot be opened. An empty "after" checks only that every
// file is unchanged.
const ToolCase kToolCases[] = {
    // statdefs
    {"StatdefsZero", "statdefs", {}, "0\n", "Quanti parametri?: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileBytes({})}}, ""},
    {"StatdefsTwoWordsOnOneLine", "statdefs", {}, "2\nforza vita\n",
     "Quanti parametri?: Parametro 0: Parametro 1: \nRegistro aggiornato", 0,
     {{"dat/para.dat", kParams2}}, ""},
    {"StatdefsReplacesAnOldFile", "statdefs", {{"dat/para.dat", parameterFileBytes({"a", "b", "c"})}},
     "1\n  \n  mana\n", "Quanti parametri?: Parametro 0: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileBytes({"mana"})}}, ""},
    {"StatdefsNotANumber", "statdefs", {}, "tanti\n", "Quanti parametri?: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileBytes({})}}, ""},
    {"StatdefsTooLarge", "statdefs", {}, "99999999999\n", "Quanti parametri?: \nRegistro aggiornato",
     0, {{"dat/para.dat", parameterFileBytes({})}}, ""},
    {"StatdefsNegative", "statdefs", {}, "-3\n", "Quanti parametri?: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileWithCount(-3, {})}}, ""},
    {"StatdefsLongWordIsCut", "statdefs", {}, "1\n" + std::string(60, 'w') + "\n",
     "Quanti parametri?: Parametro 0: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileBytes({std::string(49, 'w')})}}, ""},
    {"StatdefsInputEnds", "statdefs", {}, "3\nuno\n",
     "Quanti parametri?: Parametro 0: Parametro 1: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileWithCount(3, {"uno"})}}, "scritti 1 nomi su 3"},
    {"StatdefsEmptyInput", "statdefs", {}, "", "Quanti parametri?: \nRegistro aggiornato", 0,
     {{"dat/para.dat", parameterFileBytes({})}}, ""},
    {"StatdefsMoreThanThirtyWarns", "statdefs", {}, "31\n" + manyWords(31),
     "Quanti parametri?: " + prompts("Parametro %d: ", 31) + "\nRegistro aggiornato", 0,
     {}, "30 valori"},
    {"StatdefsWithoutDatDirectory", "statdefs", {{"dat", kAbsent}}, "1\nx\n", "", 1,
     {{"dat/para.dat", kAbsent}}, "impossibile aprire il file \"../dat/para.dat\""},
    // statlist
    {"StatlistTwoNames", "statlist", {{"dat/para.dat", kParams2}}, "",
     "Parametro 0: forza\nParametro 1: vita\n", 0, {}, ""},
    {"StatlistNegativeCount", "statlist", {{"dat/para.dat", parameterFileWithCount(-3, {})}}, "", "",
     0, {}, ""},
    {"StatlistFewerSlotsThanCount", "statlist",
     {{"dat/para.dat", parameterFileWithCount(3, {"uno"})}}, "", "Parametro 0: uno\n", 0, {},
     "contiene 1 nomi, non 3"},
    {"StatlistWrongMagic", "statlist", {{"dat/para.dat", toBytes("TaleWise" + std::string(9, '\0'))}},
     "", "Versione file di dati non corretta.", 255, {}, ""},
    {"StatlistMissingFile", "statlist", {}, "", "", 1, {{"dat/para.dat", kAbsent}},
     "impossibile aprire il file \"../dat/para.dat\" (file o cartella inesistente)"},
    // azzera
    {"AzzeraEmptiesTheCast", "azzera", {{"dat/chars.dat", kEroe}}, "", "\nFile inizializzato", 0,
     {{"dat/chars.dat", characterFileBytes({})}}, ""},
    {"AzzeraCreates", "azzera", {}, "", "\nFile inizializzato", 0,
     {{"dat/chars.dat", characterFileBytes({})}}, ""},
    // castedit
    {"CasteditAppendsToEmptyFile", "castedit",
     {{"dat/chars.dat", characterFileBytes({})}, {"dat/para.dat", kParams2}}, "Eroe\n5\n-3\n",
     kNamePrompt + kValuePrompts2 + "\nPersonaggio aggiunto", 0, {{"dat/chars.dat", kEroe}}, ""},
    {"CasteditEmptyNameAppended", "castedit",
     {{"dat/chars.dat", characterFileBytes({})}, {"dat/para.dat", parameterFileBytes({})}}, "\n",
     kNamePrompt + "\nPersonaggio aggiunto", 0,
     {{"dat/chars.dat", characterFileBytes({{"", {}}})}}, ""},
    {"CasteditReplacesInPlace", "castedit",
     {{"dat/chars.dat", characterFileBytes({{"Orco", {1, 1}}, {"Eroe", {9, 9, 9}, 3}})},
      {"dat/para.dat", kParams2}},
     "Eroe\n5 -3\n", kNamePrompt + kValuePrompts2 + "\nPersonaggio aggiornato", 0,
     {{"dat/chars.dat", characterFileBytes({{"Orco", {1, 1}}, {"Eroe", {5, -3}}})}}, ""},
    {"CasteditCaseMakesANewCharacter", "castedit", {{"dat/chars.dat", kEroe}, {"dat/para.dat", kParams2}},
     "eroe\n1\n2\n", kNamePrompt + kValuePrompts2 + "\nPersonaggio aggiunto", 0,
     {{"dat/chars.dat", characterFileBytes({{"Eroe", {5, -3}}, {"eroe", {1, 2}}})}}, ""},
    {"CasteditLongNameAndWordValue", "castedit",
     {{"dat/chars.dat", characterFileBytes({})}, {"dat/para.dat", kParams2}},
     std::string(60, 'n') + "\nmolto 12\n7\n", kNamePrompt + kValuePrompts2 + "\nPersonaggio aggiunto",
     0, {{"dat/chars.dat", characterFileBytes({{std::string(49, 'n'), {0, 7}}})}}, ""},
    {"CasteditInputEndsBeforeLastValue", "castedit", {{"dat/chars.dat", kEroe}, {"dat/para.dat", kParams2}},
     "Nuovo\n1\n", kNamePrompt + kValuePrompts2, 1, {}, "nessun personaggio scritto"},
    {"CasteditZeroByteEndsTheName", "castedit",
     {{"dat/chars.dat", characterFileBytes({})}, {"dat/para.dat", kParams2}},
     std::string("Nuo\0vo\n5\n-3\n", 12), kNamePrompt + kValuePrompts2 + "\nPersonaggio aggiunto", 0,
     {{"dat/chars.dat", characterFileBytes({{"Nuo", {5, -3}}})}}, ""},
    {"CasteditCountLiesLow", "castedit",
     {{"dat/chars.dat", characterFileWithCount(0, {{"A", {1}}, {"B", {2}}})},
      {"dat/para.dat", parameterFileBytes({})}},
     "C\n", kNamePrompt + "\nPersonaggio aggiunto", 0,
     {{"dat/chars.dat", characterFileBytes({{"A", {1}}, {"B", {2}}, {"C", {}}})}}, ""},
    {"CasteditCountLiesHighAndPartialRecordReplaced", "castedit",
     {{"dat/chars.dat", concat({characterFileWithCount(1000, {{"A", {1}}}), Bytes(100, 0xEE)})},
      {"dat/para.dat", parameterFileBytes({})}},
     "C\n", kNamePrompt + "\nPersonaggio aggiunto", 0,
     {{"dat/chars.dat", characterFileBytes({{"A", {1}}, {"C", {}}})}}, ""},
    {"CasteditAsksAtMostThirtyValues", "castedit",
     {{"dat/chars.dat", characterFileBytes({})},
      {"dat/para.dat", parameterFileBytes(std::vector<std::string>(40, "v"))}},
     "Tanti\n" + [] { std::string s; for (int i = 0; i < 40; ++i) s += std::to_string(i) + "\n"; return s; }(),
     kNamePrompt + [] { std::string s; for (int i = 0; i < 30; ++i) s += "Inserisci il valore di v: "; return s; }() +
         "\nPersonaggio aggiunto",
     0, {{"dat/chars.dat", characterFileBytes(thirtyValues())}}, ""},
    {"CasteditMissingSlotsHaveEmptyNames", "castedit",
     {{"dat/chars.dat", characterFileBytes({})}, {"dat/para.dat", parameterFileWithCount(2, {"forza"})}},
     "X\n1\n2\n", kNamePrompt + "Inserisci il valore di forza: Inserisci il valore di : \nPersonaggio aggiunto",
     0, {{"dat/chars.dat", characterFileBytes({{"X", {1, 2}}})}}, ""},
    {"CasteditWrongMagic", "castedit",
     {{"dat/chars.dat", kEroe}, {"dat/para.dat", toBytes("Talewisf" + std::string(9, '\0'))}},
     "Eroe\n1\n2\n", "Versione file di dati non corretta.", 255, {}, ""},
    {"CasteditMissingParameterFile", "castedit", {{"dat/chars.dat", kEroe}}, "Eroe\n", "", 1,
     {{"dat/para.dat", kAbsent}}, "impossibile aprire il file \"../dat/para.dat\""},
    // castlist
    {"CastlistEmpty", "castlist", {{"dat/chars.dat", characterFileBytes({})}, {"dat/para.dat", kParams2}},
     "", "\n\nFine Elenco", 0, {}, ""},
    {"CastlistTwoCharacters", "castlist",
     {{"dat/chars.dat", characterFileBytes({{"Eroe", {5, -3}}, {"Orco", {7}}})}, {"dat/para.dat", kParams2}},
     "", "\nEroe forza:5  vita:-3 \nOrco forza:7  vita:0 \n\nFine Elenco", 0, {}, ""},
    {"CastlistPassesOverRepeatsAndALeadingEmptyName", "castlist",
     {{"dat/chars.dat", characterFileBytes({{"", {1}}, {"A", {2}}, {"A", {3}}, {"B", {4}}, {"A", {5}}})},
      {"dat/para.dat", parameterFileBytes({"x"})}},
     "", "\nA x:2 \nB x:4 \nA x:5 \n\nFine Elenco", 0, {}, ""},
    {"CastlistShowsAtMostThirtyValues", "castlist",
     {{"dat/chars.dat", characterFileBytes(thirtyValues())},
      {"dat/para.dat", parameterFileBytes(std::vector<std::string>(40, "v"))}},
     "", "\nTanti" + [] { std::string s; for (int i = 0; i < 30; ++i) s += " v:" + std::to_string(i) + " "; return s; }() +
         "\n\nFine Elenco",
     0, {}, ""},
    {"CastlistWrongMagic", "castlist", {{"dat/chars.dat", toBytes("Talewis")}, {"dat/para.dat", kParams2}},
     "", "Versione file di dati non corretta.", 255, {}, ""},
    // visitreset
    {"VisitresetThreeParagraphs", "visitreset", {{"work/main.adv", kAdventure3}}, "", kResetLines3, 0,
     {{"work/main.adv", kAdventure3Reset}}, ""},
    {"VisitresetTwiceIsOnce", "visitreset", {{"work/main.adv", kAdventure3Reset}}, "", kResetLines3, 0,
     {{"work/main.adv", kAdventure3Reset}}, ""},
    {"VisitresetFiveByteVersionAndNoParagraphs", "visitreset",
     {{"work/main.adv", adventureBytes({}, 4, "V1.23")}}, "", "Created with Talewise ver. V1.23\n", 0,
     {{"work/main.adv", adventureBytes({}, 1, "V1.23")}}, ""},
    {"VisitresetCountLargerThanTable", "visitreset",
     {{"work/main.adv", [] { Bytes b = adventureBytes({{"a.txt", 3}}, 2); datafiles::storeInt32(std::span(b).subspan(8, 4), 2000000000); return b; }()}},
     "", "Created with Talewise ver. .0001\n\nazzeramento paragrafo 1", 0,
     {{"work/main.adv", [] { Bytes b = adventureBytes({{"a.txt", 0}}, 1); datafiles::storeInt32(std::span(b).subspan(8, 4), 2000000000); return b; }()}},
     "contiene 1 paragrafi, non 2000000000"},
    {"VisitresetWrongMagic", "visitreset", {{"work/main.adv", toBytes("Talewisx" + std::string(20, '\1'))}},
     "", "\nVersione file di dati non corretta.", 255, {}, ""},
    {"VisitresetMissingFile", "visitreset", {}, "", "", 1, {{"work/main.adv", kAbsent}},
     "impossibile aprire il file \"main.adv\""},
};

// The suite's parameter is a ToolCase; the fixture adds nothing else.
class ToolTest : public ::testing::TestWithParam<ToolCase> {};

// The path a tool in work/ opens for a file of the test's tree.
// The story's folders in memory: dat/ beside lavoro/, where the tools start.
std::string toolPath(const std::string& path) {
    // "dat/para.dat" becomes "/storia/dat/para.dat" and "work/main.adv" becomes
    // "/storia/lavoro/main.adv". Any other prefix loses its first five characters, so paths must
    // start with one of these two.
    return path.starts_with("dat/") ? "/storia/" + path : "/storia/lavoro/" + path.substr(std::string("work/").size());
}

// Each tool runs in process, on files held in memory.
TEST_P(ToolTest, OutputStatusAndFiles) {
    const ToolCase& c = GetParam();
    platform::MemoryFileSystem files("/storia/lavoro");
    // A "dat" key in before, whatever its bytes, means the tool must find no dat folder, as in
    // StatdefsWithoutDatDirectory.
    if (!c.before.count("dat")) files.putFolder("/storia/dat");
    for (const auto& [path, bytes] : c.before) {
        // The "dat" marker and kAbsent files are left out, so those paths start missing.
        if (path != "dat" && bytes != kAbsent) files.putFile(toolPath(path), bytes);
    }
    // Every file the case does not name in "after" is saved under its full path, to check later
    // that the tool left it alone.
    std::map<std::string, Bytes> unchanged;
    for (const auto& [path, bytes] : files.files()) {
        // Maps a full path back to the short form "after" uses; "/storia/lavoro/main.adv" gives
        // "work/main.adv".
        const std::string shortPath = path.starts_with("/storia/dat/") ? path.substr(std::string("/storia/").size())
                                                                        : "work/" + path.substr(std::string("/storia/lavoro/").size());
        if (!c.after.count(shortPath)) unchanged[path] = bytes;
    }

    MemoryRunOptions options;
    options.currentFolder = "/storia/lavoro";
    const MemoryRun run = runInMemory(c.program, files, c.typed, {}, options);
    // Only the low eight bits are compared, as a process's exit status would show them; a return
    // of -1 and one of 255 both read 255.
    const int status = run.exitStatus & 0xFF;
    EXPECT_EQ(run.output, c.expectedOutput);
    EXPECT_EQ(status, c.expectedStatus);
    const std::string& errors = run.errors;
    if (c.errorContains.empty()) {
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_NE(errors.find(c.errorContains), std::string::npos) << errors;
        // One line, which may first end a line a prompt left open.
        const std::string line = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
        // rfind with position 0 can only match at the start, so this checks that line begins with
        // "program: ".
        EXPECT_EQ(line.rfind(std::string(c.program) + ": ", 0), 0u) << errors;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << errors;
        // Before that line there may be nothing, or the single '\n' that ends a line a prompt left
        // open.
        EXPECT_LE(errors.size() - line.size(), 1u) << errors;
    }
    for (const auto& [path, bytes] : c.after) {
        const auto file = files.fileBytes(toolPath(path));
        if (bytes == kAbsent) {
            EXPECT_FALSE(file.has_value()) << path;
        } else {
            // ASSERT stops the test here, so *file is never read from an empty optional.
            ASSERT_TRUE(file.has_value()) << path;
            EXPECT_EQ(*file, bytes) << path;
        }
    }
    // fileBytes gives an optional, which equals the saved bytes only if the file still exists with
    // the same content, so a removed file fails too.
    for (const auto& [path, bytes] : unchanged) EXPECT_EQ(files.fileBytes(path), bytes) << path;
}

// Each instance is named after its case, so these names must hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Tools, ToolTest, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
