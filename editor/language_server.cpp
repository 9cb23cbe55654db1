/*
 * Answers a language-server protocol session for one story folder, taking JSON-RPC messages and
 * returning the messages to send back. handleBody parses the raw text, handle sorts it into a
 * request, a notification or a reply, and request and notification pass it to the feature methods.
 * Shared state: files_ holds the story as read from disk, open_ holds the editor's texts, check_
 * holds the last checker result, explored_ holds the findings of the last exploration, and
 * withDiagnostics_ lists the files last given diagnostics. Every protocol position is converted
 * through encoding_, which initialize sets, so initialize must come before any other request.
 * After shutdown, only exit is still acted on.
 */
#include "editor/language_server.h"

#include <algorithm>
#include <array>

#include "datafiles/records.h"
#include "narrator/script.h"
#include "story/reading_start.h"

namespace editor {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
// Used only by executeCommand: failed when explore reports a problem, cancelled when it stops with
// the problem left empty.
constexpr int kRequestFailed = -32803;
constexpr int kRequestCancelled = -32800;

// The command that runs the explorer, and the states it may visit: an
// editor waits for the answer.
constexpr const char* kExploreCommand = "redattore.esplora";
// Given to the explorer as its state limit; whether the report then counts as complete decides
// which warnings explore adds.
constexpr std::uint64_t kExplorerStateLimit = 500'000;

// These are the protocol's diagnostic severities (1 error, 2 warning). The sync kind 1 asks the
// client to send the whole text on every change.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSyncFull = 1;

// The id is echoed unchanged, so a string id comes back as a string and a number as a number.
Json response(const Json& id, Json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

// Callers pass a null id when the message had no usable id, as with a parse error.
Json errorResponse(const Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// A message without an id, so the client sends no reply to it.
Json notify(const std::string& method, Json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The version a text document comes with, when it has one.
std::optional<std::int64_t> versionOf(const Json& document) {
    // A missing or non-integer version, such as null or a string, counts as no version at all.
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer()) return std::nullopt;
    return version->get<std::int64_t>();
}

// What each command letter does, for a hover on it.
std::string commandMeaning(char letter) {
    // An unknown letter has no form and gives an empty string, which hover treats as nothing to
    // show.
    const narrator::CommandForm* form = narrator::findCommandForm(letter);
    return form == nullptr ? std::string() : form->description;
}

}  // namespace

// The story is checked once here, so check_ already holds paragraphs before the first request.
// Trailing slashes are trimmed so that folder_ + "/" is a real prefix: "/story//" becomes
// "/story", and a lone "/" stays as it is.
LanguageServer::LanguageServer(std::string folder, story::StoryFiles files)
    : folder_(std::move(folder)), files_(std::move(files)), check_(checker::checkStory(files_)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

// Parsing with exceptions turned off yields a discarded value on bad JSON. That becomes a single
// parse error with a null id, because no id can be read.
std::vector<Json> LanguageServer::handleBody(std::string_view body) {
    const Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) return {errorResponse(nullptr, kParseError, "il messaggio non è JSON valido")};
    return handle(message);
}

// A request must have an integer or string id. A message with no id is a notification. A message
// with no method is a reply to something the server sent.
std::vector<Json> LanguageServer::handle(const Json& message) {
    if (!message.is_object()) return {errorResponse(nullptr, kInvalidRequest, "un messaggio deve essere un oggetto")};
    const auto method = message.find("method");
    const auto id = message.find("id");
    // Any other id type, such as null or a float, makes hasId false, and the message is then
    // refused below.
    const bool hasId = id != message.end() && (id->is_number_integer() || id->is_string());
    if (method == message.end() || !method->is_string()) {
        // A response to something the server asked: it asks nothing.
        if (hasId || id == message.end()) return {};
        return {errorResponse(nullptr, kInvalidRequest, "un messaggio senza metodo")};
    }
    // A missing params becomes an empty object, so the handlers always get a reference. A params
    // given as a non-object is passed on and rejected later.
    static const Json kNoParams = Json::object();
    const auto params = message.find("params");
    const Json& given = params != message.end() ? *params : kNoParams;
    if (hasId) return request(*id, method->get<std::string>(), given);
    if (id != message.end()) return {errorResponse(nullptr, kInvalidRequest, "un id deve essere un numero o un testo")};
    return notification(method->get<std::string>(), given);
}

// The order of checks sets the rules. initialize is accepted once. Every other request before it
// is refused as not initialized. After shutdown, every request is refused, a second shutdown
// included.
std::vector<Json> LanguageServer::request(const Json& id, const std::string& method, const Json& params) {
    if (method == "initialize") {
        if (initialized_) return {errorResponse(id, kInvalidRequest, "il server è già inizializzato")};
        initialized_ = true;
        return {response(id, initializeResult(params))};
    }
    if (!initialized_) return {errorResponse(id, kServerNotInitialized, "il server non è ancora inizializzato")};
    if (shutdown_) return {errorResponse(id, kInvalidRequest, "il server è stato chiuso")};
    if (method == "shutdown") {
        shutdown_ = true;
        return {response(id, nullptr)};
    }
    // This is checked only after shutdown, since shutdown needs no params. Every feature below
    // reads fields of an object.
    if (!params.is_object()) return {errorResponse(id, kInvalidParams, "i parametri devono essere un oggetto")};
    if (method == "textDocument/definition") return {response(id, definition(params))};
    if (method == "textDocument/references") return {response(id, references(params))};
    if (method == "textDocument/hover") return {response(id, hover(params))};
    if (method == "textDocument/inlayHint") return {response(id, inlayHints(params))};
    if (method == "textDocument/documentSymbol") return {response(id, documentSymbols(params))};
    if (method == "workspace/symbol") return {response(id, workspaceSymbols(params))};
    if (method == "textDocument/completion") return {response(id, completion(params))};
    // Only the explorer command is known. The cancel callback is asked about this id while the
    // exploration runs.
    if (method == "workspace/executeCommand") {
        const auto command = params.find("command");
        if (command == params.end() || *command != kExploreCommand) {
            return {errorResponse(id, kInvalidParams, "comando sconosciuto")};
        }
        std::string problem;
        // An empty problem on failure means the run was stopped, not that it failed.
        const auto summary = explore([&] { return cancelled_ && cancelled_(id); }, problem);
        if (!summary) return {errorResponse(id, problem.empty() ? kRequestCancelled : kRequestFailed,
                                            problem.empty() ? "esplorazione annullata" : problem)};
        // The summary reply goes first, then a fresh publication for every file. That publication
        // now includes the findings explore stored in explored_.
        std::vector<Json> messages = check();
        messages.insert(messages.begin(), response(id, *summary));
        return messages;
    }
    return {errorResponse(id, kMethodNotFound, "metodo sconosciuto: " + method)};
}

// exit is honoured in every state. Every other notification is ignored before initialize or after
// shutdown.
std::vector<Json> LanguageServer::notification(const std::string& method, const Json& params) {
    if (method == "exit") {
        exitRequested_ = true;
        return {};
    }
    if (!initialized_ || shutdown_) return {};
    // The whole story's diagnostics, once the client is ready for them; and
    // the client is asked to tell when the story's files change on disk.
    if (method == "initialized") {
        std::vector<Json> messages;
        // The registration is sent only when the client said it supports dynamic registration for
        // watched files. The glob covers everything under the folder.
        if (watchesFiles_) {
            messages.push_back(
                {{"jsonrpc", "2.0"},
                 {"id", "redattore-file"},
                 {"method", "client/registerCapability"},
                 {"params",
                  {{"registrations",
                    {{{"id", "file"},
                      {"method", "workspace/didChangeWatchedFiles"},
                      {"registerOptions", {{"watchers", {{{"globPattern", folder_ + "/**/*"}}}}}}}}}}}});
        }
        // Every file with diagnostics is published, with no file forced, because nothing has been
        // edited yet.
        for (Json& message : check()) messages.push_back(std::move(message));
        return messages;
    }
    // A file saved, or changed on disk as the editor saw: the story is read again.
    if (method == "workspace/didChangeWatchedFiles" || method == "textDocument/didSave") {
        // This only raises wantsFiles_. replaceFiles clears it again when it is handed the newly
        // read files.
        wantsFiles_ = true;
        return {};
    }
    if (!params.is_object()) return {};
    const auto document = params.find("textDocument");
    if (document == params.end() || !document->is_object() || !document->contains("uri") ||
        !(*document)["uri"].is_string()) {
        return {};
    }
    const auto name = storyFileOf((*document)["uri"].get<std::string>());
    // storyFileOf also accepts the three data files, but only paragraph files are tracked as open
    // texts.
    if (!name || !files_.paragraphs.contains(*name)) return {};  // not a paragraph of this story
    if (method == "textDocument/didOpen") {
        if (!document->contains("text") || !(*document)["text"].is_string()) return {};
        // Exploration findings describe the old text, so they are dropped. The opened file is
        // published even when it has nothing to report.
        open_.put(*name, (*document)["text"].get<std::string>(), versionOf(*document));
        explored_.clear();
        return check(*name);
    }
    if (method == "textDocument/didChange") {
        // The whole text comes with each change (the server asks for that).
        const auto changes = params.find("contentChanges");
        // With full sync the last entry holds the whole current text, so earlier entries are
        // skipped. An entry with a range is an incremental change and is ignored.
        if (changes == params.end() || !changes->is_array() || changes->empty()) return {};
        const Json& last = changes->back();
        if (!last.is_object() || !last.contains("text") || !last["text"].is_string() || last.contains("range")) return {};
        // A change older than the text held came late: the newer text stays.
        if (!open_.put(*name, last["text"].get<std::string>(), versionOf(*document))) return {};
        explored_.clear();
        return check(*name);
    }
    if (method == "textDocument/didClose") {
        // The file falls back to its disk text. The whole story is checked again, with no file
        // forced into the publication.
        open_.close(*name);
        return check();
    }
    return {};
}

// UTF-16 is the protocol's default. UTF-8 is chosen only when the client lists "utf-8" among its
// positionEncodings. The answer states the encoding in use, and every later offset conversion
// follows it.
Json LanguageServer::initializeResult(const Json& params) {
    encoding_ = PositionEncoding::Utf16;
    if (params.is_object()) {
        const Json* encodings = nullptr;
        if (const auto capabilities = params.find("capabilities"); capabilities != params.end() && capabilities->is_object()) {
            if (const auto general = capabilities->find("general"); general != capabilities->end() && general->is_object()) {
                if (const auto found = general->find("positionEncodings"); found != general->end() && found->is_array()) {
                    encodings = &*found;
                }
            }
        }
        if (encodings != nullptr && std::find(encodings->begin(), encodings->end(), Json("utf-8")) != encodings->end()) {
            encoding_ = PositionEncoding::Utf8;
        }
        const Json* watching = nullptr;
        if (const auto capabilities = params.find("capabilities"); capabilities != params.end() && capabilities->is_object()) {
            if (const auto workspace = capabilities->find("workspace"); workspace != capabilities->end() && workspace->is_object()) {
                if (const auto found = workspace->find("didChangeWatchedFiles"); found != workspace->end() && found->is_object()) {
                    watching = &*found;
                }
            }
        }
        // A default iterator stands in when the client sent nothing. It is never compared, because
        // the check on watching comes first.
        const auto dynamic = watching != nullptr ? watching->find("dynamicRegistration") : Json::const_iterator{};
        // Watching is turned on only by a boolean true. A missing value or any non-boolean value
        // leaves it off.
        watchesFiles_ = watching != nullptr && dynamic != watching->end() && dynamic->is_boolean() && dynamic->get<bool>();
    }
    // The "^" trigger character makes the client ask for completion as soon as a command starts.
    return {{"capabilities",
             {{"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", kSyncFull}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"hoverProvider", true},
              {"inlayHintProvider", true},
              {"documentSymbolProvider", true},
              {"workspaceSymbolProvider", true},
              {"completionProvider", {{"triggerCharacters", {"^"}}}},
              {"executeCommandProvider", {{"commands", {kExploreCommand}}}}}},
            {"serverInfo", {{"name", "redattore"}}}};
}

// A copy of the disk story in which each open text replaces its paragraph's bytes. Every other
// file stays as read.
story::StoryFiles LanguageServer::storyWithOpenTexts() const {
    story::StoryFiles story = files_;
    for (const auto& [name, open] : open_.all()) {
        story.paragraphs[name] = story::LoadedFile{std::vector<datafiles::Byte>(open.text.begin(), open.text.end()), 0};
    }
    return story;
}

// Findings from the last exploration and open texts for paragraphs that are gone are both dropped.
// Diagnostics are published only once the client has initialized.
std::vector<Json> LanguageServer::replaceFiles(story::StoryFiles files) {
    wantsFiles_ = false;
    explored_.clear();
    files_ = std::move(files);
    open_.keepOnly([&](const std::string& name) { return files_.paragraphs.contains(name); });
    return initialized_ ? check() : std::vector<Json>{};
}

// The checker runs over the editor's texts, and check_ then serves every later lookup. Publication
// starts from explored_, so exploration findings stay visible until an edit or a new story clears
// them.
std::vector<Json> LanguageServer::check(const std::string& edited) {
    check_ = checker::checkStory(storyWithOpenTexts());
    std::map<std::string, Json> byFile = explored_;
    for (const checker::Diagnostic& found : check_.diagnostics) {
        // A diagnostic without a file is filed under the adventure file.
        const std::string file = found.file.empty() ? story::kAdventureFile : found.file;
        const auto text = textOf(file);
        // When the file's text is unknown, the diagnostic is placed at the start, range 0..0.
        // Otherwise it covers one character, for example offset 10 to 11.
        const std::int64_t at = text ? found.position.offset : 0;
        Json diagnostic = {{"range", text ? rangeOf(*text, at, at + 1) : rangeOf("", 0, 0)},
                           {"severity", found.severity == checker::Severity::Error ? kSeverityError : kSeverityWarning},
                           {"source", "verifica"},
                           {"message", found.message}};
        byFile[file].push_back(std::move(diagnostic));
    }
    // Files that had diagnostics last time but have none now still receive an empty list, once, so
    // the client clears them. After that they leave withDiagnostics_.
    std::set<std::string> told;
    for (const auto& [file, list] : byFile) told.insert(file);
    std::set<std::string> toTell = told;
    toTell.insert(withDiagnostics_.begin(), withDiagnostics_.end());
    // The file just edited is always told of, even with nothing to say.
    if (!edited.empty()) toTell.insert(edited);
    withDiagnostics_ = std::move(told);
    std::vector<Json> messages;
    for (const std::string& file : toTell) {
        const auto found = byFile.find(file);
        messages.push_back(notify("textDocument/publishDiagnostics",
                                  {{"uri", uriOf(file)},
                                   {"diagnostics", found == byFile.end() ? Json::array() : found->second}}));
    }
    return messages;
}

// A URI maps to a name relative to the folder: with folder "/s", a URI whose path is "/s/p1.txt"
// gives "p1.txt". Files outside the folder, or not part of the story, give nothing.
std::optional<std::string> LanguageServer::storyFileOf(std::string_view uri) const {
    const auto path = pathOfUri(uri);
    if (!path || !path->starts_with(folder_ + "/")) return std::nullopt;
    std::string name = path->substr(folder_.size() + 1);
    if (files_.paragraphs.contains(name) || name == story::kAdventureFile || name == story::kCharacterFile ||
        name == story::kParameterFile) {
        return name;
    }
    return std::nullopt;
}

std::string LanguageServer::uriOf(const std::string& fileName) const {
    // Absolute names are used as they are. Relative names are joined to the folder.
    return fileUri(fileName.starts_with("/") ? fileName : folder_ + "/" + fileName);
}

std::optional<std::string> LanguageServer::textOf(const std::string& fileName) const {
    // The editor's text wins over the disk. A name that is not a paragraph, or one with no bytes,
    // has no text.
    if (const OpenTexts::Text* open = open_.find(fileName)) return open->text;
    const auto found = files_.paragraphs.find(fileName);
    if (found == files_.paragraphs.end() || !found->second.bytes) return std::nullopt;
    return std::string(found->second.bytes->begin(), found->second.bytes->end());
}

// Only a paragraph whose text was loaded counts, and the first match in check_ is returned.
const checker::LoadedParagraph* LanguageServer::paragraphOf(const std::string& fileName) const {
    for (const checker::LoadedParagraph& paragraph : check_.paragraphs) {
        if (paragraph.fileName == fileName && paragraph.text) return &paragraph;
    }
    return nullptr;
}

// Unlike paragraphOf, a paragraph with no loaded text is still found by its number.
const checker::LoadedParagraph* LanguageServer::paragraphNumbered(std::int32_t number) const {
    for (const checker::LoadedParagraph& paragraph : check_.paragraphs) {
        if (paragraph.number == number) return &paragraph;
    }
    return nullptr;
}

// A line ends at "\n"; a character is counted in the encoding agreed.
std::optional<std::int64_t> LanguageServer::offsetOf(const std::string& text, const Json& position) const {
    // A missing, non-integer or negative line or character makes the whole position invalid.
    auto count = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto found = position.find(key);
        if (found == position.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) return std::nullopt;
        return found->get<std::uint64_t>();
    };
    if (!position.is_object() || !count("line") || !count("character")) return std::nullopt;
    return offsetAt(text, {*count("line"), *count("character")}, encoding_);
}

