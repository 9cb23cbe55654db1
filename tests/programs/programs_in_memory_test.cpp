// The programs run in process on stories held in memory: where their files
// are written in the order that survives a crash, what they leave when a
// step fails, which arguments they refuse, and what verifica says of a
// resume pointer and of para.dat at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "bookmark/bookmark_store.h"
#include "common/base64.h"
#include "editor/lsp_transport.h"
#include "nlohmann/json.hpp"
#include "program_in_memory.h"
#include "report_cases.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

constexpr const char* kDat = "/storia/dat";

// A two-paragraph story in /storia/dat.
platform::MemoryFileSystem storyFiles(std::int32_t resumePointer = 1,
                                      std::vector<std::string> parameters = {"dado", "oro"}) {
    platform::MemoryFileSystem files(kDat);
    files.putFile("01.txt", std::string_view("Inizio.\n^s1002"));
    files.putFile("02.txt", std::string_view("Fine.\n^e"));
    files.putFile("main.adv", adventureBytes({{"01.txt"}, {"02.txt"}}, resumePointer));
    files.putFile("chars.dat", characterFileBytes({{"Lia", {0, 3}}}));
    files.putFile("para.dat", parameterFileBytes(parameters));
    return files;
}

// The player's files for pubblica, in web/ of the folder: a template with
// every placeholder, an empty script and module; the options run the
// program from bin/ there, or from the folder itself.
MemoryRunOptions withPlayer(platform::MemoryFileSystem& files, const std::string& folder = "/opt/talewise",
                            const std::string& programFolder = "/opt/talewise/bin") {
    files.putFile(folder + "/web/pagina.html", std::string_view("{{TITOLO}}{{TITOLO}}{{DATI}}{{WASM}}{{MODULO}}"));
    files.putFile(folder + "/web/player.js", std::string_view(""));
    files.putFile(folder + "/web/player.wasm", std::string_view(""));
    MemoryRunOptions options;
    options.programFolder = programFolder;
    return options;
}

// Where in the log an entry stands; the log's size when it is not there.
std::size_t positionOf(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

TEST(SegnalibroSalva, SyncsTheBookmarkBeforeRenamingIt) {
    auto files = storyFiles();
    const MemoryRun run = runInMemory("segnalibro", files, "", {"salva", "uno"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string temporary = "/storia/dat/segnalibri/.uno.segnalibro.tmp";
    const std::vector<std::string>& log = files.log();
    const std::size_t synced = positionOf(log, "sync " + temporary);
    const std::size_t renamed = positionOf(log, "rinomina " + temporary + " /storia/dat/segnalibri/uno.segnalibro");
    ASSERT_LT(renamed, log.size());
    EXPECT_LT(synced, renamed);
    EXPECT_LT(renamed, positionOf(log, "sync /storia/dat/segnalibri/"));
    EXPECT_EQ(files.kindOf(temporary), platform::PathKind::Missing);
}

// A folder of the bookmark's name makes the last rename fail: the
// temporary file goes, and the failure is said.
TEST(SegnalibroSalva, AFailedRenameLeavesNoTemporaryFile) {
    auto files = storyFiles();
    files.putFolder("segnalibri/uno.segnalibro");
    const MemoryRun run = runInMemory("segnalibro", files, "", {"salva", "uno"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "segnalibro: impossibile scrivere il segnalibro \"uno\" (è una cartella)\n");
    int errorNumber = 0;
    EXPECT_EQ(files.listFolder("segnalibri", errorNumber), std::vector<std::string>{"uno.segnalibro"});
}

TEST(Segnalibro, ExtraWordsAreRefusedAndNothingIsWritten) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"salva", "uno", "due"}, {"carica", "uno", "due"}, {"elenco", "uno"}, {}}) {
        auto files = storyFiles();
        const auto before = files.files();
        const MemoryRun run = runInMemory("segnalibro", files, "", arguments);
        EXPECT_EQ(run.exitStatus, 2) << arguments.size();
        EXPECT_TRUE(run.errors.starts_with("uso: segnalibro ")) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(files.files(), before);
        EXPECT_EQ(files.kindOf("segnalibri"), platform::PathKind::Missing);
    }
}

// componi keeps the old main.adv as main.adv.bak, then renames the new one
// over it, only once the new bytes are on the disk.
TEST(ComponiSovrascrivi, TheNewFileIsSyncedBeforeTheBackupAndTheRename) {
    auto files = storyFiles();
    const auto old = files.fileBytes("main.adv");
    const MemoryRun run = runInMemory("componi", files, "02.txt\n01.txt\n", {"--sovrascrivi"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::vector<std::string>& log = files.log();
    const std::size_t synced = positionOf(log, "sync /storia/dat/main.adv.tmp");
    const std::size_t backedUp = positionOf(log, "collega /storia/dat/main.adv /storia/dat/main.adv.bak");
    const std::size_t renamed = positionOf(log, "rinomina /storia/dat/main.adv.tmp /storia/dat/main.adv");
    ASSERT_LT(renamed, log.size());
    EXPECT_LT(synced, backedUp);
    EXPECT_LT(backedUp, renamed);
    EXPECT_LT(renamed, positionOf(log, "sync /storia/dat/"));
    EXPECT_EQ(files.fileBytes("main.adv.bak"), old);
    EXPECT_EQ(files.fileBytes("main.adv"), adventureBytes({{"02.txt"}, {"01.txt"}}));
}

TEST(ComponiSovrascrivi, AFailedRenameChangesNothing) {
    auto files = storyFiles();
    const auto old = files.fileBytes("main.adv");
    files.failRenames(EACCES);
    const MemoryRun run = runInMemory("componi", files, "02.txt\n", {"--sovrascrivi"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, "componi: impossibile mettere al suo posto main.adv (permesso negato): nulla è cambiato\n");
    EXPECT_EQ(files.fileBytes("main.adv"), old);
    EXPECT_EQ(files.kindOf("main.adv.tmp"), platform::PathKind::Missing);
}

TEST(Verifica, ResumePointerMustNameAParagraph) {
    struct Case {
        std::int32_t resumePointer;
        std::string problem;  // "" when there is none
    };
    const Case cases[] = {
        {1, ""},
        {2, ""},
        {0, "main.adv:1:1: errore: il punto di ripresa 0 non nomina un paragrafo (ce ne sono 2)\n"},
        {-1, "main.adv:1:1: errore: il punto di ripresa -1 non nomina un paragrafo (ce ne sono 2)\n"},
        {3, "main.adv:1:1: errore: il punto di ripresa 3 non nomina un paragrafo (ce ne sono 2)\n"},
    };
    for (const Case& c : cases) {
        auto files = storyFiles(c.resumePointer);
        const MemoryRun run = runInMemory("verifica", files, "");
        EXPECT_EQ(run.output, c.problem + (c.problem.empty() ? "verifica: 0 errori, 0 avvisi\n"
                                                             : "verifica: 1 errore, 0 avvisi\n"))
            << c.resumePointer;
        EXPECT_EQ(run.exitStatus, c.problem.empty() ? 0 : 1) << c.resumePointer;
    }
}

// Thirty names fill the characters' thirty values; a thirty-first names none.
TEST(Verifica, ThirtyParameterNamesFitAndThirtyOneAreWarned) {
    for (const int count : {29, 30, 31}) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(std::string("p").append(std::to_string(i)));
        auto files = storyFiles(1, names);
        const MemoryRun run = runInMemory("verifica", files, "");
        const bool warned = run.output.find("para.dat:1:1: avviso: i personaggi hanno 30 valori") != std::string::npos;
        EXPECT_EQ(warned, count > 30) << count << "\n" << run.output;
        EXPECT_EQ(run.exitStatus, 0) << count;
    }
}

// narratore clears the screen at start-up only when its output is a terminal.
TEST(Narratore, ClearsOnlyATerminal) {
    for (const bool terminal : {false, true}) {
        auto files = storyFiles();
        MemoryRunOptions options;
        options.outputIsTerminal = terminal;
        const MemoryRun run = runInMemory("narratore", files, "1\n", {}, options);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output.starts_with("<CLS>"), terminal) << run.output;
        EXPECT_NE(run.output.find("Fine."), std::string::npos) << run.output;
    }
}

// Every program answers --help and --version on standard output and touches
// no file; the table holds all fifteen.
TEST(ProgramTable, EveryProgramAnswersHelpAndVersion) {
    EXPECT_EQ(programs::allPrograms().size(), 15u);
    for (const programs::Program* program : programs::allPrograms()) {
        const std::string name(program->usage.name);
        for (const char* option : {"--help", "--version"}) {
            auto files = storyFiles();
            const auto before = files.files();
            const MemoryRun run = runInMemory(name, files, "", {option});
            EXPECT_EQ(run.exitStatus, 0) << name;
            EXPECT_EQ(run.errors, "") << name;
            EXPECT_TRUE(run.output.starts_with(std::string(option) == "--help" ? "uso: " + name : name + " (Talewise) "))
                << run.output;
            EXPECT_EQ(files.files(), before) << name;
            EXPECT_TRUE(files.log().empty()) << name;
        }
    }
}

}  // namespace

