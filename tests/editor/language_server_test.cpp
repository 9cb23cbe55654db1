// The language server's engine in process: the message layer on hostile
// bytes, and the server on a story in memory, as an editor drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "checker/story_check.h"
#include "console/input.h"
#include "editor/language_server.h"
#include "editor/lsp_transport.h"
#include "narrator/script.h"
#include "story_builder.h"

namespace {

using editor::IncomingMessage;
using editor::Json;
using Kind = IncomingMessage::Kind;

// Collects messages up to and including the first End. The loop ends only when readMessage gives
// End, which each case relies on.
std::vector<IncomingMessage> readAll(const std::string& bytes) {
    console::StringInput input(bytes);
    std::vector<IncomingMessage> messages;
    for (;;) {
        messages.push_back(editor::readMessage(input));
        if (messages.back().kind == Kind::End) return messages;
    }
}

// After a bad header block, the reader gives Malformed and then finds the next good message. An
// oversized length gives Malformed and skips the rest. A length running past the input gives only
// End.
TEST(LspTransport, MessagesAreFoundWhateverComesBetweenThem) {
    const std::string good = editor::framed("{\"a\":1}");
    const struct {
        const char* name;
        std::string bytes;
        std::vector<Kind> kinds;
    } cases[] = {
        {"two in a row, with other headers and any case",
         good + "content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
         {Kind::Message, Kind::Message, Kind::End}},
        {"lines ended by \\n alone", "Content-Length: 2\n\n{}", {Kind::Message, Kind::End}},
        {"no length", "Content-Type: x\r\n\r\n" + good, {Kind::Malformed, Kind::Message, Kind::End}},
        {"a length that is no number", "Content-Length: 12a\r\n\r\n" + good, {Kind::Malformed, Kind::Message, Kind::End}},
        {"a header with no colon", "Content-Length 2\r\n\r\n" + good, {Kind::Malformed, Kind::Message, Kind::End}},
        {"a header line that never ends", "X: " + std::string(100'000, 'x') + "\r\n\r\n" + good,
         {Kind::Malformed, Kind::Message, Kind::End}},
        {"a length past the largest taken", "Content-Length: 99999999999\r\n\r\n{}", {Kind::Malformed, Kind::End}},
        {"a length that lies: the input ends first", "Content-Length: 50\r\n\r\n{}", {Kind::End}},
        {"the input ends in the headers", "Content-Length: 2\r\n", {Kind::End}},
        {"nothing", "", {Kind::End}},
    };
    for (const auto& c : cases) {
        const auto messages = readAll(c.bytes);
        std::vector<Kind> kinds;
        for (const auto& m : messages) kinds.push_back(m.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
    // The body is exactly the bytes Content-Length counted. The End for a length that lies carries
    // a problem text naming that length.
    const auto messages = readAll(good);
    EXPECT_EQ(messages[0].body, "{\"a\":1}");
    EXPECT_EQ(readAll("Content-Length: 50\r\n\r\n{}")[0].problem,
              "l'ingresso finisce dentro un messaggio (Content-Length 50)");
}

// fileUri percent-encodes the space and each UTF-8 byte of "è". pathOfUri takes an empty host or
// localhost and either case of hex. It refuses other schemes, other hosts, a cut-short escape and
// an encoded zero byte.
TEST(LspUris, PathsGoToUrisAndBack) {
    EXPECT_EQ(editor::fileUri("/storie/la mia/dat/p1.txt"), "file:///storie/la%20mia/dat/p1.txt");
    EXPECT_EQ(editor::fileUri("/è"), "file:///%C3%A8");
    EXPECT_EQ(editor::pathOfUri("file:///storie/la%20mia/p1.txt"), "/storie/la mia/p1.txt");
    EXPECT_EQ(editor::pathOfUri("file://localhost/a"), "/a");
    EXPECT_EQ(editor::pathOfUri("file:///%c3%a8"), "/è");
    EXPECT_FALSE(editor::pathOfUri("untitled:1"));
    EXPECT_FALSE(editor::pathOfUri("file://altro/a"));
    EXPECT_FALSE(editor::pathOfUri("file:///a%2"));
    EXPECT_FALSE(editor::pathOfUri("file:///a%00b"));
}

const std::string kFolder = "/storia/dat";
std::string uri(const std::string& name) { return editor::fileUri(kFolder + "/" + name); }

// Drives a LanguageServer over an in-memory story with one character, Lia, and two parameter
// names. The constructor sends initialize as id 1 and keeps the positionEncoding the server chose.
// answer.at(0) throws if initialize got no answer.
class Server {
public:
    explicit Server(std::vector<std::pair<std::string, std::string>> texts, Json capabilities = Json::object())
        : story_{std::move(texts), {{"Lia", {0, 7}}}, {"dado", "coraggio"}},
          server_(kFolder, testing_support::storyInMemory(story_)) {
        const auto answer = send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                                  {"params", {{"capabilities", std::move(capabilities)}}}});
        encoding_ = answer.at(0)["result"]["capabilities"]["positionEncoding"];
    }
    std::vector<Json> send(const Json& message) { return server_.handle(message); }
    // Ids go on from lastId_, so the first ask after initialize uses id 2. Exactly one answer is
    // expected, and a null Json is returned when none came.
    Json ask(const std::string& method, Json params) {
        const auto answers = send({{"jsonrpc", "2.0"}, {"id", ++lastId_}, {"method", method}, {"params", std::move(params)}});
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? Json() : answers[0];
    }
    // A notification has no id; what comes back is whatever the server sends on its own, such as
    // publishDiagnostics.
    std::vector<Json> tell(const std::string& method, Json params) {
        return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }
    // The same params serve definition, hover, references and completion, and only the result
    // member is returned.
    Json at(const std::string& method, const std::string& name, int line, int character) {
        return ask(method, {{"textDocument", {{"uri", uri(name)}}},
                            {"position", {{"line", line}, {"character", character}}},
                            {"context", {{"includeDeclaration", true}}}})["result"];
    }
    editor::LanguageServer& server() { return server_; }
    const testing_support::StoryText& story() const { return story_; }
    const std::string& encoding() const { return encoding_; }

private:
    // story_ is declared before server_ so it is built first; server_ is constructed from
    // storyInMemory(story_) in the initializer list.
    testing_support::StoryText story_;
    editor::LanguageServer server_;
    std::string encoding_;
    int lastId_ = 1;
};

// In p1, "^s2002003" is a choice of 2 leading to paragraphs 2 and 3. p2 names character 1 and
// value ^v001001, then jumps to 3. p3 is plain text.
const std::vector<std::pair<std::string, std::string>> kStory = {
    {"p1.txt", "Inizio.\n^s2002003"},
    {"p2.txt", "Nel bosco ^n001 ha coraggio ^v001001.\n^j003"},
    {"p3.txt", "Fine è qui."},
};

// What the editor is told of a file: its diagnostics' lines, characters
// and messages.
std::vector<std::tuple<int, int, std::string>> diagnosticsFor(const std::vector<Json>& messages, const std::string& name) {
    // Only the first publishDiagnostics for the file's uri is read. If none came, a failure is
    // added, so an empty result from a found message means the file's diagnostics were cleared.
    for (const Json& message : messages) {
        if (message.value("method", "") != "textDocument/publishDiagnostics" || message["params"]["uri"] != uri(name)) continue;
        std::vector<std::tuple<int, int, std::string>> found;
        for (const Json& d : message["params"]["diagnostics"]) {
            found.emplace_back(d["range"]["start"]["line"], d["range"]["start"]["character"], d["message"]);
        }
        return found;
    }
    ADD_FAILURE() << "nothing told of " << name;
    return {};
}

TEST(LanguageServer, DiagnosticsFollowTheTextAsItIsTyped) {
    Server server(kStory);
    // The client offered no position encodings, and the server answers with "utf-16".
    EXPECT_EQ(server.encoding(), "utf-16");
    // Typed into an error: the checker's own message, at its place.
    const std::string broken = "Nel bosco.\nÈ tardi: ^j009";
    const auto opened = server.tell("textDocument/didOpen", {{"textDocument", {{"uri", uri("p2.txt")}, {"text", broken}}}});
    auto edited = server.story();
    edited.paragraphTexts[1].second = broken;
    // The expected list comes from running the checker directly on the same edited story. Its
    // positions are 1-based while the editor's are 0-based, hence the "- 1".
    const checker::StoryCheck expected = checker::checkStory(testing_support::storyInMemory(edited));
    std::vector<std::tuple<int, int, std::string>> wanted;
    for (const auto& d : expected.diagnostics) {
        if (d.file == "p2.txt") wanted.emplace_back(d.position.line - 1, d.position.column - 1, d.message);
    }
    // Without this the comparison could pass on two empty lists.
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(diagnosticsFor(opened, "p2.txt"), wanted);

    // Mended: the file's diagnostics are cleared.
    const auto mended = server.tell("textDocument/didChange",
                                    {{"textDocument", {{"uri", uri("p2.txt")}, {"version", 2}}},
                                     {"contentChanges", {{{"text", kStory[1].second}}}}});
    EXPECT_TRUE(diagnosticsFor(mended, "p2.txt").empty());

    // A file changed on disk is checked again, the open text still in place.
    auto onDisk = server.story();
    onDisk.paragraphTexts[2].second = "Fine.^j042";
    // p3 now jumps to paragraph 42, which does not exist, and replaceFiles returns exactly one
    // diagnostic for it.
    const auto changed = server.server().replaceFiles(testing_support::storyInMemory(onDisk));
    EXPECT_EQ(diagnosticsFor(changed, "p3.txt").size(), 1u);
}

TEST(LanguageServer, NumbersLeadToTheirParagraphsAndBack) {
    Server server(kStory);
    server.tell("textDocument/didOpen", {{"textDocument", {{"uri", uri("p1.txt")}, {"text", kStory[0].second}}}});
    // "^s2002003": option 2's field is characters 6 to 8 of line 1.
    EXPECT_EQ(server.at("textDocument/definition", "p1.txt", 1, 7)["uri"], uri("p3.txt"));
    // Character 3 falls in option 1's field "002", which leads to p2.
    EXPECT_EQ(server.at("textDocument/definition", "p1.txt", 1, 3)["uri"], uri("p2.txt"));
    EXPECT_TRUE(server.at("textDocument/definition", "p1.txt", 0, 2).is_null());  // plain text

    // Who leads to paragraph 3: the choice in p1 and the jump in p2.
    const Json leading = server.at("textDocument/references", "p3.txt", 0, 0);
    ASSERT_EQ(leading.size(), 2u);
    EXPECT_EQ(leading[0]["uri"], uri("p1.txt"));
    EXPECT_EQ(leading[0]["range"]["start"], Json({{"line", 1}, {"character", 0}}));
    EXPECT_EQ(leading[0]["range"]["end"], Json({{"line", 1}, {"character", 9}}));
    EXPECT_EQ(leading[1]["uri"], uri("p2.txt"));
}

TEST(LanguageServer, HoverSaysWhatAnOperandNames) {
    Server server(kStory);
    const struct {
        int line, character;
        const char* shown;
    } cases[] = {
        {0, 13, "Personaggio 1: Lia"},
        {0, 34, "Valore 1: coraggio, di Lia: all'inizio 7"},
        {1, 3, "Paragrafo 3: p3.txt\nFine è qui."},
        {1, 1, "^jPPP: salta al paragrafo PPP."},
    };
    // On "Nel bosco ^n001 ha coraggio ^v001001.", character 13 is inside "001" (12 to 14) and 34
    // is inside the value field "001" (33 to 35). On "^j003", character 3 is in the number and 1
    // is on the command letter, which gives the command's description.
    for (const auto& c : cases) {
        const Json found = server.at("textDocument/hover", "p2.txt", c.line, c.character);
        ASSERT_TRUE(found.is_object()) << c.shown;
        EXPECT_EQ(found["contents"]["value"], std::string(c.shown));
    }
    // Character 3 is plain text, so hover gives null.
    EXPECT_TRUE(server.at("textDocument/hover", "p2.txt", 0, 3).is_null());
}

TEST(LanguageServer, HintsAndSymbolsNameWhatTheNumbersMean) {
    Server server(kStory);
    auto document = [](const std::string& name) { return Json{{"textDocument", {{"uri", uri(name)}}}}; };
    // "Nel bosco ^n001 ha coraggio ^v001001.\n^j003"
    const Json hints = server.ask("textDocument/inlayHint", document("p2.txt"))["result"];
    std::vector<std::tuple<int, int, std::string>> shown;
    for (const Json& h : hints) shown.emplace_back(h["position"]["line"], h["position"]["character"], h["label"]);
    EXPECT_EQ(shown, (std::vector<std::tuple<int, int, std::string>>{
                         {0, 15, "Lia"}, {0, 36, "Lia \u00b7 coraggio"}, {1, 5, "p3.txt"}}));

    const Json symbols = server.ask("textDocument/documentSymbol", document("p1.txt"))["result"];
    ASSERT_EQ(symbols.size(), 1u);
    // p1's one choice becomes a symbol with a child for each option.
    EXPECT_EQ(symbols[0]["name"], "scelta fra 2 opzioni");
    ASSERT_EQ(symbols[0]["children"].size(), 2u);
    EXPECT_EQ(symbols[0]["children"][1]["name"], "2: paragrafo 3 (p3.txt)");

    // The uppercase "P2" still finds the paragraph whose name has "p2.txt", and an empty query
    // lists all three paragraphs.
    const Json everywhere = server.ask("workspace/symbol", {{"query", "P2"}})["result"];
    ASSERT_EQ(everywhere.size(), 1u);
    EXPECT_EQ(everywhere[0]["name"], "paragrafo 2 p2.txt");
    EXPECT_EQ(server.ask("workspace/symbol", {{"query", ""}})["result"].size(), 3u);
}

// A change that comes late, with an older version than the text held, does
// not put an older text back: the diagnostics stay those of the newer one.
TEST(LanguageServer, ALateChangeDoesNotReplaceANewerText) {
    Server server(kStory);
    auto change = [&](int version, const std::string& text) {
        return server.tell("textDocument/didChange", {{"textDocument", {{"uri", uri("p2.txt")}, {"version", version}}},
                                                      {"contentChanges", {{{"text", text}}}}});
    };
    server.tell("textDocument/didOpen",
                {{"textDocument", {{"uri", uri("p2.txt")}, {"version", 1}, {"text", kStory[1].second}}}});
    // Version 3 jumps to the missing paragraph 9 and gets one diagnostic.
    EXPECT_EQ(diagnosticsFor(change(3, "Nel bosco.^j009"), "p2.txt").size(), 1u);
    // Version 2 is older than the held 3, so the change is dropped and nothing is sent.
    EXPECT_TRUE(change(2, kStory[1].second).empty());  // late: nothing to tell
    const Json hover = server.at("textDocument/hover", "p2.txt", 0, 12);
    // Character 12 of "Nel bosco.^j009" is inside "009". The hover still speaks of paragraph 9,
    // which shows the version 3 text is the one kept.
    EXPECT_NE(hover["contents"]["value"].dump().find("9"), std::string::npos) << hover.dump();
    EXPECT_TRUE(diagnosticsFor(change(4, kStory[1].second), "p2.txt").empty());

    editor::OpenTexts texts;
    // put refuses an older version and keeps the text it holds. A put with no version is taken,
    // and after it any version is accepted. close removes the entry, so find gives nullptr.
    EXPECT_TRUE(texts.put("a.txt", "uno", 5));
    EXPECT_FALSE(texts.put("a.txt", "vecchio", 4));
    EXPECT_EQ(texts.find("a.txt")->text, "uno");
    EXPECT_TRUE(texts.put("a.txt", "senza versione", std::nullopt));
    EXPECT_TRUE(texts.put("a.txt", "due", 1));  // after a text with no version, any version goes
    texts.close("a.txt");
    EXPECT_EQ(texts.find("a.txt"), nullptr);
}

TEST(LanguageServer, CompletionOffersCommandsAndParagraphs) {
    Server server(kStory);
    auto complete = [&](const std::string& text, int character) {
        // p3 is reopened with the new text before each completion, so every call completes on that
        // text alone.
        server.tell("textDocument/didOpen", {{"textDocument", {{"uri", uri("p3.txt")}, {"text", text}}}});
        std::vector<std::string> labels;
        for (const Json& item : server.at("textDocument/completion", "p3.txt", 0, character)) labels.push_back(item["label"]);
        return labels;
    };
    // Every command of the script's table, none twice.
    const auto commands = complete("Fine ^", 6);
    // The list has as many entries as kCommandForms, and each letter appears exactly once, so no
    // command is missing or repeated.
    ASSERT_EQ(commands.size(), std::size(narrator::kCommandForms));
    for (const narrator::CommandForm& form : narrator::kCommandForms) {
        EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("^") + form.letter), 1) << form.letter;
    }
    const std::vector<std::string> paragraphs = {"001", "002", "003"};
    EXPECT_EQ(complete("Fine ^j0", 8), paragraphs);
    // Cursor 11 is at the end of the first option's full field "001", and paragraphs are still
    // offered. Cursor 12 is in the second field. "^s1" declares one option, so its "0" after "001"
    // is no field and gets nothing.
    EXPECT_EQ(complete("Fine ^s2001", 11), paragraphs);   // the first field, whole: completed again
    EXPECT_EQ(complete("Fine ^s20010", 12), paragraphs);  // the second option's field
    EXPECT_TRUE(complete("Fine ^s10010", 12).empty());    // a choice of one has no second field
    EXPECT_TRUE(complete("Fine 0", 6).empty());
}