Json LanguageServer::positionOf(const std::string& text, std::int64_t offset) const {
    const TextPosition position = positionAt(text, offset, encoding_);
    return {{"line", position.line}, {"character", position.character}};
}

Json LanguageServer::rangeOf(const std::string& text, std::int64_t from, std::int64_t to) const {
    // The end is clamped to the start, so a reversed pair such as 5..3 gives the empty range 5..5.
    return {{"start", positionOf(text, from)}, {"end", positionOf(text, std::max(from, to))}};
}

Json LanguageServer::locationOf(const std::string& fileName, std::int64_t from, std::int64_t to) const {
    // An unknown file is measured against an empty text.
    const std::string text = textOf(fileName).value_or("");
    return {{"uri", uriOf(fileName)}, {"range", rangeOf(text, from, to)}};
}

// Gives the story file name and byte offset of a request's position. It fails when the URI is
// outside the story, the file has no text, or the position is invalid.
std::optional<std::pair<std::string, std::int64_t>> LanguageServer::placeOf(const Json& params) const {
    const auto document = params.find("textDocument");
    if (document == params.end() || !document->is_object() || !document->contains("uri") || !(*document)["uri"].is_string() ||
        !params.contains("position")) {
        return std::nullopt;
    }
    const auto name = storyFileOf((*document)["uri"].get<std::string>());
    if (!name) return std::nullopt;
    const auto text = textOf(*name);
    if (!text) return std::nullopt;
    const auto offset = offsetOf(*text, params["position"]);
    if (!offset) return std::nullopt;
    return std::pair{*name, *offset};
}

