// The script's language server: the checker, and what the story's files
// say of every operand, for an editor that speaks the Language Server
// Protocol. It holds the story in memory, with the texts the editor has open
// in place of their files, and never touches the disk: the program that runs
// it reads the files and passes the messages.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/story_check.h"
#include "editor/open_texts.h"
#include "editor/positions.h"
#include "explorer/exploration.h"
#include "story/story_files.h"

namespace editor {

using Json = nlohmann::json;


class LanguageServer {
public:
    // folder: the absolute path of the story's folder, the one holding main.adv.
    LanguageServer(std::string folder, story::StoryFiles files);

    // One message's body as it came: the messages to send back, in order
    // (responses and notifications). A body that is no JSON gets the
    // protocol's parse error.
    std::vector<Json> handleBody(std::string_view body);
    std::vector<Json> handle(const Json& message);

    // The story's files as they are now on disk (a file changed outside the
    // editor): checked again, the open texts still in place of their files.
    std::vector<Json> replaceFiles(story::StoryFiles files);

    // Asked while a long request runs (the explorer): true when the client
    // asked to cancel the request with that id; it is then answered with the
    // protocol's RequestCancelled.
    void setCancellation(std::function<bool(const Json& id)> cancelled) { cancelled_ = std::move(cancelled); }

    // The editor said that files changed on disk: the program reads the
    // story again and passes it to replaceFiles.
    bool wantsFilesAgain() const { return wantsFiles_; }
    bool exitRequested() const { return exitRequested_; }
    // 0 after a shutdown request, 1 when exit came without one.
    int exitStatus() const { return shutdown_ ? 0 : 1; }

private:
    // An operand under the cursor, as a field of a command.
    struct CommandField {
        enum class Kind { Paragraph, Character, Value, Letter };
        Kind kind = Kind::Letter;
        std::int32_t number = 0;     // the field's value
        std::int32_t character = 0;  // for a value: its character's field
        char letter = 0;             // the command's letter
        std::int64_t from = 0;       // the bytes it takes in the file
        std::int64_t to = 0;
    };

    std::vector<Json> request(const Json& id, const std::string& method, const Json& params);
    std::vector<Json> notification(const std::string& method, const Json& params);
    Json initializeResult(const Json& params);

    // Checks the story with the open texts and tells the client the
    // diagnostics of every file that has some, or had some before.
    // edited: a file the editor just changed, told of even when it has no
    // diagnostics.
    std::vector<Json> check(const std::string& edited = "");
    story::StoryFiles storyWithOpenTexts() const;

    // The file name in the story that a URI names, if it is one of its files.
    std::optional<std::string> storyFileOf(std::string_view uri) const;
    std::string uriOf(const std::string& fileName) const;
    // The text of a story file as the editor sees it: open, or as read.
    std::optional<std::string> textOf(const std::string& fileName) const;
    const checker::LoadedParagraph* paragraphOf(const std::string& fileName) const;
    const checker::LoadedParagraph* paragraphNumbered(std::int32_t number) const;

    std::optional<std::int64_t> offsetOf(const std::string& text, const Json& position) const;
    Json positionOf(const std::string& text, std::int64_t offset) const;
    Json rangeOf(const std::string& text, std::int64_t from, std::int64_t to) const;
    Json locationOf(const std::string& fileName, std::int64_t from, std::int64_t to) const;

    std::vector<CommandField> fieldsOf(const checker::LoadedParagraph& paragraph, const checker::CommandExtent& command) const;
    std::optional<CommandField> operandAt(const checker::LoadedParagraph& paragraph, std::int64_t offset) const;
    // The document and the byte under the position a request names.
    std::optional<std::pair<std::string, std::int64_t>> placeOf(const Json& params) const;
    // What the position a request names stands on: its paragraph, and the
    // operand there if any.
    struct PointedAt {
        std::string fileName;
        const checker::LoadedParagraph* paragraph = nullptr;
        std::optional<CommandField> operand;
    };
    std::optional<PointedAt> cursorOf(const Json& params) const;

    Json definition(const Json& params) const;
    Json references(const Json& params) const;
    Json hover(const Json& params) const;
    Json inlayHints(const Json& params) const;
    Json documentSymbols(const Json& params) const;
    Json workspaceSymbols(const Json& params) const;
    Json completion(const Json& params) const;
    // The explorer on the story as the editor holds it: its findings join
    // the diagnostics until the next edit. The summary, or nothing (with
    // the reason) when the story cannot be explored. stop is asked now and
    // then: true ends the exploration with nothing changed, and nothing is
    // returned with no reason.
    std::optional<std::string> explore(const std::function<bool()>& stop, std::string& problem);
    // The file of a paragraph, by its number in main.adv.
    std::optional<std::string> fileOfParagraph(std::int32_t number) const;
    std::optional<std::string> characterName(std::int32_t number) const;
    std::optional<std::string> valueName(std::int32_t index) const;
    // The paragraph a document is, from a request's textDocument.
    const checker::LoadedParagraph* documentOf(const Json& params) const;
    std::string describe(const CommandField& operand) const;

    std::string folder_;
    story::StoryFiles files_;
    OpenTexts open_;  // by story file name: the editor's texts
    checker::StoryCheck check_;
    std::set<std::string> withDiagnostics_;  // file names the client was last told of
    std::map<std::string, Json> explored_;    // the explorer's findings, by file name
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exitRequested_ = false;
    bool wantsFiles_ = false;
    bool watchesFiles_ = false;
    std::function<bool(const Json& id)> cancelled_;  // the client can be asked to tell of changed files
};

}  // namespace editor
