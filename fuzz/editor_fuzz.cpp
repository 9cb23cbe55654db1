// Fuzz target for the language server. An input is read twice over a story
// of three paragraphs: first as the bytes an editor sends (headers and
// bodies, whatever they hold), each message handled by a server; then split
// at each zero byte into texts that replace paragraph 1 one after another,
// as an author types, each followed by every positional request at places
// taken from the text's first bytes, in UTF-16 and in UTF-8. Nothing may
// crash or throw; every answer must serialize, and every request must get
// exactly one answer with its id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/input.h"
#include "editor/language_server.h"
#include "editor/lsp_transport.h"
#include "story_builder.h"

namespace {

using editor::Json;

constexpr std::size_t kMostBytes = 4000;
constexpr std::size_t kMostMessages = 64;
constexpr int kMostTexts = 12;
const std::string kFolder = "/storia/dat";

void require(bool condition) {
    if (!condition) std::abort();
}

story::StoryFiles fixture() {
    testing_support::StoryText files;
    files.paragraphTexts = {{"p1.txt", "Inizio ^n001.\n^s2002003"}, {"p2.txt", "Bosco ^v001001.^j003"}, {"p3.txt", "Fine."}};
    files.characters = {{"Lia", {0, 7}}};
    files.parameters = {"dado", "coraggio"};
    return testing_support::storyInMemory(files);
}

std::string serialized(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

void answerOnce(editor::LanguageServer& server, const Json& request) {
    const auto answers = server.handle(request);
    int matching = 0;
    for (const Json& answer : answers) {
        serialized(answer);
        if (answer.contains("id") && answer["id"] == request["id"]) ++matching;
    }
    require(matching == 1);
}

void initialize(editor::LanguageServer& server, bool utf8) {
    Json capabilities = Json::object();
    if (utf8) capabilities = {{"general", {{"positionEncodings", {"utf-8"}}}}};
    answerOnce(server, {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", {{"capabilities", capabilities}}}});
    for (const Json& message : server.handle({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}})) {
        serialized(message);
    }
}

void readAsMessages(const std::string& bytes) {
    editor::LanguageServer server(kFolder, fixture());
    initialize(server, false);
    console::StringInput input(bytes);
    for (std::size_t count = 0; count < kMostMessages; ++count) {
        const editor::IncomingMessage message = editor::readMessage(input);
        if (message.kind == editor::IncomingMessage::Kind::End) break;
        if (message.kind == editor::IncomingMessage::Kind::Malformed) continue;
        for (const Json& answer : server.handleBody(message.body)) serialized(answer);
    }
}

void typeTexts(const std::string& bytes, bool utf8) {
    editor::LanguageServer server(kFolder, fixture());
    initialize(server, utf8);
    const std::string uri = editor::fileUri(kFolder + "/p1.txt");
    int id = 1;  // six requests a text
    std::size_t from = 0;
    for (bool first = true; from <= bytes.size() && id < 1 + kMostTexts * 6; first = false) {
        std::size_t end = bytes.find('\0', from);
        if (end == std::string::npos) end = bytes.size();
        const std::string text = bytes.substr(from, end - from);
        from = end + 1;
        const Json document = {{"uri", uri}, {"version", id}, {"text", text}};
        const Json change = first ? Json{{"textDocument", document}}
                                  : Json{{"textDocument", {{"uri", uri}, {"version", id}}}, {"contentChanges", {{{"text", text}}}}};
        // Text that is no UTF-8 cannot come in JSON: an editor sends UTF-8.
        const Json parsed = Json::parse(serialized(change), nullptr, false);
        if (parsed.is_discarded()) continue;
        for (const Json& message : server.handle({{"jsonrpc", "2.0"},
                                                 {"method", first ? "textDocument/didOpen" : "textDocument/didChange"},
                                                 {"params", parsed}})) {
            serialized(message);
        }
        const int line = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 4;
        const int character = text.size() < 2 ? 0 : static_cast<unsigned char>(text[1]) % 64;
        const Json position = {{"textDocument", {{"uri", uri}}},
                               {"position", {{"line", line}, {"character", character}}},
                               {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", line}, {"character", character}}}}}};
        for (const char* method : {"textDocument/hover", "textDocument/definition", "textDocument/references",
                                   "textDocument/completion", "textDocument/inlayHint", "textDocument/documentSymbol"}) {
            answerOnce(server, {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", position}});
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMostBytes) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readAsMessages(bytes);
    typeTexts(bytes, false);
    typeTexts(bytes, true);
    return 0;
}
