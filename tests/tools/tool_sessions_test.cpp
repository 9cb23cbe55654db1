// The authoring tools as programs: their messages after a prompt, and an
// author's whole session, in a work folder beside "dat".
#include <gtest/gtest.h>

#include "program_runner.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

Bytes parameterFileWithCount(std::int32_t count, const std::vector<std::string>& words) {
    Bytes bytes = parameterFileBytes(words);
    datafiles::storeInt32(std::span(bytes).subspan(8, 4), count);
    return bytes;
}

const Bytes kEroe = characterFileBytes({{"Eroe", {5, -3}}});
const std::string kNamePrompt = "\nInserisci il nome del nuovo personaggio: ";

// A message written while a prompt waits starts on a line of its own; one
// written after a whole line of output does not add an empty line.
TEST(ToolMessages, StartOnALineOfTheirOwn) {
    struct Case {
        const char* program;
        std::string typed;
        std::string errors;
    };
    const Case cases[] = {
        {"castedit", "", "\ncastedit: l'input è finito prima del nome: nessun personaggio scritto\n"},
        {"castedit", "Nuovo", "\ncastedit: l'input è finito prima dell'ultimo valore: nessun personaggio scritto\n"},
        {"castedit", "Nuovo\n1\n",
         "\ncastedit: l'input è finito prima dell'ultimo valore: nessun personaggio scritto\n"},
        {"statdefs", "3\nuno\n", "\nstatdefs: l'input è finito: scritti 1 nomi su 3\n"},
        {"statlist", "", "statlist: il file \"../dat/para.dat\" contiene 2 nomi, non 3\n"},
    };
    for (const Case& c : cases) {
        TempDir root;
        std::filesystem::create_directory(root / "work");
        std::filesystem::create_directory(root / "dat");
        writeFile(root / "dat/chars.dat", kEroe);
        writeFile(root / "dat/para.dat", parameterFileWithCount(3, {"forza", "vita"}));
        const ProgramRun run = runProgram(binaryDir() / c.program, root / "work", c.typed);
        EXPECT_EQ(run.errors, c.errors) << c.program << " " << c.typed;
    }
}

// An author's whole session: names, an empty cast, three characters (one of
// them entered twice), then both listings.
TEST(ToolsRoundTrip, DefineNamesCastAndList) {
    TempDir root;
    std::filesystem::create_directory(root / "work");
    std::filesystem::create_directory(root / "dat");
    const auto work = root / "work";
    const auto run = [&](const char* program, const std::string& typed) {
        const ProgramRun result = runProgram(binaryDir() / program, work, typed);
        EXPECT_EQ(result.exitStatus, 0) << program << result.errors;
        return result.output;
    };
    run("statdefs", "3\nforza\nagilita\nvita\n");
    run("azzera", "");
    EXPECT_EQ(run("castedit", "Eroe\n5\n6\n7\n"), kNamePrompt +
              "Inserisci il valore di forza: Inserisci il valore di agilita: Inserisci il valore di vita: "
              "\nPersonaggio aggiunto");
    run("castedit", "Orco\n9 1 20\n");
    const std::string replaced = run("castedit", "Eroe\n6\n6\n8\n");
    EXPECT_TRUE(replaced.ends_with(": \nPersonaggio aggiornato")) << replaced;
    EXPECT_EQ(run("castlist", ""),
              "\nEroe forza:6  agilita:6  vita:8 \nOrco forza:9  agilita:1  vita:20 \n\nFine Elenco");
    EXPECT_EQ(run("statlist", ""), "Parametro 0: forza\nParametro 1: agilita\nParametro 2: vita\n");
    EXPECT_EQ(readFile(root / "dat/chars.dat"),
              characterFileBytes({{"Eroe", {6, 6, 8}}, {"Orco", {9, 1, 20}}}));
}

}  // namespace