// A command's fields, read operand by operand as the player reads them
// (carriage returns skipped): paragraphs, characters and value indexes, each
// with the bytes it takes; a field that is no number ends the list.
std::vector<LanguageServer::CommandField> LanguageServer::fieldsOf(const checker::LoadedParagraph& paragraph,
                                                              const checker::CommandExtent& command) const {
    const auto& bytes = *paragraph.text;
    // Carriage returns are dropped, so a field broken by "\r" still reads as one number. Index 0
    // is "^" and index 1 is the letter.
    std::vector<std::int64_t> at;  // the file offsets of the command's script bytes
    for (std::int64_t i = command.from; i < command.to && i < static_cast<std::int64_t>(bytes.size()); ++i) {
        if (bytes[static_cast<std::size_t>(i)] != '\r') at.push_back(i);
    }
    std::vector<CommandField> fields;
    const narrator::CommandForm* form = narrator::findCommandForm(command.letter);
    if (form == nullptr) return fields;
    // Reads kFieldDigits decimal digits starting at a script index. It fails if the command ends
    // first or if any byte is not a digit.
    auto valueAt = [&](std::size_t first) -> std::optional<std::int32_t> {
        if (first + narrator::kFieldDigits > at.size()) return std::nullopt;
        std::int32_t value = 0;
        for (std::size_t i = first; i < first + narrator::kFieldDigits; ++i) {
            const auto digit = bytes[static_cast<std::size_t>(at[i])];
            if (digit < '0' || digit > '9') return std::nullopt;
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    std::size_t next = 2;  // past "^" and the letter
    // The most recent character read; each later field stores it, so a value index knows whose
    // value it names. It stays 0 until a character field appears.
    std::int32_t lastCharacter = 0;
    auto take = [&](CommandField::Kind kind) {
        const auto value = valueAt(next);
        if (!value) return false;
        // A field spans from its first digit to just past its last digit, in file offsets, so any
        // "\r" inside it falls within the span.
        fields.push_back({kind, *value, lastCharacter, command.letter, at[next], at[next + narrator::kFieldDigits - 1] + 1});
        if (kind == CommandField::Kind::Character) lastCharacter = *value;
        next += narrator::kFieldDigits;
        return true;
    };
    for (std::size_t i = 0; i < form->operandCount && next < at.size(); ++i) {
        switch (form->operands[i]) {
            case narrator::Operand::Operation:
            // These take one byte, which is skipped without being read.
            case narrator::Operand::Selector: ++next; break;
            // A single digit gives the number of options, and one paragraph field is read for
            // each. A count of '0' still reads one option because of the max with 1. A non-digit
            // count ends the list.
            case narrator::Operand::OptionCount: {
                const auto count = bytes[static_cast<std::size_t>(at[next])];
                ++next;
                if (count < '0' || count > '9') return fields;
                for (int option = 0; option < std::max(1, count - '0'); ++option) {
                    if (!take(CommandField::Kind::Paragraph)) return fields;
                }
                break;
            }
            case narrator::Operand::Paragraph:
                if (!take(CommandField::Kind::Paragraph)) return fields;
                break;
            case narrator::Operand::Character:
                if (!take(CommandField::Kind::Character)) return fields;
                break;
            case narrator::Operand::ValueIndex:
                if (!take(CommandField::Kind::Value)) return fields;
                break;
            case narrator::Operand::Literal:
                // A literal must be a number to go on, but it is not reported as a field.
                if (!valueAt(next)) return fields;
                next += narrator::kFieldDigits;
                break;
        }
    }
    return fields;
}

// The command letter or the field under the offset.
std::optional<LanguageServer::CommandField> LanguageServer::operandAt(const checker::LoadedParagraph& paragraph,
                                                                  std::int64_t offset) const {
    const checker::CommandExtent* command = nullptr;
    for (const checker::CommandExtent& extent : paragraph.scan.commands) {
        if (extent.from <= offset && offset < extent.to) command = &extent;
    }
    if (command == nullptr) return std::nullopt;
    const auto fields = fieldsOf(paragraph, *command);
    for (const CommandField& field : fields) {
        if (field.from <= offset && offset < field.to) return field;
    }
    // "^" and the letter: the command itself.
    std::int64_t letterEnd = command->from + 1;
    const auto& bytes = *paragraph.text;
    while (letterEnd < command->to && bytes[static_cast<std::size_t>(letterEnd)] == '\r') ++letterEnd;
    if (offset > letterEnd) return std::nullopt;
    CommandField letter;
    letter.letter = command->letter;
    letter.from = command->from;
    letter.to = letterEnd + 1;
    return letter;
}

// Only a paragraph field leads anywhere. The answer is the start of the target paragraph's file,
// or null when no paragraph has that number.
Json LanguageServer::definition(const Json& params) const {
    const auto cursor = cursorOf(params);
    if (!cursor || !cursor->operand || cursor->operand->kind != CommandField::Kind::Paragraph) return nullptr;
    const checker::LoadedParagraph* target = paragraphNumbered(cursor->operand->number);
    if (target == nullptr) return nullptr;
    return locationOf(target->fileName, 0, 0);
}

// Every command that leads to the paragraph under the cursor, or to the
// document's own paragraph.
Json LanguageServer::references(const Json& params) const {
    const auto cursor = cursorOf(params);
    if (!cursor) return nullptr;
    const bool onAParagraph = cursor->operand && cursor->operand->kind == CommandField::Kind::Paragraph;
    const std::int32_t number = onAParagraph ? cursor->operand->number : cursor->paragraph->number;
    Json locations = Json::array();
    for (const checker::LoadedParagraph& from : check_.paragraphs) {
        std::int64_t last = -1;
        for (const checker::ScriptEdge& edge : from.scan.edges) {
            // Value jumps are left out. An edge at the same offset as the one just listed is
            // skipped, so a choice with two options to the same paragraph is listed once.
            if (edge.target != number || edge.kind == checker::ScriptEdge::Kind::ValueJump || edge.position.offset == last) {
                continue;
            }
            last = edge.position.offset;
            // The location covers the whole command that starts at the edge, or a single character
            // if no command starts there.
            std::int64_t to = edge.position.offset + 1;
            for (const checker::CommandExtent& extent : from.scan.commands) {
                if (extent.from == edge.position.offset) to = extent.to;
            }
            locations.push_back(locationOf(from.fileName, edge.position.offset, to));
        }
    }
    return locations;
}

// Shows a description of the operand under the cursor and highlights that operand's bytes. Nothing
// is shown when the description is empty.
Json LanguageServer::hover(const Json& params) const {
    const auto cursor = cursorOf(params);
    if (!cursor || !cursor->operand) return nullptr;
    const CommandField& operand = *cursor->operand;
    const std::string text = describe(operand);
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "plaintext"}, {"value", text}}},
            {"range", rangeOf(textOf(cursor->fileName).value_or(""), operand.from, operand.to)}};
}