// The explorer on the texts as they stand in the editor: its findings are
// diagnostics with their paths, until the next edit.
TEST(LanguageServer, TheExplorerRunsOnTheOpenTexts) {
    // p2 shows a "^1…~" part only on the first visit, then offers one option back to paragraph 1.
    // Opening p1 as "^s1002" leaves paragraph 3 unreachable.
    Server server({{"p1.txt", "Inizio.\n^s2002003"}, {"p2.txt", "^1Solo la prima volta.~Bosco.^s1001"}, {"p3.txt", "Fine."}});
    // Option 1 of paragraph 2 leads back to paragraph 1: now a loop with no end.
    server.tell("textDocument/didOpen",
                {{"textDocument", {{"uri", uri("p1.txt")}, {"text", "Inizio.\n^s1002"}}}});
    // The explorer is run through workspace/executeCommand; the first answer is the summary
    // result, and the diagnostics it finds come in the same answers.
    const auto answers = server.send({{"jsonrpc", "2.0"}, {"id", 40}, {"method", "workspace/executeCommand"},
                                      {"params", {{"command", "redattore.esplora"}, {"arguments", Json::array()}}}});
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0]["result"], "esplorazione completa, 2 stati: 0 guasti, 1 letture senza uscita, 1 paragrafi e 0 sezioni mai raggiunti");
    std::vector<std::string> messages;
    for (const auto& [line, character, message] : diagnosticsFor(answers, "p1.txt")) messages.push_back(message);
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "una lettura resta qui senza uscita: nessun finale si raggiunge più (all'inizio della lettura)"),
              messages.end());
    // Never entered, as esplora says; unreachable and with no way out, as verifica says.
    EXPECT_EQ(diagnosticsFor(answers, "p3.txt").size(), 3u);

    const auto edited = server.tell("textDocument/didChange", {{"textDocument", {{"uri", uri("p1.txt")}}},
                                                              {"contentChanges", {{{"text", "Inizio.\n^s2002003"}}}}});
    EXPECT_TRUE(diagnosticsFor(edited, "p1.txt").empty());
    // An unknown command name is answered with -32602, the JSON-RPC invalid-params code.
    EXPECT_EQ(server.ask("workspace/executeCommand", {{"command", "altro"}})["error"]["code"], -32602);
}