namespace {

// pubblica fills the page's template from the player's folder beside the
// program's: here a small template in memory.
TEST(Pubblica, FillsTheTemplateAndWritesThePageWhole) {
    auto files = storyFiles();
    files.putFile("/opt/talewise/web/pagina.html",
                  std::string_view("<title>{{TITOLO}}</title><h1>{{TITOLO}}</h1><script>var d={{DATI}};"
                                   "var w=\"{{WASM}}\";{{MODULO}}</script>"));
    files.putFile("/opt/talewise/web/player.js", std::string_view("x=1;</script>"));
    files.putFile("/opt/talewise/web/player.wasm", std::string_view("\0asm", 4));
    MemoryRunOptions options;
    options.programFolder = "/opt/talewise/bin";
    const MemoryRun run = runInMemory("pubblica", files, "", {"--titolo", "Lia & il <bosco>"}, options);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto page = files.fileBytes("storia.html");
    ASSERT_TRUE(page);
    const std::string html(page->begin(), page->end());
    EXPECT_EQ(run.output, "storia.html scritto: 2 paragrafi, " + std::to_string(html.size()) +
                              " byte. Si apre in un browser, anche senza rete.\n");
    EXPECT_TRUE(html.starts_with("<title>Lia &amp; il &lt;bosco&gt;</title><h1>Lia &amp; il &lt;bosco&gt;</h1>"))
        << html;
    EXPECT_NE(html.find("var w=\"AGFzbQ==\";x=1;<\\/script></script>"), std::string::npos) << html;
    EXPECT_NE(html.find("\"01.txt\":\"SW5pemlvLgpeczEwMDI=\""), std::string::npos) << html;
    const std::vector<std::string>& log = files.log();
    EXPECT_LT(positionOf(log, "sync /storia/dat/.storia.html.tmp"),
              positionOf(log, "rinomina /storia/dat/.storia.html.tmp /storia/dat/storia.html"));
}

// The story's data stands inside a script element: a file name with markup
// cannot close it, and the data is JSON with the name whole.
TEST(Pubblica, AFileNameWithMarkupCannotCloseTheScript) {
    auto files = storyFiles();
    files.putFile("<b>&.txt", std::string_view("Fine.\n^e"));
    files.putFile("main.adv", adventureBytes({{"01.txt"}, {"<b>&.txt"}}, 1));
    files.putFile("/opt/talewise/web/pagina.html", std::string_view("{{TITOLO}}{{TITOLO}}<script>var d={{DATI}};</script>{{WASM}}{{MODULO}}"));
    files.putFile("/opt/talewise/web/player.js", std::string_view(""));
    files.putFile("/opt/talewise/web/player.wasm", std::string_view(""));
    MemoryRunOptions options;
    options.programFolder = "/opt/talewise/bin";
    const MemoryRun run = runInMemory("pubblica", files, "", {}, options);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto page = files.fileBytes("storia.html");
    ASSERT_TRUE(page);
    const std::string html(page->begin(), page->end());
    const std::size_t start = html.find("var d=") + 6, end = html.find(";</script>");
    ASSERT_LT(end, html.size()) << html;
    const std::string data = html.substr(start, end - start);
    EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
    const auto parsed = nlohmann::json::parse(data);
    EXPECT_EQ(parsed.at("file").at("<b>&.txt"), "RmluZS4KXmU=");
    EXPECT_EQ(parsed.at("codifica"), 0);
}

TEST(Pubblica, AStoryWithErrorsIsNotPublished) {
    auto files = storyFiles();
    files.putFile("02.txt", std::string_view("Fine.^j007"));
    const MemoryRun run = runInMemory("pubblica", files, "", {}, withPlayer(files));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors,
              "pubblica: 02.txt:1:8: errore: il paragrafo 7 non esiste (main.adv ne ha 2)\n"
              "pubblica: la storia ha 1 errore: non la pubblico (verifica li spiega)\n");
    EXPECT_EQ(files.kindOf("storia.html"), platform::PathKind::Missing);
}

// The play-tester and the explorer as programs: their reports, and the
// files they leave as they were.
TEST(AutogiocoAndEsplora, ReportOnTheStoryAndChangeNothing) {
    auto files = storyFiles();
    const auto before = files.files();
    const MemoryRun played = runInMemory("autogioco", files, "", {"20", "--seme", "3"});
    EXPECT_EQ(played.exitStatus, 0) << played.errors;
    EXPECT_TRUE(played.output.starts_with("autogioco: 20 letture, seme 3, al massimo 10000 paragrafi per lettura\n"))
        << played.output;
    EXPECT_NE(played.output.find("Letture concluse: 20; interrotte al limite: 0; con errori: 0\n"), std::string::npos);
    const MemoryRun explored = runInMemory("esplora", files, "", {});
    EXPECT_EQ(explored.exitStatus, 0) << explored.errors;
    EXPECT_TRUE(explored.output.starts_with("esplora: esplorazione completa, 1 stato, 0,00 s\n")) << explored.output;
    EXPECT_NE(explored.output.find("\nFinali:\n  paragrafo 2 (fine del testo): 1:s1\n"), std::string::npos)
        << explored.output;
    EXPECT_EQ(files.files(), before);
}

