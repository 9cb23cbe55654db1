// pubblica: turns the story in the current directory into one HTML page that
// plays it in a browser, with the story player compiled to WebAssembly. The
// page holds the paragraph files, the three data files as they stand, the
// player and its script: it makes no request of any kind. A story with
// errors is not published.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/program.h"
#include "narrator/codepage.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "workbench/json_text.h"
#include "workbench/story_check.h"

namespace {

using datafiles::Byte;

// The page written when -o is not given.
constexpr const char* kDefaultPage = "storia.html";
// The page template, the player's script and its WebAssembly, as the build
// makes them and the install puts them.
constexpr const char* kTemplate = "pagina.html";
// playerFolder accepts a folder only when the template, the script and the module are all found in
// it.
constexpr const char* kPlayerScript = "player.js";
constexpr const char* kPlayerModule = "player.wasm";

constexpr console::ProgramUsage kUsage{
    "pubblica", "pubblica [-o FILE] [--titolo TESTO] [--sovrascrivi] [--codifica CODIFICA]",
    "Scrive una sola pagina HTML che fa leggere la storia della cartella corrente\n"
    "in un browser, anche da file://, senza nulla da scaricare. Si avvia in dat/.\n"
    "  -o FILE             la pagina (storia.html)\n"
    "  --titolo TESTO      il titolo (il nome della cartella della storia)\n"
    "  --sovrascrivi       sostituisce una pagina che esiste già\n"
    "  --codifica C        la storia è scritta nella codifica C (cp850, cp437,\n"
    "                      cp1252, latin1): la pagina la mostra in UTF-8"};

void complain(const std::string& message) { console::reportLine("pubblica", message); }

// Without a title, storyName supplies one; the code page defaults to None.
struct Arguments {
    std::string page = kDefaultPage;
    std::optional<std::string> title;
    bool overwrite = false;
    narrator::Codepage codepage = narrator::Codepage::None;
};

// words[0] is the program name and is skipped. -o needs a value that is not empty, and --codifica
// needs a known code page name. Anything else returns nullopt, which main turns into the usage
// message; a repeated option keeps its last value.
std::optional<Arguments> parseArguments(const std::vector<std::string>& words) {
    Arguments arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& option = words[i];
        const bool hasValue = i + 1 < words.size();
        if (option == "--sovrascrivi") {
            arguments.overwrite = true;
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
// or in the build tree beside bin/.
std::optional<std::filesystem::path> playerFolder() {
    // An empty program path means no folder can be found.
    const std::filesystem::path program = platform::programPath();
    if (program.empty()) return std::nullopt;
    const std::filesystem::path bin = program.parent_path();
    // The installed share folder is tried before the build tree, and the first one that holds all
    // three files is used.
    for (const auto& folder : {bin / ".." / "share" / "talewise" / "web", bin / ".." / "web"}) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(folder / kTemplate, ignored) &&
            std::filesystem::is_regular_file(folder / kPlayerScript, ignored) &&
            std::filesystem::is_regular_file(folder / kPlayerModule, ignored)) {
            return folder;
        }
    }
    return std::nullopt;
}

std::string asText(const std::vector<Byte>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Standard Base64 with '=' padding, turning each group of 3 bytes into 4 characters. The 2 bytes
// 0x4D 0x61 give the group 0x4D6100, whose 6-bit pieces 19, 22 and 4 produce "TWE", followed by
// one '='.
std::string base64(const std::vector<Byte>& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Reserves the exact output length: 5 bytes take (5 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 |
                                    (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
        text += kDigits[group >> 18 & 63];
        text += kDigits[group >> 12 & 63];
        text += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

// Escapes the five characters that are special in HTML text and in quoted attribute values; the
// title passes through here before it goes into the page.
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
std::string fingerprintOf(const std::map<std::string, std::vector<Byte>>& files, narrator::Codepage codepage) {
    // The standard FNV-1a 64-bit offset basis; each byte is XORed in and then multiplied by the
    // FNV prime.
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto mix = [&](std::string_view bytes) {
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    };
    // The map iterates in name order, so the fingerprint does not depend on the order in which the
    // files were added.
    for (const auto& [name, bytes] : files) {
        mix(name);
        // The length between two zero bytes keeps the name apart from the content, so "ab" holding
        // "c" hashes differently from "a" holding "bc".
        mix(std::string(1, '\0').append(std::to_string(bytes.size())).append(1, '\0'));
        mix(asText(bytes));
    }
    // The code page is mixed in too, so the same files published with another --codifica get a
    // different key.
    mix(std::to_string(static_cast<int>(codepage)));
    char text[17];
    // 16 hex digits padded with zeros, plus the terminator: 17 chars.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The story's directory: the folder above dat/, as authors name their stories.
std::string storyName() {
    std::error_code ignored;
    std::filesystem::path here = std::filesystem::current_path(ignored);
    // From ".../giallo/dat" the name is "giallo"; from any other folder it is that folder's own
    // name.
    if (here.filename() == "dat" && here.has_parent_path()) here = here.parent_path();
    // If current_path fails, the path is empty, the name is empty, and "Storia" is used.
    const std::string name = here.filename().string();
    return name.empty() ? "Storia" : name;
}

// Fills the template's placeholders in the order they stand, so that nothing
// put in can be taken for a placeholder.
bool fillInOrder(std::string& text, const std::vector<std::pair<std::string, std::string>>& fillings) {
    // After each replacement the search resumes past the inserted text, so a title that contains
    // "{{DATI}}" is never taken for the placeholder. Each placeholder must follow the previous
    // one, or the template is reported as incomplete.
    std::size_t from = 0;
    for (const auto& [placeholder, with] : fillings) {
        const std::size_t at = text.find(placeholder, from);
        if (at == std::string::npos) return false;
        text.replace(at, placeholder.size(), with);
        from = at + with.size();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = console::answerStandardOptions(argc, argv, kUsage)) return *status;
    console::prepareStandardStreams();
    const auto arguments = parseArguments(platform::commandLineArguments(argc, argv));
    if (!arguments) return console::usageError(kUsage);

    std::error_code ignored;
    // symlink_status also counts a link whose target is missing as an existing page.
    if (!arguments->overwrite && std::filesystem::exists(std::filesystem::symlink_status(arguments->page, ignored))) {
        complain("il file \"" + arguments->page + "\" esiste già: non lo sostituisco senza --sovrascrivi");
        return 1;
    }
    const auto folder = playerFolder();
    if (!folder) {
        complain("non trovo il lettore per il browser (pagina.html, player.js, player.wasm): va costruito con "
                 "emscripten (scripts/setup-deps --web, poi cmake --build)");
        return 1;
    }

    const workbench::StoryCheck check = workbench::checkStory(".", arguments->codepage);
    // Any error stops publishing; only the error diagnostics are printed, followed by the count.
    if (check.errors > 0) {
        for (const auto& diagnostic : check.diagnostics) {
            if (diagnostic.severity == workbench::Severity::Error) {
                console::reportLine("pubblica", workbench::formatDiagnostic(diagnostic));
            }
        }
        complain("la storia ha " + std::to_string(check.errors) +
                 (check.errors == 1 ? " errore" : " errori") + ": non la pubblico (verifica li spiega)");
        return 1;
    }

    std::map<std::string, std::vector<Byte>> files;
    // Keyed by file name, so the page lists the files in name order; only paragraphs whose text
    // could be read are included.
    for (const char* name : {"main.adv", "chars.dat", "para.dat"}) files[name] = *platform::readWholeFile(name);
    for (const auto& paragraph : check.paragraphs) {
        if (paragraph.text) files[paragraph.fileName] = *paragraph.text;
    }

    const auto read = [&](const char* name) { return platform::readWholeFile((*folder / name).string()); };
    const auto page = read(kTemplate);
    const auto script = read(kPlayerScript);
    const auto module = read(kPlayerModule);
    if (!page || !script || !module) {
        complain("impossibile leggere il lettore per il browser in \"" + folder->string() + "\"");
        return 1;
    }

    // The data holds the fingerprint, the code page as a number, and a map from each file name to
    // its contents in Base64.
    std::string data = "{\"impronta\":\"" + fingerprintOf(files, arguments->codepage) + "\",\"codifica\":" +
                       std::to_string(static_cast<int>(arguments->codepage)) + ",\"file\":{";
    bool first = true;
    for (const auto& [name, bytes] : files) {
        if (!first) data += ",";
        // Names are escaped for a place inside a script element; Base64 contents use only letters,
        // digits, '+', '/' and '=', so they need no escaping.
        data.append(workbench::jsonString(name, workbench::JsonPlace::InsideScript)).append(":\"").append(base64(bytes)).append("\"");
        first = false;
    }
    data += "}}";
    // The player's script goes inside a script element: nothing in it may close one.
    std::string playerScript = asText(*script);
    // Each "</script" becomes "<\/script". The next search starts at at + 2, past the backslash
    // just inserted, so the same spot is not found again.
    for (std::size_t at = playerScript.find("</script"); at != std::string::npos;
         at = playerScript.find("</script", at + 2)) {
        playerScript.insert(at + 1, "\\");
    }
    const std::string title = htmlText(arguments->title.value_or(storyName()));

    std::string html = asText(*page);
    // The placeholders are listed in the order the template holds them: the title twice, then the
    // data, the module and the script.
    if (!fillInOrder(html, {{"{{TITOLO}}", title},
                            {"{{TITOLO}}", title},
                            {"{{DATI}}", data},
                            {"{{WASM}}", base64(*module)},
                            {"{{MODULO}}", playerScript}})) {
        complain("il modello della pagina in \"" + folder->string() + "\" è incompleto");
        return 1;
    }

    // Written beside the page, then renamed over it: a reader never finds
    // half a page.
    const std::filesystem::path target = arguments->page;
    // The temporary file sits in the same folder, with a leading dot: out/storia.html is written
    // as out/.storia.html.tmp.
    const std::string temporary =
        (target.parent_path() / std::string(".").append(target.filename().string()).append(".tmp")).string();
    int errorNumber = 0;
    // A view of the page's bytes, with no copy made.
    const std::span<const Byte> bytes(reinterpret_cast<const Byte*>(html.data()), html.size());
    if (!platform::writeWholeFileSynced(temporary, bytes, errorNumber)) {
        std::filesystem::remove(temporary, ignored);
        complain("impossibile scrivere \"" + temporary + "\" (" + datafiles::describeOpenError(errorNumber) + ")");
        return 1;
    }
    // On failure the temporary file is removed, so nothing is left beside the page.
    if (!platform::replaceFile(temporary, arguments->page, errorNumber)) {
        std::filesystem::remove(temporary, ignored);
        complain("impossibile scrivere \"" + arguments->page + "\" (" + datafiles::describeOpenError(errorNumber) + ")");
        return 1;
    }
    std::printf("%s scritto: %zu paragrafi, %zu byte. Si apre in un browser, anche senza rete.\n",
                arguments->page.c_str(), check.paragraphs.size(), html.size());
    return 0;
}