// Paragraphs and characters are looked up by number. Characters count from 1 in chars.dat, and
// value names count from 0 in the checker's parameter names.
std::string LanguageServer::describe(const CommandField& operand) const {
    switch (operand.kind) {
        case CommandField::Kind::Letter: return commandMeaning(operand.letter);
        case CommandField::Kind::Paragraph: {
            const checker::LoadedParagraph* target = paragraphNumbered(operand.number);
            if (target == nullptr) return "Paragrafo " + std::to_string(operand.number) + ": non c'è in main.adv.";
            std::string line;
            // The target's first line is shown, with any trailing "\r" removed.
            if (const auto text = textOf(target->fileName)) line = text->substr(0, text->find('\n'));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return "Paragrafo " + std::to_string(operand.number) + ": " + target->fileName + (line.empty() ? "" : "\n" + line);
        }
        case CommandField::Kind::Character: {
            const auto& bytes = files_.characters.bytes;
            const auto names = bytes ? story::characterNames(*bytes) : std::vector<std::string>{};
            if (operand.number < 1 || static_cast<std::size_t>(operand.number) > names.size()) {
                return "Personaggio " + std::to_string(operand.number) + ": non c'è in chars.dat.";
            }
            return "Personaggio " + std::to_string(operand.number) + ": " + names[static_cast<std::size_t>(operand.number) - 1];
        }
        case CommandField::Kind::Value: {
            const auto& names = check_.parameterNames;
            std::string text = "Valore " + std::to_string(operand.number) + ": ";
            text += operand.number >= 0 && static_cast<std::size_t>(operand.number) < names.size()
                        ? names[static_cast<std::size_t>(operand.number)]
                        : "senza nome in para.dat";
            const auto& bytes = files_.characters.bytes;
            const auto characters = bytes ? story::characterNames(*bytes) : std::vector<std::string>{};
            // A starting value is shown only when the field has a known character before it and
            // its index is below the record's value slots.
            if (operand.character >= 1 && static_cast<std::size_t>(operand.character) <= characters.size() &&
                operand.number >= 0 && operand.number < static_cast<std::int32_t>(datafiles::CharacterRecord::kValueSlots)) {
                // Each value is a 4-byte integer. For example, value 2 of character 1 sits at
                // characterOffset(1) + kValuesOffset + 8.
                const auto at = static_cast<std::size_t>(datafiles::characterOffset(operand.character)) +
                                datafiles::CharacterRecord::kValuesOffset + 4 * static_cast<std::size_t>(operand.number);
                const std::int32_t start = datafiles::loadInt32(std::span(*bytes).subspan(at, 4));
                text += ", di " + characters[static_cast<std::size_t>(operand.character) - 1] + ": all'inizio " +
                        std::to_string(start);
            }
            return text;
        }
    }
    return "";
}

