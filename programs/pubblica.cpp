// pubblica: turns the story in the current directory into one HTML page that
// plays it in a browser, with the story player compiled to WebAssembly. The
// page holds the paragraph files, the three data files as they stand, the
// player and its script: it makes no request of any kind. A story with
// errors is not published.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "checker/story_check.h"
#include "common/base64.h"
#include "common/fnv1a.h"
#include "common/formatted.h"
#include "narrator/codepage.h"
#include "narrator/reading_state.h"
#include "nlohmann/json.hpp"
#include "programs/program.h"
#include "programs/programs.h"
#include "story/reading_start.h"

namespace programs {

namespace {

using datafiles::Byte;

constexpr const char* kDefaultPage = "storia.html";
// The page template, the player's script and its WebAssembly, as the build
// makes them and the install puts them.
constexpr const char* kTemplate = "pagina.html";
constexpr const char* kPlayerScript = "player.js";
constexpr const char* kPlayerModule = "player.wasm";

struct Arguments {
    std::string page = kDefaultPage;
    std::optional<std::string> title;
    bool overwrite = false;
    bool asTheyStand = false;  // --qui: the files as they stand, not the start
    narrator::Codepage codepage = narrator::Codepage::None;
};

std::optional<Arguments> parseArguments(const std::vector<std::string>& words) {
    Arguments arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        const bool hasValue = i + 1 < words.size();
        if (option == "--sovrascrivi") {
            arguments.overwrite = true;
        } else if (option == "--qui") {
            arguments.asTheyStand = true;
        } else if (option == "-o" && hasValue && !words[i + 1].empty()) {
            arguments.page = words[++i];
        } else if (option == "--titolo" && hasValue) {
            arguments.title = words[++i];
        } else if (option == "--codifica" && hasValue && narrator::codepageNamed(words[i + 1])) {
            arguments.codepage = *narrator::codepageNamed(words[++i]);
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// Where the player's files are: installed beside the program's share folder,
// in the build tree beside bin/, or in web/ beside the program (the Windows
// zip).
std::optional<std::string> playerFolder(Context& context) {
    const std::string& bin = context.programFolder();
    if (bin.empty()) return std::nullopt;
    for (const std::string& folder : {bin + "/../share/talewise/web", bin + "/../web", bin + "/web"}) {
        platform::FileSystem& files = context.files();
        if (files.kindOf(folder + "/" + kTemplate) == platform::PathKind::File &&
            files.kindOf(folder + "/" + kPlayerScript) == platform::PathKind::File &&
            files.kindOf(folder + "/" + kPlayerModule) == platform::PathKind::File) {
            return folder;
        }
    }
    return std::nullopt;
}

std::string asText(const std::vector<Byte>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string base64(const std::vector<Byte>& bytes) { return common::base64(asText(bytes)); }

std::string htmlText(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// FNV-1a 64 over every published file (name, length, bytes) and the code
// page: the key of the reader's progress in the browser.
// The story's data as JSON that can stand inside a script element: "<", ">"
// and "&" occur only in strings and are written as escapes there, so no name
// can close the element. A name that is not UTF-8 has U+FFFD for each stray
// byte, as a browser would read it.
std::string insideScript(const nlohmann::ordered_json& data) {
    const std::string text = data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '<': safe += "\\u003c"; break;
            case '>': safe += "\\u003e"; break;
            case '&': safe += "\\u0026"; break;
            default: safe += c;
        }
    }
    return safe;
}

std::string fingerprintOf(const std::map<std::string, std::vector<Byte>>& files, narrator::Codepage codepage) {
    common::Fnv1a hash;
    for (const auto& [name, bytes] : files) {
        hash.add(name);
        hash.add(std::string(1, '\0').append(std::to_string(bytes.size())).append(1, '\0'));
        hash.add(asText(bytes));
    }
    hash.add(std::to_string(static_cast<int>(codepage)));
    return hash.hex();
}

// The story's directory: the folder above dat/, as authors name their stories.
std::string storyName(const std::string& currentFolder) {
    std::string here = currentFolder;
    const auto lastName = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    if (lastName(here) == "dat" && here.find_last_of('/') != std::string::npos) {
        here = here.substr(0, here.find_last_of('/'));
    }
    const std::string name = lastName(here);
    return name.empty() ? "Storia" : name;
}

// Whether main.adv stands at the start of a reading: resume pointer 1 and
// every visit counter 0.
// Fills the template's placeholders in the order they stand, so that nothing
// put in can be taken for a placeholder.
bool fillInOrder(std::string& text, const std::vector<std::pair<std::string, std::string>>& fillings) {
    std::size_t from = 0;
    for (const auto& [placeholder, with] : fillings) {
        const std::size_t at = text.find(placeholder, from);
        if (at == std::string::npos) return false;
        text.replace(at, placeholder.size(), with);
        from = at + with.size();
    }
    return true;
}



int runPubblica(Context& context) {
    const auto arguments = parseArguments(context.arguments());
    if (!arguments) return context.usageError();
    if (context.startedAboveTheStory()) return 1;

    platform::FileSystem& files = context.files();
    if (!arguments->overwrite && files.kindOf(arguments->page, false) != platform::PathKind::Missing) {
        context.report("il file \"" + arguments->page + "\" esiste già: non lo sostituisco senza --sovrascrivi");
        return 1;
    }
    const auto folder = playerFolder(context);
    if (!folder) {
        context.report("non trovo il lettore per il browser (pagina.html, player.js, player.wasm): va costruito con "
                 "emscripten (scripts/setup-deps --web, poi cmake --build)");
        return 1;
    }

    const story::StoryFiles story = story::loadStory(files, ".");
    const checker::StoryCheck check = checker::checkStory(story, arguments->codepage);
    if (check.errors > 0) {
        for (const auto& diagnostic : check.diagnostics) {
            if (diagnostic.severity == checker::Severity::Error) {
                context.report(checker::formatDiagnostic(diagnostic));
            }
        }
        context.report("la storia ha " + std::to_string(check.errors) +
                 (check.errors == 1 ? " errore" : " errori") + ": non la pubblico (verifica li spiega)");
        return 1;
    }

    // Every reader starts where the author means the story to start: the
    // bookmark "inizio", or files that stand at the start; --qui takes the
    // files as they stand, on purpose.
    std::vector<Byte> adventure = *story.adventure.bytes;
    std::vector<Byte> characters = *story.characters.bytes;
    if (!arguments->asTheyStand) {
        if (files.kindOf(story::startBookmarkFile(), false) != platform::PathKind::Missing) {
            std::string problem;
            if (story::prepareReadingStart(files, adventure, characters, problem) == story::ReadingStart::Refused) {
                context.report(problem);
                return 1;
            }
        } else if (!story::isAtReadingStart(adventure)) {
            context.report("main.adv non è all'inizio di una lettura (punto di ripresa o visite già cambiati): i "
                           "lettori comincerebbero da lì. Riavvolgi la storia con visitreset (o salva l'inizio con "
                           "segnalibro salva inizio e usa segnalibro carica inizio), oppure pubblicala così con --qui");
            return 1;
        }
    }
    for (const auto& diagnostic : check.diagnostics) context.report(checker::formatDiagnostic(diagnostic));
    if (check.warnings > 0) {
        context.report(std::to_string(check.warnings) + (check.warnings == 1 ? " avviso" : " avvisi") +
                       " (verifica li spiega): la pagina si pubblica lo stesso");
    }

    std::map<std::string, std::vector<Byte>> published;
    published[story::kAdventureFile] = adventure;
    published[story::kCharacterFile] = characters;
    published[story::kParameterFile] = *story.parameters.bytes;
    for (const auto& paragraph : check.paragraphs) {
        if (paragraph.text) published[paragraph.fileName] = *paragraph.text;
    }

    const auto read = [&](const char* name) {
        int errorNumber = 0;
        return platform::readWholeFile(files, *folder + "/" + name, errorNumber);
    };
    const auto page = read(kTemplate);
    const auto script = read(kPlayerScript);
    const auto module = read(kPlayerModule);
    if (!page || !script || !module) {
        context.report("impossibile leggere il lettore per il browser in \"" + *folder + "\"");
        return 1;
    }

    nlohmann::ordered_json data;
    data["impronta"] = fingerprintOf(published, arguments->codepage);
    data["codifica"] = static_cast<int>(arguments->codepage);
    data["file"] = nlohmann::ordered_json::object();
    for (const auto& [name, bytes] : published) data["file"][name] = base64(bytes);
    // The player's script goes inside a script element: nothing in it may close one.
    std::string playerScript = asText(*script);
    for (std::size_t at = playerScript.find("</script"); at != std::string::npos;
         at = playerScript.find("</script", at + 2)) {
        playerScript.insert(at + 1, 1, '\\');
    }
    const std::string title = htmlText(arguments->title.value_or(storyName(context.currentFolder())));

    std::string html = asText(*page);
    if (!fillInOrder(html, {{"{{TITOLO}}", title},
                            {"{{TITOLO}}", title},
                            {"{{DATI}}", insideScript(data)},
                            {"{{WASM}}", base64(*module)},
                            {"{{MODULO}}", playerScript}})) {
        context.report("il modello della pagina in \"" + *folder + "\" è incompleto");
        return 1;
    }

    // Written beside the page, then renamed over it: a reader never finds
    // half a page.
    const std::string& target = arguments->page;
    const std::size_t slash = target.find_last_of('/');
    const std::string temporary = slash == std::string::npos
                                      ? "." + target + ".tmp"
                                      : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".tmp";
    int errorNumber = 0;
    const std::span<const Byte> bytes(reinterpret_cast<const Byte*>(html.data()), html.size());
    switch (platform::replaceWholeFile(files, target, temporary, bytes, errorNumber)) {
        case platform::Replaced::Done: break;
        case platform::Replaced::NotWritten:
        case platform::Replaced::NotPrepared:
            context.report("impossibile scrivere \"" + temporary + "\" (" + datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
        case platform::Replaced::NotRenamed:
            context.report("impossibile scrivere \"" + target + "\" (" + datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
    }
    context.print(common::formatted("%s scritto: %zu paragrafi, %zu byte. Si apre in un browser, anche senza rete.\n",
                arguments->page.c_str(), check.paragraphs.size(), html.size()));
    return 0;
}

}  // namespace

const Program kPubblica{
    {"pubblica", "pubblica [-o FILE] [--titolo TESTO] [--sovrascrivi] [--qui] [--codifica CODIFICA]",
    "Scrive una sola pagina HTML che fa leggere la storia della cartella corrente\n"
    "in un browser, anche da file://, senza nulla da scaricare. Si avvia in dat/.\n"
    "  -o FILE             la pagina (storia.html)\n"
    "  --titolo TESTO      il titolo (il nome della cartella della storia)\n"
    "  --sovrascrivi       sostituisce una pagina che esiste già\n"
    "  --qui               pubblica la lettura com'è ora, non dall'inizio\n"
    "  --codifica C        la storia è scritta nella codifica C (cp850, cp437,\n"
    "                      cp1252, latin1): la pagina la mostra in UTF-8"},
    runPubblica,
    true};

}  // namespace programs