// A story in an old code page has names that are not UTF-8: the JSON report
// is still JSON, with U+FFFD for each stray byte and every other name whole.
TEST(EsploraJson, NamesInAnOldCodePageStillGiveValidJson) {
    auto files = storyFiles(1, {"dado", "or\xE8"});
    files.putFile("chars.dat", characterFileBytes({{"Li\x85", {0, 3}}}));
    const MemoryRun run = runInMemory("esplora", files, "", {"--json", "--probabilita"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto report = nlohmann::json::parse(run.output);
    EXPECT_EQ(report.at("valori").at(1).at("nome"), "Li\xEF\xBF\xBD");
    EXPECT_EQ(report.at("valori").at(1).at("parametro"), "or\xEF\xBF\xBD");
    EXPECT_EQ(report.at("finali").at(0).at("probabilita"), 1.0);
    EXPECT_EQ(report.at("finali").at(0).at("percorso"), nlohmann::json::parse(R"([{"paragrafo":1,"scelta":1}])"));
}

// esplora's exit status says what kind of answer it gave: 0 a complete proof
// with nothing found, 1 something certainly wrong, 3 an exploration that
// stopped before it was complete with nothing certain found.
// An editor's session with the language server, from a folder below the
// story's: what it answers, and what it logs of a message that is no message.
TEST(Redattore, AnswersAnEditorFromAFolderBelowTheStory) {
    auto files = storyFiles();
    auto message = [](const std::string& json) {
        return "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
    };
    const std::string uri = "file:///storia/dat/01.txt";
    const std::string typed =
        message(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
        message(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") + "Content-Length: x\r\n\r\n" +
        message(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                R"(","languageId":"talewise","version":1,"text":"Inizio.\n^s1009"}}})") +
        message(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":")" + uri +
                R"("},"position":{"line":1,"character":1}}})") +
        message(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})") + message(R"({"jsonrpc":"2.0","method":"exit"})");
    MemoryRunOptions options;
    options.currentFolder = "/storia/dat/appunti";
    const MemoryRun run = runInMemory("redattore", files, typed, {}, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "redattore: Content-Length non è un numero\n");
    console::StringInput output(run.output);
    std::vector<std::string> said;
    for (auto read = editor::readMessage(output); read.kind == editor::IncomingMessage::Kind::Message;
         read = editor::readMessage(output)) {
        said.push_back(read.body);
    }
    // The story as read has nothing wrong: nothing is told when the editor
    // is ready. The text typed into an error: its file's error, and the
    // paragraph it no longer leads to.
    ASSERT_EQ(said.size(), 5u) << run.output;
    EXPECT_NE(said[0].find(R"("id":1)"), std::string::npos);
    EXPECT_NE(said[1].find("il paragrafo 9 non esiste"), std::string::npos) << said[1];
    EXPECT_NE(said[2].find("il paragrafo 2 non si raggiunge"), std::string::npos) << said[2];
    EXPECT_NE(said[3].find("una scelta fra N opzioni"), std::string::npos) << said[3];
    EXPECT_EQ(said[4], R"({"id":3,"jsonrpc":"2.0","result":null})");

    // Nowhere near a story: said, and nothing served.
    options.currentFolder = "/altrove";
    const MemoryRun lost = runInMemory("redattore", files, typed, {}, options);
    EXPECT_EQ(lost.exitStatus, 1);
    EXPECT_EQ(lost.output, "");
    EXPECT_NE(lost.errors.find("non trovo main.adv"), std::string::npos);
}

// The explorer asked through the server starts where esplora does: from
// the bookmark "inizio" of the story.
TEST(Redattore, ExploresFromTheStartBookmark) {
    auto files = storyFiles(2);
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    auto message = [](const std::string& json) {
        return "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
    };
    const std::string typed =
        message(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
        message(R"({"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{"command":"redattore.esplora"}})");
    const MemoryRun run = runInMemory("redattore", files, typed);
    EXPECT_NE(run.output.find(R"("result":"dal segnalibro inizio: esplorazione completa, 0 stati: 0 guasti)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("nessuna lettura entra in questo paragrafo"), std::string::npos) << run.output;
}

// The explorer on a story that grows without end is cancelled by the
// client: the cancel, read while the exploration runs, stops it, and the
// request is answered as cancelled; the server then goes on answering.
TEST(Redattore, AnExplorationIsCancelledWhileItRuns) {
    auto files = storyFiles();
    files.putFile("01.txt", std::string_view("^ma001001001^V001001999^@^s2001002"));
    auto message = [](const std::string& json) {
        return "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
    };
    const std::string typed =
        message(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
        message(R"({"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{"command":"redattore.esplora"}})") +
        message(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":2}})") +
        message(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})") + message(R"({"jsonrpc":"2.0","method":"exit"})");
    const MemoryRun run = runInMemory("redattore", files, typed);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find(R"({"error":{"code":-32800,"message":"esplorazione annullata"},"id":2,"jsonrpc":"2.0"})"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("esplorazione incompleta"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(R"({"id":3,"jsonrpc":"2.0","result":null})"), std::string::npos) << run.output;
}