std::optional<std::string> LanguageServer::fileOfParagraph(std::int32_t number) const {
    const checker::LoadedParagraph* paragraph = paragraphNumbered(number);
    if (paragraph == nullptr) return std::nullopt;
    return paragraph->fileName;
}

// Character names count from 1, so 0 and negative numbers give nothing.
std::optional<std::string> LanguageServer::characterName(std::int32_t number) const {
    const auto& bytes = files_.characters.bytes;
    const auto names = bytes ? story::characterNames(*bytes) : std::vector<std::string>{};
    if (number < 1 || static_cast<std::size_t>(number) > names.size()) return std::nullopt;
    return names[static_cast<std::size_t>(number) - 1];
}

std::optional<std::string> LanguageServer::valueName(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= check_.parameterNames.size()) return std::nullopt;
    return check_.parameterNames[static_cast<std::size_t>(index)];
}

// Null unless the URI names a paragraph whose text the checker loaded.
const checker::LoadedParagraph* LanguageServer::documentOf(const Json& params) const {
    const auto document = params.find("textDocument");
    if (document == params.end() || !document->is_object() || !document->contains("uri") || !(*document)["uri"].is_string()) {
        return nullptr;
    }
    const auto name = storyFileOf((*document)["uri"].get<std::string>());
    return name ? paragraphOf(*name) : nullptr;
}