// "è" is one UTF-16 unit and two bytes; the emoji two units and four bytes.
TEST(LanguageServer, CharactersAreCountedAsTheClientAgreed) {
    // With UTF-16, "è" is 1 unit and the emoji 2, so "^" is at 3 and "002" at 5 to 7. Character 3
    // is on "^", not in the field, and gives null. In UTF-8, "è" is 2 bytes and the emoji 4, so
    // "002" starts at 8.
    const std::vector<std::pair<std::string, std::string>> texts = {{"p1.txt", "è😀^j002"}, {"p2.txt", "Fine."}};
    Server utf16(texts);
    EXPECT_EQ(utf16.at("textDocument/definition", "p1.txt", 0, 5)["uri"], uri("p2.txt"));
    EXPECT_TRUE(utf16.at("textDocument/definition", "p1.txt", 0, 3).is_null());
    // The client lists utf-8 first, and the server takes it.
    Server utf8(texts, {{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}});
    EXPECT_EQ(utf8.encoding(), "utf-8");
    EXPECT_EQ(utf8.at("textDocument/definition", "p1.txt", 0, 8)["uri"], uri("p2.txt"));
}

TEST(LanguageServer, WrongMessagesGetAnErrorAndNothingElse) {
    Server server(kStory);
    auto codeOf = [&](std::string_view body) {
        const auto answers = server.server().handleBody(body);
        // Gives 0 unless there is exactly one answer and it holds an error.
        return answers.size() == 1 && answers[0].contains("error") ? answers[0]["error"]["code"].get<int>() : 0;
    };
    // Broken JSON and bytes that are not UTF-8 give -32700, and a non-object gives -32600. An
    // unknown method gives -32601, and params that are not an object give -32602.
    EXPECT_EQ(codeOf("{"), -32700);
    EXPECT_EQ(codeOf("\xff\xfe"), -32700);
    EXPECT_EQ(codeOf("[1, 2]"), -32600);
    EXPECT_EQ(codeOf(R"({"jsonrpc":"2.0","id":7,"method":"textDocument/rename","params":{}})"), -32601);
    EXPECT_EQ(codeOf(R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":3})"), -32602);
    // Outside the story, or a position past the text: no answer to give.
    EXPECT_TRUE(server.ask("textDocument/definition", {{"textDocument", {{"uri", "file:///etc/passwd"}}},
                                                        {"position", {{"line", 0}, {"character", 0}}}})["result"]
                    .is_null());
    EXPECT_TRUE(server.at("textDocument/hover", "p2.txt", 99, 99).is_null());
    EXPECT_TRUE(server.tell("textDocument/didOpen", {{"textDocument", {{"uri", "file:///etc/passwd"}, {"text", "x"}}}}).empty());
    EXPECT_TRUE(server.tell("textDocument/didOpen", {{"textDocument", 5}}).empty());

    // After shutdown, further requests get -32600. An exit that follows shutdown gives status 0.
    EXPECT_EQ(server.ask("shutdown", nullptr)["result"], nullptr);
    EXPECT_EQ(codeOf(R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{}})"), -32600);
    server.tell("exit", nullptr);
    EXPECT_TRUE(server.server().exitRequested());
    EXPECT_EQ(server.server().exitStatus(), 0);

    // A server that was never initialized answers shutdown with -32002. An exit with no shutdown
    // before it gives status 1.
    editor::LanguageServer fresh(kFolder, testing_support::storyInMemory(server.story()));
    EXPECT_EQ(fresh.handleBody(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})")[0]["error"]["code"], -32002);
    fresh.handleBody(R"({"jsonrpc":"2.0","method":"exit"})");
    EXPECT_EQ(fresh.exitStatus(), 1);
}

}  // namespace