TEST(Esplora, ExitStatusSaysWhetherItIsAProof) {
    struct Case {
        const char* what;
        std::string first;
        std::vector<std::string> arguments;
        int status;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a proof", "Inizio.\n^s1002", {}, 0, "esplorazione completa"},
        {"only a trap", "Inizio.\n^s2001001", {}, 1, "Letture senza uscita:\n  paragrafo 1"},
        {"a fault", "Inizio.\n^s2002009", {}, 1, "il paragrafo 9 non esiste"},
        {"incomplete", "^ma001001001^V001001999^@^s2001002", {"--limite", "10"}, 3, "esplorazione incompleta"},
        {"a goal never reached", "Inizio.\n^s1001", {"--obiettivo", "2"}, 1, "paragrafo 2: mai raggiunto"},
        {"a goal not yet reached", "^ma001001001^V001001999^@^s1001", {"--limite", "10", "--obiettivo", "2"}, 3,
         "paragrafo 2: non ancora raggiunto"},
        {"reached past the limit", "^ma001001001^V001001015^j002^@^s1001", {"--limite", "10", "--obiettivo", "2"}, 3,
         "Raggiunti dalla ricerca mirata (oltre il limite):\n  paragrafo 2: 1:s1 1:s1"},
    };
    for (const Case& c : cases) {
        auto files = storyFiles();
        files.putFile("01.txt", std::string_view(c.first));
        const MemoryRun run = runInMemory("esplora", files, "", c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << c.what << "\n" << run.output << run.errors;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << "\n" << run.output;
    }

    // Past the memory allowed, a limit is refused before anything is explored.
    auto files = storyFiles();
    const MemoryRun refused = runInMemory("esplora", files, "", {"--limite", "1000000000", "--memoria", "100"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(refused.errors.starts_with("esplora: --limite 1000000000 chiede circa ")) << refused.errors;
    EXPECT_NE(refused.errors.find("la memoria concessa è 100 MB (--memoria MB)"), std::string::npos) << refused.errors;
    EXPECT_EQ(refused.output, "");
    // Sizes are in MB rounded up: a million states of a few dozen bytes are
    // not "0 MB".
    const MemoryRun small = runInMemory("esplora", files, "", {"--limite", "1000000", "--memoria", "1"});
    EXPECT_EQ(small.exitStatus, 1);
    const std::size_t from = small.errors.find("chiede circa ");
    const std::size_t perState = small.errors.find(" MB (");
    ASSERT_NE(from, std::string::npos) << small.errors;
    ASSERT_NE(perState, std::string::npos) << small.errors;
    const auto said = std::stoull(small.errors.substr(from + 13, perState - from - 13));
    const auto bytesPerState = std::stoull(small.errors.substr(perState + 5));
    EXPECT_EQ(said, (1'000'000 * bytesPerState + (1 << 20) - 1) >> 20) << small.errors;
    EXPECT_GT(said, 0u);
}

}  // namespace

namespace {

// The published main.adv, as base64 in the page.
std::string publishedAdventure(platform::MemoryFileSystem& files) {
    const auto page = files.fileBytes("storia.html");
    if (!page) return "";
    const std::string html(page->begin(), page->end());
    const std::size_t at = html.find("\"main.adv\":\"");
    return at == std::string::npos ? "" : html.substr(at + 12, html.find('"', at + 12) - at - 12);
}

TEST(PubblicaStart, AReadingHalfWayIsPublishedOnlyOnPurpose) {
    auto files = storyFiles(2);
    const MemoryRunOptions options = withPlayer(files);
    const MemoryRun refused = runInMemory("pubblica", files, "", {}, options);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.errors.find("main.adv non è all'inizio di una lettura"), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find("visitreset"), std::string::npos) << refused.errors;
    EXPECT_EQ(files.kindOf("storia.html"), platform::PathKind::Missing);

    const MemoryRun here = runInMemory("pubblica", files, "", {"--qui"}, options);
    EXPECT_EQ(here.exitStatus, 0) << here.errors;
    EXPECT_EQ(publishedAdventure(files), common::base64(toString(adventureBytes({{"01.txt"}, {"02.txt"}}, 2))));
}

// With the bookmark "inizio" the page starts from it, whatever the files
// hold after a test reading.
TEST(PubblicaStart, TheStartBookmarkIsPublished) {
    auto files = storyFiles();
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    files.putFile("main.adv", adventureBytes({{"01.txt", 1}, {"02.txt", 1}}, 2));
    const MemoryRunOptions options = withPlayer(files);
    const MemoryRun run = runInMemory("pubblica", files, "", {}, options);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(publishedAdventure(files), common::base64(toString(adventureBytes({{"01.txt"}, {"02.txt"}}, 1))));
}

TEST(PubblicaStart, WarningsAreSaidAndThePageIsPublished) {
    auto files = storyFiles();
    files.putFile("02.txt", std::string_view("Fine senza uscita."));
    const MemoryRun run = runInMemory("pubblica", files, "", {}, withPlayer(files));
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors,
              "pubblica: 02.txt:1:1: avviso: il paragrafo 2 non ha uscite (^j, ^s, ^r) e non è un finale (^e)\n"
              "pubblica: 1 avviso (verifica li spiega): la pagina si pubblica lo stesso\n");
    EXPECT_EQ(files.kindOf("storia.html"), platform::PathKind::File);
}

}  // namespace