// After each operand, what it names: a paragraph's file, a character's
// name, a value's name ("Lia · coraggio" after "^v001002").
Json LanguageServer::inlayHints(const Json& params) const {
    const checker::LoadedParagraph* paragraph = documentOf(params);
    if (paragraph == nullptr) return nullptr;
    const std::string text = textOf(paragraph->fileName).value_or("");
    std::int64_t from = 0;
    std::int64_t to = static_cast<std::int64_t>(text.size());
    if (const auto range = params.find("range"); range != params.end() && range->is_object() && range->contains("start") &&
                                                 range->contains("end")) {
        from = offsetOf(text, (*range)["start"]).value_or(from);
        to = offsetOf(text, (*range)["end"]).value_or(to);
    }
    Json hints = Json::array();
    auto hint = [&](std::int64_t at, const std::string& label) {
        hints.push_back({{"position", positionOf(text, at)}, {"label", label}, {"paddingLeft", true}});
    };
    for (const checker::CommandExtent& command : paragraph->scan.commands) {
        // A command that merely touches the range at either end still counts.
        if (command.to < from || command.from > to) continue;
        const auto fields = fieldsOf(*paragraph, command);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const CommandField& field = fields[i];
            switch (field.kind) {
                case CommandField::Kind::Paragraph:
                    if (const auto file = fileOfParagraph(field.number)) hint(field.to, *file);
                    break;
                case CommandField::Kind::Character:
                    // A value after it says both.
                    if (i + 1 < fields.size() && fields[i + 1].kind == CommandField::Kind::Value) break;
                    if (const auto name = characterName(field.number)) hint(field.to, *name);
                    break;
                case CommandField::Kind::Value: {
                    const auto name = valueName(field.number);
                    // A character number of 0 means no character field came before this value.
                    const auto character = field.character > 0 ? characterName(field.character) : std::nullopt;
                    if (name && character) {
                        hint(field.to, *character + " \u00b7 " + *name);
                    } else if (name) {
                        hint(field.to, *name);
                    } else if (character) {
                        hint(field.to, *character);
                    }
                    break;
                }
                case CommandField::Kind::Letter: break;
            }
        }
    }
    return hints;
}

