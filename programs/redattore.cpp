// redattore: the script's language server, for the author's editor. It
// speaks the Language Server Protocol on standard input and output; the
// editor starts it in the story's dat/ folder, or in a folder below it.
// What goes wrong with a message is logged on standard error and the
// server reads on; it reads the story and never writes it.
#include "editor/language_server.h"
#include "editor/lsp_transport.h"
#include "editor/message_reader.h"
#include "programs/programs.h"

namespace programs {

namespace {

// The folder holding main.adv: the current one, or the nearest above it.
std::optional<std::string> storyFolder(Context& context) {
    std::string folder = context.currentFolder();
    if (folder.empty()) return std::nullopt;
    for (;;) {
        const std::string adventure = (folder == "/" ? "" : folder) + "/" + story::kAdventureFile;
        if (context.files().kindOf(adventure) == platform::PathKind::File) return folder;
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || folder == "/") return std::nullopt;
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        // A Windows drive's root ("C:") ends the way up.
        if (folder.size() == 2 && folder[1] == ':') return std::nullopt;
    }
}

void send(Context& context, const std::vector<editor::Json>& messages) {
    for (const editor::Json& message : messages) {
        // A text that is no UTF-8 (a paragraph file in another code page)
        // goes out with replacement characters rather than stopping the server.
        context.output().write(editor::framed(message.dump(-1, ' ', false, editor::Json::error_handler_t::replace)));
    }
    context.output().flush();
}

int runRedattore(Context& context) {
    const auto folder = storyFolder(context);
    if (!folder) {
        context.report("non trovo main.adv né qui né nelle cartelle sopra: avviami nella cartella dat/ della storia");
        return kExitFailure;
    }
    editor::LanguageServer server(*folder, story::loadStory(context.files(), *folder));
    editor::MessageReader reader(context.input());
    server.setCancellation([&reader](const editor::Json& id) { return reader.cancelled(id); });
    for (;;) {
        const editor::IncomingMessage message = reader.next();
        if (message.kind == editor::IncomingMessage::Kind::End) {
            if (!message.problem.empty()) context.report(message.problem);
            return server.exitStatus();
        }
        if (message.kind == editor::IncomingMessage::Kind::Malformed) {
            context.report(message.problem);
            continue;
        }
        send(context, server.handleBody(message.body));
        if (server.wantsFilesAgain()) send(context, server.replaceFiles(story::loadStory(context.files(), *folder)));
        if (server.exitRequested()) return server.exitStatus();
    }
}

}  // namespace

const Program kRedattore{
    {"redattore", "redattore",
     "Il server del linguaggio dei paragrafi per l'editor (Language Server Protocol\n"
     "su ingresso e uscita standard): gli errori e gli avvisi di verifica mentre si\n"
     "scrive, dove porta un salto, chi porta a un paragrafo, che cosa nomina un\n"
     "operando. L'editor lo avvia nella cartella dat/ della storia o in una sotto;\n"
     "legge la storia e non la cambia."},
    runRedattore};

}  // namespace programs