namespace {

// The start bookmark as it holds the story: loaded against the files.
std::optional<bookmarks::Bookmark> startBookmarkOf(platform::MemoryFileSystem& files) {
    std::string problem;
    const auto state = bookmarks::readStoryState(*files.fileBytes("main.adv"), *files.fileBytes("chars.dat"), problem);
    if (!state) return std::nullopt;
    return bookmarks::BookmarkStore(files, ".").load("inizio", state->shape, problem);
}

// componi carries the start bookmark over to the new list: visits follow
// their files, new files start at 0, removed ones drop, values stay.
TEST(ComponiSovrascrivi, CarriesTheStartBookmarkOver) {
    auto files = storyFiles();
    files.putFile("main.adv", adventureBytes({{"01.txt", 0}, {"02.txt", 3}}, 2));
    files.putFile("chars.dat", characterFileBytes({{"Lia", {0, 7}}}));
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    files.putFile("chars.dat", characterFileBytes({{"Lia", {4, 1}}}));  // a test reading went on
    files.putFile("00.txt", std::string_view("Prologo.^j002"));

    const MemoryRun run = runInMemory("componi", files, "01.txt\n00.txt\n02.txt\n", {"--sovrascrivi"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output,
              "main.adv scritto: 3 paragrafi; si comincia dal paragrafo 1 (01.txt)\n"
              "segnalibro \"inizio\" riportato sul nuovo elenco: i paragrafi nuovi partono da 0 visite, i valori "
              "restano\n");
    const auto start = startBookmarkOf(files);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->state.resumePointer, 3);  // 02.txt, now paragraph 3
    EXPECT_EQ(start->state.visits, (std::vector<std::int32_t>{0, 0, 3}));
    EXPECT_EQ(start->state.values[0][1], 7);
    // The bookmark fits the new list; the new main.adv stands at the start
    // while chars.dat holds the test reading's values, and verifica says so.
    const std::string checked = runInMemory("verifica", files, "").output;
    EXPECT_EQ(checked.find("è di un'altra storia"), std::string::npos) << checked;
    EXPECT_NE(checked.find("non ha i valori di chars.dat: Lia dado 0 (chars.dat 4), Lia oro 7 (chars.dat 1)"),
              std::string::npos)
        << checked;
}

TEST(ComponiSovrascrivi, AStartBookmarkThatNoLongerFitsIsLeftWithAWord) {
    auto files = storyFiles();
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    files.putFile("chars.dat", characterFileBytes({{"Lia", {0, 3}}, {"Orco", {1}}}));
    const auto before = files.fileBytes("segnalibri/inizio.segnalibro");

    const MemoryRun checked = runInMemory("verifica", files, "");
    EXPECT_NE(checked.output.find("segnalibri/inizio.segnalibro:1:1: avviso: il segnalibro \"inizio\" è di un'altra "
                                  "storia"),
              std::string::npos)
        << checked.output;
    EXPECT_NE(checked.output.find("per farne uno nuovo: riavvolgi la storia con visitreset"), std::string::npos);

    const MemoryRun run = runInMemory("componi", files, "02.txt\n01.txt\n", {"--sovrascrivi"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.errors.find("componi: avviso: il segnalibro \"inizio\" è di un'altra storia"), std::string::npos)
        << run.errors;
    EXPECT_EQ(files.fileBytes("segnalibri/inizio.segnalibro"), before);

    const MemoryRun played = runInMemory("autogioco", files, "", {"5"});
    EXPECT_EQ(played.exitStatus, 1);
    EXPECT_NE(played.errors.find("nessuna lettura fatta (per farne uno nuovo:"), std::string::npos) << played.errors;
}

}  // namespace

namespace {

// A new story in one command: every program takes it as it is.
TEST(ComponiNuova, MakesAStoryThatChecksAndPlays) {
    platform::MemoryFileSystem files("/autore");
    MemoryRunOptions here;
    here.currentFolder = "/autore";
    const MemoryRun made = runInMemory("componi", files, "", {"--nuova", "Il bosco"}, here);
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    EXPECT_TRUE(made.output.starts_with("Storia nuova in Il bosco/:\n")) << made.output;
    EXPECT_EQ(files.kindOf("/autore/Il bosco/lavoro"), platform::PathKind::Folder);

    // The same files, seen from the story's dat/.
    MemoryRunOptions inDat;
    inDat.currentFolder = "/autore/Il bosco/dat";
    platform::MemoryFileSystem dat("/autore/Il bosco/dat");
    for (const auto& [path, bytes] : files.files()) dat.putFile(path, bytes);
    EXPECT_EQ(runInMemory("verifica", dat, "", {}, inDat).output, "verifica: 0 errori, 0 avvisi\n");
    const MemoryRun read = runInMemory("narratore", dat, "", {}, inDat);
    EXPECT_EQ(read.exitStatus, 0) << read.errors;
    EXPECT_NE(read.output.find("La storia comincia qui"), std::string::npos) << read.output;
    EXPECT_EQ(runInMemory("segnalibro", dat, "", {"carica", "inizio"}, inDat).exitStatus, 0);
    EXPECT_EQ(runInMemory("componi", dat, "", {"--elenca-personaggi"}, inDat).output, "# Nome: dado\nEroe: 0\n");

    const MemoryRun again = runInMemory("componi", files, "", {"--nuova", "Il bosco"}, here);
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.errors, "componi: \"Il bosco\" esiste già: la storia nuova va in una cartella nuova\n");
}

// --dai-file lists the folder's paragraph files in number order, 100 after
// 99 and 10 after 9, and refuses a gap or two files for one number.
TEST(ComponiDaiFile, TakesTheNumberedFilesInNumberOrder) {
    platform::MemoryFileSystem files(kDat);
    for (int n = 1; n <= 101; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d%s", n, n % 2 == 0 ? "-pari.txt" : ".txt");
        files.putFile(name, std::string_view("Avanti.^e"));
    }
    files.putFile("note.txt", std::string_view("non un paragrafo"));
    files.putFile("1x.txt", std::string_view("non un paragrafo"));
    files.putFile("para.dat", parameterFileBytes({"dado"}));
    const MemoryRun run = runInMemory("componi", files, "", {"--dai-file"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, "main.adv scritto: 101 paragrafi; si comincia dal paragrafo 1 (01.txt)\n");
    const auto names = story::paragraphFileNames(*files.fileBytes("main.adv"));
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names[8], "09.txt");
    EXPECT_EQ(names[9], "10-pari.txt");
    EXPECT_EQ(names[99], "100-pari.txt");

    struct Refused {
        std::vector<std::string> removed;
        std::vector<std::string> added;
        std::string error;
    };
    const Refused refusals[] = {
        {{"05.txt"}, {}, "componi: i file dei paragrafi non vanno da 1 a 101 una volta ciascuno:\n  manca il paragrafo 5\n"
                         "main.adv non è stato scritto\n"},
        {{}, {"07-bis.txt"}, "componi: i file dei paragrafi non vanno da 1 a 101 una volta ciascuno:\n  il paragrafo 7 ha "
                             "più file: 07-bis.txt, 07.txt\nmain.adv non è stato scritto\n"},
        {{}, {"00-prologo.txt"}, "componi: i file dei paragrafi non vanno da 1 a 101 una volta ciascuno:\n  il numero 0 "
                                 "non è un paragrafo: 00-prologo.txt\nmain.adv non è stato scritto\n"},
    };
    for (const Refused& refused : refusals) {
        auto copy = files;
        for (const auto& name : refused.removed) {
            int error = 0;
            copy.remove(name, error);
        }
        for (const auto& name : refused.added) copy.putFile(name, std::string_view("x"));
        const auto before = copy.fileBytes("main.adv");
        const MemoryRun again = runInMemory("componi", copy, "", {"--dai-file", "--sovrascrivi"});
        EXPECT_EQ(again.exitStatus, 1);
        EXPECT_EQ(again.errors, refused.error);
        EXPECT_EQ(copy.fileBytes("main.adv"), before);
    }
}

// Started in the story's top folder instead of dat/, the workbench says
// "cd dat" and changes nothing.
TEST(Workbench, StartedAboveTheStorySaysCdDat) {
    platform::MemoryFileSystem files("/storia");
    files.putFile("dat/main.adv", adventureBytes({{"01.txt"}}));
    files.putFile("dat/01.txt", std::string_view("Fine.^e"));
    MemoryRunOptions top;
    top.currentFolder = "/storia";
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"verifica", {}}, {"esplora", {}}, {"autogioco", {"3"}}, {"pubblica", {}}, {"segnalibro", {"elenco"}},
        {"rinumera", {"scambia", "1", "1"}}, {"componi", {"--dai-file"}}, {"componi", {"--elenca-personaggi"}}};
    for (const auto& [program, arguments] : runs) {
        const auto before = files.files();
        const MemoryRun run = runInMemory(program, files, "", arguments, top);
        EXPECT_EQ(run.exitStatus, 1) << program;
        EXPECT_EQ(run.errors, program + ": qui non c'è main.adv, ma in dat/ sì: questa è la cartella sopra la storia. "
                                        "Avvia il programma nella cartella della storia: cd dat\n");
        EXPECT_EQ(files.files(), before) << program;
    }
}

// A jump past the end of main.adv names the file of that number that
// main.adv does not list.
TEST(Workbench, AJumpPastTheTableNamesAnUnlistedFileOfThatNumber) {
    auto files = storyFiles();
    files.putFile("02.txt", std::string_view("Fine.\n^j003"));
    files.putFile("03-grotta.txt", std::string_view("Grotta.^e"));
    EXPECT_EQ(runInMemory("verifica", files, "").output,
              "02.txt:2:3: errore: il paragrafo 3 non esiste (main.adv ne ha 2): il file \"03-grotta.txt\" ha quel "
              "numero ma main.adv non lo elenca (componi --dai-file --sovrascrivi lo aggiunge)\n"
              "verifica: 1 errore, 0 avvisi\n");
}

// The characters written from text and listed back in the same form.
TEST(ComponiPersonaggi, WrittenFromTextAndListedBack) {
    auto files = storyFiles(1, {"dado", "oro", "forza"});
    const std::string cast = "# la compagnia\nLia la Rossa: 0 3 10\n\nOrco: 0 -2\n";
    files.putFile("compagnia.txt", std::string_view(cast));
    const MemoryRun written = runInMemory("componi", files, "", {"--personaggi", "compagnia.txt"});
    ASSERT_EQ(written.exitStatus, 0) << written.errors;
    // main.adv stands at the start and there was no inizio: one is made.
    EXPECT_EQ(written.output,
              "chars.dat scritto: 2 personaggi\n"
              "segnalibro \"inizio\" creato: ogni lettura comincia con i personaggi di chars.dat\n");
    EXPECT_EQ(files.fileBytes("chars.dat"), characterFileBytes({{"Lia la Rossa", {0, 3, 10}, 3}, {"Orco", {0, -2}, 3}}));
    const auto start = startBookmarkOf(files);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->state.values[1][1], -2);
    const MemoryRun listed = runInMemory("componi", files, "", {"--elenca-personaggi"});
    EXPECT_EQ(listed.output, "# Nome: dado oro forza\nLia la Rossa: 0 3 10\nOrco: 0 -2 0\n");

    // The listing, read back from standard input, gives the same file.
    const auto before = files.fileBytes("chars.dat");
    EXPECT_EQ(runInMemory("componi", files, listed.output, {"--personaggi", "-"}).exitStatus, 0);
    EXPECT_EQ(files.fileBytes("chars.dat"), before);
}