// A paragraph's ways on: each jump, value jump and choice (its options as
// children), and each end command.
Json LanguageServer::documentSymbols(const Json& params) const {
    constexpr int kSymbolEvent = 24;
    constexpr int kSymbolEnumMember = 22;
    const checker::LoadedParagraph* paragraph = documentOf(params);
    if (paragraph == nullptr) return nullptr;
    const std::string text = textOf(paragraph->fileName).value_or("");
    auto target = [&](std::int32_t number) {
        const auto file = fileOfParagraph(number);
        return std::to_string(number) + (file ? " (" + *file + ")" : "");
    };
    Json symbols = Json::array();
    for (const checker::CommandExtent& command : paragraph->scan.commands) {
        const auto fields = fieldsOf(*paragraph, command);
        const Json range = rangeOf(text, command.from, command.to);
        Json symbol = {{"kind", kSymbolEvent}, {"range", range}, {"selectionRange", range}};
        // Only commands "j", "s", "r" with exactly two fields, and "e" become symbols. Any other
        // command, or one whose fields cannot be read, is skipped.
        if (command.letter == 'j' && !fields.empty()) {
            symbol["name"] = "salto al paragrafo " + target(fields[0].number);
        } else if (command.letter == 's' && !fields.empty()) {
            symbol["name"] = "scelta fra " + std::to_string(fields.size()) + (fields.size() == 1 ? " opzione" : " opzioni");
            Json options = Json::array();
            for (std::size_t option = 0; option < fields.size(); ++option) {
                const Json where = rangeOf(text, fields[option].from, fields[option].to);
                options.push_back({{"name", std::to_string(option + 1) + ": paragrafo " + target(fields[option].number)},
                                   {"kind", kSymbolEnumMember},
                                   {"range", where},
                                   {"selectionRange", where}});
            }
            symbol["children"] = options;
        } else if (command.letter == 'r' && fields.size() == 2) {
            // For "r", fields[0] is the character and fields[1] is the value index, in the order
            // fieldsOf reads them.
            symbol["name"] = "salto al paragrafo del valore " + std::to_string(fields[1].number) + " del personaggio " +
                             std::to_string(fields[0].number);
        } else if (command.letter == 'e') {
            symbol["name"] = "fine";
        } else {
            continue;
        }
        symbols.push_back(std::move(symbol));
    }
    return symbols;
}

// Every paragraph, by its number and file; the query picks those whose
// name holds it (any case).
Json LanguageServer::workspaceSymbols(const Json& params) const {
    constexpr int kSymbolFile = 1;
    std::string query;
    if (const auto found = params.find("query"); found != params.end() && found->is_string()) query = found->get<std::string>();
    auto lowered = [](std::string text) {
        // Bytes are lowered one at a time, so only single-byte letters change case.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    Json symbols = Json::array();
    for (const checker::LoadedParagraph& paragraph : check_.paragraphs) {
        const std::string name = "paragrafo " + std::to_string(paragraph.number) + " " + paragraph.fileName;
        if (!query.empty() && lowered(name).find(lowered(query)) == std::string::npos) continue;
        symbols.push_back({{"name", name}, {"kind", kSymbolFile}, {"location", locationOf(paragraph.fileName, 0, 0)}});
    }
    return symbols;
}

// After "^", every command with its operands as a snippet; in the number of
// a jump or of a choice's option, every paragraph with its file.
std::optional<LanguageServer::PointedAt> LanguageServer::cursorOf(const Json& params) const {
    const auto place = placeOf(params);
    if (!place) return std::nullopt;
    const checker::LoadedParagraph* paragraph = paragraphOf(place->first);
    if (paragraph == nullptr) return std::nullopt;
    return PointedAt{place->first, paragraph, operandAt(*paragraph, place->second)};
}

// Kinds 3 and 17 are the protocol's Function and File item kinds. Insert format 2 marks the
// command text as a snippet.
Json LanguageServer::completion(const Json& params) const {
    constexpr int kItemFunction = 3;
    constexpr int kItemFile = 17;
    constexpr int kSnippet = 2;
    const auto place = placeOf(params);
    if (!place) return nullptr;
    const std::string text = textOf(place->first).value_or("");
    const auto at = static_cast<std::size_t>(place->second);
    Json items = Json::array();
    // Right after "^", every command form is offered, and nothing else.
    if (at >= 1 && text[at - 1] == '^') {
        for (const narrator::CommandForm& form : narrator::kCommandForms) {
            items.push_back({{"label", std::string("^") + form.letter},
                             {"kind", kItemFunction},
                             {"detail", form.description},
                             {"insertText", form.snippet},
                             {"insertTextFormat", kSnippet}});
        }
        return items;
    }
    // The digits typed so far of a paragraph field: after "^j", or in a
    // choice's fields after its count (at the end of a whole field, that
    // field is the one completed).
    auto isDigit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The run is the block of digits just before the cursor.
    std::size_t runStart = at;
    while (runStart > 0 && isDigit(runStart - 1)) --runStart;
    const std::size_t run = at - runStart;
    const bool afterLetter = runStart >= 2 && text[runStart - 2] == '^';
    std::size_t typed = 0;
    bool paragraphField = false;
    // After "^j", every digit typed so far belongs to the paragraph field. A run longer than one
    // field is not completed.
    if (afterLetter && text[runStart - 1] == 'j' && run <= narrator::kFieldDigits) {
        paragraphField = true;
        typed = run;
    } else if (afterLetter && text[runStart - 1] == 's' && run >= 1) {
        // After "^s", the run's first digit is the option count, and the digits after it are split
        // into fields. Right after the count, field 0 has nothing typed. Right after one whole
        // field, typed would be 0 with field 1, so the finished field 0 is completed instead, with
        // all its digits replaced.
        const auto options = static_cast<std::size_t>(std::max(1, text[runStart] - '0'));
        std::size_t field = (run - 1) / narrator::kFieldDigits;
        typed = (run - 1) % narrator::kFieldDigits;
        if (typed == 0 && field > 0) {
            typed = narrator::kFieldDigits;
            --field;
        }
        // A field beyond the option count is not a paragraph field, so nothing is offered.
        paragraphField = field < options;
    }
    const std::size_t start = at - typed;
    if (!paragraphField) return items;
    const Json replaced = rangeOf(text, static_cast<std::int64_t>(start), static_cast<std::int64_t>(at));
    for (const checker::LoadedParagraph& paragraph : check_.paragraphs) {
        // The loop stops at the first paragraph numbered above 999. Every one before it fits three
        // digits.
        if (paragraph.number > 999) break;  // no field of three digits names it
        std::string field = std::to_string(paragraph.number);
        // Padded to three digits, so paragraph 7 is offered as "007".
        field.insert(0, 3 - field.size(), '0');
        items.push_back({{"label", field},
                         {"kind", kItemFile},
                         {"detail", paragraph.fileName},
                         {"textEdit", {{"range", replaced}, {"newText", field}}}});
    }
    return items;
}

// Every reading from where esplora starts them (the bookmark "inizio" when
// the story has one, else paragraph 1 with the visits at zero), as the texts
// stand in the editor; faults, traps, paragraphs never entered and sections
// never shown become diagnostics, each with a path that reaches it.
std::optional<std::string> LanguageServer::explore(const std::function<bool()>& stop, std::string& problem) {
    const story::StoryFiles files = storyWithOpenTexts();
    const checker::StoryCheck check = checker::checkStory(files);
    if (!check.dataFilesReadable) {
        problem = "i file di dati non si leggono: verifica dice perché";
        return std::nullopt;
    }
    std::vector<datafiles::Byte> adventure = *files.adventure.bytes;
    std::vector<datafiles::Byte> characters = *files.characters.bytes;
    // The start bookmark as read with the story.
    const story::ReadingStart start = story::prepareReadingStart(files.startBookmark, bookmarks::kStartBookmark, false,
                                                                 adventure, characters, problem);
    // When the start is refused, whatever prepareReadingStart put in problem goes back to the
    // caller.
    if (start == story::ReadingStart::Refused) return std::nullopt;
    const explorer::ExplorationStory held =
        explorer::storyToExplore(check, std::move(adventure), std::move(characters), *files.parameters.bytes);
    explorer::ExplorationOptions options;
    options.stateLimit = kExplorerStateLimit;
    options.stopRequested = stop;
    const explorer::ExplorationReport report = explorer::explore(held, options);
    // Cancelled: the findings of the last exploration stand.
    if (report.stopped) {
        problem.clear();
        return std::nullopt;
    }

    // explored_ is cleared only after a finished run, so a failed or stopped run keeps the earlier
    // findings.
    explored_.clear();
    // Paragraphs are looked up in this run's check. A finding for a paragraph with no file is
    // dropped.
    auto fileOf = [&](std::int32_t number) -> std::optional<std::string> {
        for (const checker::LoadedParagraph& paragraph : check.paragraphs) {
            if (paragraph.number == number) return paragraph.fileName;
        }
        return std::nullopt;
    };
    auto add = [&](std::int32_t paragraph, std::int64_t offset, int severity, const std::string& message) {
        const auto file = fileOf(paragraph);
        if (!file) return;
        // Findings are placed against the current text, one character at the given offset.
        const std::string text = textOf(*file).value_or("");
        explored_[*file].push_back(
            {{"range", rangeOf(text, offset, offset + 1)}, {"severity", severity}, {"source", "esplora"}, {"message", message}});
    };
    auto way = [](const explorer::Path& path) {
        // An empty path means the case holds as soon as a reading starts.
        return path.empty() ? std::string(" (all'inizio della lettura)") : " (percorso: " + explorer::formatPath(path) + ")";
    };
    for (const explorer::Outcome& fault : report.faults) add(fault.paragraph, 0, kSeverityError, "guasto: " + fault.message + way(fault.path));
    for (const explorer::PlaceFound& trap : report.trapped) {
        add(trap.paragraph, 0, kSeverityError, "una lettura resta qui senza uscita: nessun finale si raggiunge più" + way(trap.path));
    }
    // Paragraphs never entered and sections never shown are reported only for a complete run,
    // since a search that was cut short could have missed them.
    if (report.complete) {
        for (const std::int32_t paragraph : report.neverEntered) {
            add(paragraph, 0, kSeverityWarning, "nessuna lettura entra in questo paragrafo");
        }
        for (const explorer::SectionFound& section : report.sectionsNeverShown) {
            add(section.paragraph, section.position.offset, kSeverityWarning, "nessuna lettura mostra questa sezione");
        }
    }
    std::string summary = std::string(start == story::ReadingStart::FromBookmark ? "dal segnalibro inizio: " : "") +
                          (report.complete ? "esplorazione completa, " : "esplorazione incompleta, ") +
                          std::to_string(report.states) + (report.states == 1 ? " stato" : " stati") + ": " +
                          std::to_string(report.faults.size()) + " guasti, " + std::to_string(report.trapped.size()) +
                          " letture senza uscita";
    if (report.complete) {
        summary += ", " + std::to_string(report.neverEntered.size()) + " paragrafi e " +
                   std::to_string(report.sectionsNeverShown.size()) + " sezioni mai raggiunti";
    }
    return summary;
}

}  // namespace editor