// The golem's values rewritten: the start bookmark follows them, keeping
// its paragraph and visits, so no reading starts with the old golem; a
// reading under way with no inizio gets none.
TEST(ComponiPersonaggi, TheStartBookmarkFollowsTheNewCast) {
    auto files = storyFiles(1, {"dado", "forza"});
    files.putFile("chars.dat", characterFileBytes({{"Eroe", {0, 7}}, {"Golem", {0, 8}}}));
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    files.putFile("cast.txt", std::string_view("Eroe: 0 7\nGolem: 0 12\n"));
    const MemoryRun written = runInMemory("componi", files, "", {"--personaggi", "cast.txt"});
    ASSERT_EQ(written.exitStatus, 0) << written.errors;
    EXPECT_EQ(written.output,
              "chars.dat scritto: 2 personaggi\n"
              "segnalibro \"inizio\" portato ai valori nuovi: ogni lettura comincia con i personaggi di chars.dat\n");
    auto start = startBookmarkOf(files);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->state.values[1][1], 12);
    EXPECT_EQ(start->state.resumePointer, 1);
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");
    EXPECT_EQ(runInMemory("segnalibro", files, "", {"carica", "inizio"}).exitStatus, 0);
    EXPECT_EQ(files.fileBytes("chars.dat"), characterFileBytes({{"Eroe", {0, 7}, 2}, {"Golem", {0, 12}, 2}}));

    // A character renamed: the bookmark fitted the old cast, so it follows.
    files.putFile("cast.txt", std::string_view("Eroe: 0 7\nOrco: 0 12\n"));
    ASSERT_EQ(runInMemory("componi", files, "", {"--personaggi", "cast.txt"}).exitStatus, 0);
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");

    // A damaged bookmark is left as it is, with a word.
    files.putFile("segnalibri/inizio.segnalibro", std::string_view("segnalibro talewise 1\n"));
    const MemoryRun damaged = runInMemory("componi", files, "", {"--personaggi", "cast.txt"});
    EXPECT_EQ(damaged.exitStatus, 0);
    EXPECT_NE(damaged.errors.find("componi: avviso: il segnalibro \"inizio\" è danneggiato"), std::string::npos)
        << damaged.errors;
    EXPECT_EQ(files.fileBytes("segnalibri/inizio.segnalibro"), toBytes("segnalibro talewise 1\n"));

    auto underWay = storyFiles(2, {"dado", "forza"});
    underWay.putFile("cast.txt", std::string_view("Eroe: 0 7\n"));
    const MemoryRun noStart = runInMemory("componi", underWay, "", {"--personaggi", "cast.txt"});
    EXPECT_EQ(noStart.output, "chars.dat scritto: 1 personaggio\n");
    EXPECT_EQ(underWay.kindOf("segnalibri/inizio.segnalibro"), platform::PathKind::Missing);
}

// chars.dat edited by hand (castedit) while main.adv stands at the start:
// every program that starts readings from inizio names the difference, and
// segnalibro inizio --dal-cast brings the bookmark to the cast.
TEST(StartBookmark, ACastThatDiffersIsNamedByEveryProgramAndBroughtTogether) {
    auto files = storyFiles(1, {"dado", "forza"});
    files.putFile("chars.dat", characterFileBytes({{"Eroe", {0, 7}}, {"Golem", {0, 8}}}));
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    files.putFile("chars.dat", characterFileBytes({{"Eroe", {0, 7}}, {"Golem", {0, 12}}}));
    const std::string named = "il segnalibro \"inizio\" non ha i valori di chars.dat: Golem forza 8 (chars.dat 12);";
    const MemoryRunOptions options = withPlayer(files);
    for (const auto& [program, arguments] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"verifica", {}}, {"esplora", {}}, {"autogioco", {"3"}}, {"pubblica", {}}}) {
        const MemoryRun run = runInMemory(program, files, "", arguments, options);
        EXPECT_NE((run.output + run.errors).find(named), std::string::npos) << program << "\n" << run.output << run.errors;
    }

    const MemoryRun brought = runInMemory("segnalibro", files, "", {"inizio", "--dal-cast"});
    ASSERT_EQ(brought.exitStatus, 0) << brought.errors;
    EXPECT_EQ(brought.output, "segnalibro \"inizio\" con i valori di chars.dat, dal: paragrafo 1 (01.txt)\n");
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");
    EXPECT_EQ(runInMemory("esplora", files, "").errors, "");
}

// A bookmark prepared at a paragraph with chosen values, and the explorer and
// the play-tester started from it.
TEST(StartBookmark, PreparedAtAParagraphAndExploredFromThere) {
    auto files = storyFiles(1, {"dado", "forza"});
    files.putFile("01.txt", std::string_view("Inizio.\n^s1002"));
    files.putFile("02.txt", std::string_view("Forza ^v001001.\n^<001001000Debole.^@^e"));
    const MemoryRun prepared =
        runInMemory("segnalibro", files, "", {"prepara", "prova", "--paragrafo", "2", "--valore", "Lia:forza=-4"});
    ASSERT_EQ(prepared.exitStatus, 0) << prepared.errors;
    EXPECT_EQ(prepared.output, "segnalibro \"prova\" preparato dai valori di chars.dat, al: paragrafo 2 (02.txt)\n");

    const MemoryRun explored = runInMemory("esplora", files, "", {"--da", "prova"});
    EXPECT_NE(explored.output.find("Ogni lettura comincia dal segnalibro prova (segnalibri/prova.segnalibro)."),
              std::string::npos)
        << explored.output << explored.errors;
    EXPECT_NE(explored.output.find("1 Lia, forza: -4 .. -4\n"), std::string::npos) << explored.output;
    EXPECT_NE(explored.output.find("Finali:\n  paragrafo 2"), std::string::npos) << explored.output;
    const MemoryRun played = runInMemory("autogioco", files, "", {"2", "--da", "prova"});
    EXPECT_NE(played.output.find("Ogni lettura comincia dal segnalibro prova"), std::string::npos) << played.output;

    struct Refused {
        std::vector<std::string> arguments;
        std::string error;
        int status;
    };
    const Refused refusals[] = {
        {{"prepara", "x", "--paragrafo", "3"}, "segnalibro: il paragrafo 3 non c'è: main.adv ne ha 2\n", 1},
        {{"prepara", "x", "--paragrafo", "1", "--valore", "Orco:forza=1"},
         "segnalibro: --valore \"Orco:forza=1\": chars.dat non ha il personaggio \"Orco\"\n", 1},
        {{"prepara", "x", "--paragrafo", "1", "--valore", "1:oro=1"},
         "segnalibro: --valore \"1:oro=1\": para.dat non nomina il valore \"oro\" (un nome o un indice da 0 a 29)\n", 1},
        {{"prepara", "x", "--paragrafo", "1", "--valore", "Lia:1=tre"},
         "segnalibro: --valore \"Lia:1=tre\": \"tre\" non è un numero intero\n", 1},
        {{"prepara", "x", "--paragrafo", "1", "--valore", "Lia=1"},
         "segnalibro: --valore \"Lia=1\": si scrive PERSONAGGIO:VALORE=NUMERO (Eroe:forza=7)\n", 1},
    };
    for (const Refused& refused : refusals) {
        const MemoryRun run = runInMemory("segnalibro", files, "", refused.arguments);
        EXPECT_EQ(run.exitStatus, refused.status) << refused.error;
        EXPECT_EQ(run.errors, refused.error);
        EXPECT_EQ(files.kindOf("segnalibri/x.segnalibro"), platform::PathKind::Missing);
    }
    const MemoryRun missing = runInMemory("esplora", files, "", {"--da", "nessuno"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.errors, "esplora: il segnalibro \"nessuno\" non esiste: nessuna lettura fatta\n");
}

TEST(ComponiPersonaggi, ATextWithAMistakeChangesNothing) {
    struct Case {
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"Lia 0 3\n", "riga 1: manca ':' dopo il nome (Nome: valore valore ...)"},
        {"Lia: 0 tre\n", "riga 1: \"tre\" non è un numero intero"},
        {"Lia: 0\n: 1\n", "riga 2: il nome è vuoto"},
        {"Lia: 0\n# altro\nLia: 1\n", "riga 3: il personaggio \"Lia\" c'è già"},
        {"Lia: 1 2 3\n", "riga 1: \"Lia\" ha 3 valori, ma para.dat ne nomina 2"},
        {"Lia: 99999999999\n", "riga 1: \"99999999999\" non è un numero intero"},
        {std::string(50, 'n') + ": 1\n", "riga 1: il nome \"" + std::string(50, 'n') + "\" supera i 49 byte di chars.dat"},
    };
    for (const Case& c : cases) {
        auto files = storyFiles();
        const auto before = files.fileBytes("chars.dat");
        const MemoryRun run = runInMemory("componi", files, c.text, {"--personaggi", "-"});
        EXPECT_EQ(run.exitStatus, 1) << c.text;
        EXPECT_EQ(run.errors, "componi: -: " + c.problem + ": chars.dat non è cambiato\n") << c.text;
        EXPECT_EQ(files.fileBytes("chars.dat"), before) << c.text;
    }
}

}  // namespace

namespace {

// In the Windows zip the player lies in web/ beside the programs.
TEST(PubblicaStart, FindsThePlayerBesideTheProgram) {
    auto files = storyFiles();
    const MemoryRun run = runInMemory("pubblica", files, "", {}, withPlayer(files, "/zip", "/zip"));
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(files.kindOf("storia.html"), platform::PathKind::File);
}

}  // namespace

namespace {

// A three-paragraph story for rinumera: 1 chooses 2 or 3, 2 jumps to 3.
platform::MemoryFileSystem renumberingStory() {
    platform::MemoryFileSystem files(kDat);
    files.putFile("a.txt", std::string_view("Via.^s2002003"));
    files.putFile("b.txt", std::string_view("Bosco.^j003"));
    files.putFile("c.txt", std::string_view("Fine.^e"));
    files.putFile("main.adv", adventureBytes({{"a.txt", 1}, {"b.txt", 2}, {"c.txt"}}, 2));
    files.putFile("chars.dat", characterFileBytes({{"Lia", {0, 3}}}));
    files.putFile("para.dat", parameterFileBytes({"dado", "oro"}));
    return files;
}

TEST(Rinumera, SwapsTwoParagraphsEverywhereAtOnce) {
    auto files = renumberingStory();
    ASSERT_EQ(runInMemory("segnalibro", files, "", {"salva", "inizio"}).exitStatus, 0);
    const auto before = files.files();
    const MemoryRun dryRun = runInMemory("rinumera", files, "", {"scambia", "2", "3", "--prova"});
    EXPECT_EQ(dryRun.exitStatus, 0) << dryRun.errors;
    EXPECT_EQ(dryRun.output,
              "Paragrafi che cambiano numero:\n  2 -> 3  b.txt\n  3 -> 2  c.txt\n"
              "Salti e scelte riscritti: 3, in 2 file\nProva: nessun file è cambiato.\n");
    EXPECT_EQ(files.files(), before);

    const MemoryRun run = runInMemory("rinumera", files, "", {"scambia", "2", "3"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(run.output.ends_with("Fatto: 4 file riscritti insieme.\n")) << run.output;
    EXPECT_EQ(toString(*files.fileBytes("a.txt")), "Via.^s2003002");
    EXPECT_EQ(toString(*files.fileBytes("b.txt")), "Bosco.^j002");
    EXPECT_EQ(files.fileBytes("main.adv"), adventureBytes({{"a.txt", 1}, {"c.txt"}, {"b.txt", 2}}, 3));
    const auto start = startBookmarkOf(files);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->state.visits, (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");

    // Every new file is written and synced, and the journal too, before the
    // first rename; the journal goes last.
    const std::vector<std::string>& log = files.log();
    const std::size_t journal = positionOf(log, "sync /storia/dat/rinumera.diario");
    const std::size_t firstRename = static_cast<std::size_t>(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& e) { return e.starts_with("rinomina ") && e.find(".rinumera ") != std::string::npos; }) -
        log.begin());
    EXPECT_LT(positionOf(log, "sync /storia/dat/a.txt.rinumera"), journal);
    EXPECT_LT(positionOf(log, "sync /storia/dat/main.adv.rinumera"), journal);
    EXPECT_LT(journal, firstRename);
    EXPECT_EQ(log.back(), "cancella /storia/dat/rinumera.diario");
    EXPECT_EQ(files.kindOf("rinumera.diario"), platform::PathKind::Missing);
}

TEST(Rinumera, RefusesWhatWouldBreakTheStory) {
    auto files = renumberingStory();
    const auto before = files.files();
    const MemoryRun referenced = runInMemory("rinumera", files, "", {"togli", "3"});
    EXPECT_EQ(referenced.exitStatus, 1);
    EXPECT_EQ(referenced.errors,
              "rinumera: al paragrafo 3 portano ancora i paragrafi 1, 2: cambia prima i loro salti e scelte; nulla è "
              "cambiato\n");
    EXPECT_EQ(runInMemory("rinumera", files, "", {"sposta", "1", "9"}).exitStatus, 2);
    EXPECT_EQ(runInMemory("rinumera", files, "", {"scambia", "1"}).exitStatus, 2);
    EXPECT_EQ(files.files(), before);
}

// A new paragraph is inserted although nothing leads to it yet and its own
// jump is still to be written; a rewrite that breaks what was there is still
// refused.
TEST(Rinumera, InsertsANewParagraph) {
    auto files = renumberingStory();
    files.putFile("nuovo.txt", std::string_view("Un ponte.^j009"));
    const MemoryRun run = runInMemory("rinumera", files, "", {"inserisci", "2", "nuovo.txt"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("  nuovo -> 2  nuovo.txt\n"), std::string::npos) << run.output;
    EXPECT_EQ(story::paragraphFileNames(*files.fileBytes("main.adv")),
              (std::vector<std::string>{"a.txt", "nuovo.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(toString(*files.fileBytes("a.txt")), "Via.^s2003004");

    const MemoryRun missing = runInMemory("rinumera", files, "", {"inserisci", "5", "manca.txt"});
    EXPECT_EQ(missing.exitStatus, 0) << missing.errors;
    EXPECT_EQ(missing.errors, "rinumera: avviso: il file \"manca.txt\" non esiste (ancora)\n");
}

// A story whose files are named with their number alone.
platform::MemoryFileSystem numberedStory() {
    platform::MemoryFileSystem files(kDat);
    files.putFile("01.txt", std::string_view("Via.^s3002003004"));
    files.putFile("02.txt", std::string_view("Bosco.^j004"));
    files.putFile("03.txt", std::string_view("Lago.^j004"));
    files.putFile("04.txt", std::string_view("Fine.^e"));
    files.putFile("main.adv", adventureBytes({{"01.txt"}, {"02.txt"}, {"03.txt"}, {"04.txt"}}));
    files.putFile("chars.dat", characterFileBytes({{"Lia", {0, 3}}}));
    files.putFile("para.dat", parameterFileBytes({"dado", "oro"}));
    return files;
}

// Names that are numbers alone follow their paragraphs, also when two swap
// names; a removed paragraph's file goes to tolti/, out of "ls ??-*.txt".
TEST(Rinumera, FilesNamedWithTheirNumberAloneFollowAndARemovedOneIsPutAside) {
    auto files = numberedStory();
    const MemoryRun swapped = runInMemory("rinumera", files, "", {"scambia", "2", "3"});
    ASSERT_EQ(swapped.exitStatus, 0) << swapped.errors;
    EXPECT_EQ(story::paragraphFileNames(*files.fileBytes("main.adv")),
              (std::vector<std::string>{"01.txt", "02.txt", "03.txt", "04.txt"}));
    EXPECT_EQ(toString(*files.fileBytes("02.txt")), "Lago.^j004");
    EXPECT_EQ(toString(*files.fileBytes("03.txt")), "Bosco.^j004");
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");

    const MemoryRun shuffled = runInMemory("rinumera", files, "", {"--mescola", "7"});
    ASSERT_EQ(shuffled.exitStatus, 0) << shuffled.errors;
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");

    files = numberedStory();
    files.putFile("01.txt", std::string_view("Via.^s2002004"));
    const std::string gone = toString(*files.fileBytes("03.txt"));
    const MemoryRun removed = runInMemory("rinumera", files, "", {"togli", "3"});
    ASSERT_EQ(removed.exitStatus, 0) << removed.errors;
    EXPECT_NE(removed.output.find("Il file del paragrafo tolto va in tolti/03.txt"), std::string::npos)
        << removed.output;
    EXPECT_EQ(story::paragraphFileNames(*files.fileBytes("main.adv")),
              (std::vector<std::string>{"01.txt", "02.txt", "03.txt"}));
    EXPECT_EQ(toString(*files.fileBytes("tolti/03.txt")), gone);
    EXPECT_EQ(toString(*files.fileBytes("03.txt")), "Fine.^e");
    EXPECT_EQ(toString(*files.fileBytes("01.txt")), "Via.^s2002003");
    EXPECT_EQ(toString(*files.fileBytes("02.txt")), "Bosco.^j003");
    EXPECT_EQ(runInMemory("verifica", files, "").output, "verifica: 0 errori, 0 avvisi\n");
}

// A new number that makes a name longer than main.adv holds is refused,
// naming the file.
TEST(Rinumera, ANameThatWouldGrowPastNineteenBytesIsNamed) {
    platform::MemoryFileSystem files(kDat);
    std::vector<Paragraph> table;
    for (int n = 1; n <= 10; ++n) {
        const std::string name = std::to_string(n) + (n == 9 ? "-la-torre-nera.txt" : ".txt");
        files.putFile(name, std::string_view(n == 10 ? "Fine.^e" : "Avanti.^j010"));
        table.push_back({name});
    }
    files.putFile("main.adv", adventureBytes(table));
    files.putFile("chars.dat", characterFileBytes({{"Lia", {0, 3}}}));
    files.putFile("para.dat", parameterFileBytes({"dado", "oro"}));
    const auto before = files.files();
    const MemoryRun run = runInMemory("rinumera", files, "", {"sposta", "9", "10"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors,
              "rinumera: il file \"9-la-torre-nera.txt\" del paragrafo 9 diventerebbe \"10-la-torre-nera.txt\", più "
              "lungo dei 19 byte che main.adv può contenere: accorcia il nome prima di rinumerare: nulla è cambiato\n");
    EXPECT_EQ(files.files(), before);
}

// A rinumera cut short after its journal: the next one puts every waiting
// file in place first.
TEST(Rinumera, CompletesOneThatWasInterrupted) {
    auto files = renumberingStory();
    files.putFile("b.txt.rinumera", std::string_view("Bosco nuovo.^j003"));
    files.putFile("c.txt.rinumera", std::string_view("Fine.^e"));
    files.putFile("d.txt", std::string_view("Vecchio."));
    files.putFile("e.txt", std::string_view("Tolto."));
    files.putFile("rinumera.diario", std::string_view(">e.txt\ttolti/e.txt\n+a.txt\n+b.txt\n+c.txt\n-d.txt\n"));
    const MemoryRun run = runInMemory("rinumera", files, "", {"--mescola", "5"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(run.output.starts_with("Completato un rinumera interrotto")) << run.output;
    EXPECT_EQ(files.kindOf("b.txt.rinumera"), platform::PathKind::Missing);
    EXPECT_EQ(files.kindOf("rinumera.diario"), platform::PathKind::Missing);
    EXPECT_EQ(files.kindOf("d.txt"), platform::PathKind::Missing);
    EXPECT_NE(toString(*files.fileBytes("b.txt")).find("Bosco nuovo."), std::string::npos);
    EXPECT_EQ(files.kindOf("e.txt"), platform::PathKind::Missing);
    EXPECT_EQ(toString(*files.fileBytes("tolti/e.txt")), "Tolto.");
}

}  // namespace

namespace {

// The checker's report table in process, as the whole-program tests run it.
class ReportInMemory : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportInMemory, WholeReportAndStatus) {
    const ReportCase& c = GetParam();
    platform::MemoryFileSystem files(kDat);
    for (const auto& [name, bytes] : storyFileBytes(reportStory(c))) files.putFile(name, bytes);
    const MemoryRun run = runInMemory("verifica", files, "");
    EXPECT_EQ(run.output, c.report);
    EXPECT_EQ(run.exitStatus, c.status);
}

INSTANTIATE_TEST_SUITE_P(Verifica, ReportInMemory, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
