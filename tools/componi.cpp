// componi: writes main.adv in the current directory from the names of the
// paragraph files, one per line, in order (paragraph 1 first), typed or
// piped (ls ???.txt | componi). An existing main.adv holds the reader's
// progress, so it is replaced only when asked with --sovrascrivi, and then
// kept as main.adv.bak.
#include <string>
#include <vector>

#include "bookmark/bookmark_store.h"
#include "console/input.h"
#include "tools/tool_support.h"

namespace tools {

namespace {

constexpr const char* kAdventure = "main.adv";
constexpr const char* kTemporary = "main.adv.tmp";
constexpr const char* kBackup = "main.adv.bak";
constexpr const char* kVersion = ".0001";
constexpr std::size_t kMaxNameLength = datafiles::ParagraphEntry::kFileNameSize - 1;
constexpr std::size_t kLineLimit = 4096;  // longer lines are refused anyway

constexpr console::ProgramUsage kComponiUsage{
    "componi", "componi [--sovrascrivi] < elenco-dei-file",
    "Scrive main.adv nella cartella corrente dai nomi dei file dei paragrafi, uno\n"
    "per riga, nell'ordine (il primo è il paragrafo 1): ls *.txt | componi.\n"
    "Un main.adv che esiste già non è toccato, se non con --sovrascrivi (e allora\n"
    "il vecchio resta in main.adv.bak).\n"
    "  --sovrascrivi        sostituisce un main.adv che esiste già"};

std::vector<datafiles::Byte> adventureBytes(const std::vector<std::string>& names) {
    std::vector<datafiles::Byte> bytes;
    const auto header = datafiles::FileHeader::make(static_cast<std::int32_t>(names.size()), kVersion).encode();
    bytes.insert(bytes.end(), header.begin(), header.end());
    std::array<datafiles::Byte, datafiles::kResumePointerSize> pointer{};
    datafiles::storeInt32(pointer, 1);
    bytes.insert(bytes.end(), pointer.begin(), pointer.end());
    for (const std::string& name : names) {
        datafiles::ParagraphEntry entry;
        std::copy(name.begin(), name.end(), entry.fileName.begin());
        const auto encoded = entry.encode();
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

// The old main.adv as main.adv.bak, while main.adv itself stays in place: a
// second link to the same file where the file system allows it, a synced
// copy otherwise.
bool keepBackup(platform::FileSystem& files) {
    int errorNumber = 0;
    files.remove(kBackup, errorNumber);
    if (files.link(kAdventure, kBackup)) return true;
    const auto old = platform::readWholeFile(files, kAdventure, errorNumber);
    return old && platform::writeWholeFileSynced(files, kBackup, *old, errorNumber);
}

// The start bookmark as it fits the old main.adv, to carry it over to the
// new one; nothing when there is none (or no old main.adv), with a word to
// the author when there is one that cannot be carried.
struct StartToCarry {
    bookmarks::Bookmark bookmark;
    bookmarks::StoryShape oldShape;
    std::vector<datafiles::Byte> characters;
};

std::optional<StartToCarry> startToCarry(programs::Context& context) {
    platform::FileSystem& files = context.files();
    const std::string startFile = std::string(bookmarks::kBookmarkFolder) + "/" + bookmarks::kStartBookmark +
                                  bookmarks::kBookmarkExtension;
    if (files.kindOf(startFile, false) == platform::PathKind::Missing) return std::nullopt;
    int errorNumber = 0;
    const auto adventure = platform::readWholeFile(files, kAdventure, errorNumber);
    const auto characters = platform::readWholeFile(files, "chars.dat", errorNumber);
    std::string problem = "non si legge chars.dat";
    const auto old = adventure && characters ? bookmarks::readStoryState(*adventure, *characters, problem) : std::nullopt;
    const auto start = old ? bookmarks::BookmarkStore(files, ".").load(bookmarks::kStartBookmark, old->shape, problem)
                           : std::nullopt;
    if (!start) {
        context.report(std::string("avviso: il segnalibro \"") + bookmarks::kStartBookmark + "\" " + problem +
                       ": non lo riporto sul nuovo main.adv (" + bookmarks::kNewStartAdvice + ")");
        return std::nullopt;
    }
    return StartToCarry{*start, old->shape, *characters};
}

// Writes the start bookmark for the new main.adv.
void carryStart(programs::Context& context, const StartToCarry& carry, const std::vector<datafiles::Byte>& adventure) {
    std::string problem;
    const auto now = bookmarks::readStoryState(adventure, carry.characters, problem);
    const auto carried = now ? bookmarks::carryOver(carry.bookmark, carry.oldShape, now->shape) : std::nullopt;
    int errorNumber = 0;
    if (!carried ||
        bookmarks::BookmarkStore(context.files(), ".").save(bookmarks::kStartBookmark, *carried, errorNumber) !=
            bookmarks::SaveFailure::None) {
        context.report(std::string("avviso: il segnalibro \"") + bookmarks::kStartBookmark +
                       "\" non si è potuto riportare sul nuovo main.adv (" + bookmarks::kNewStartAdvice + ")");
        return;
    }
    context.print(std::string("segnalibro \"") + bookmarks::kStartBookmark +
                  "\" riportato sul nuovo elenco: i paragrafi nuovi partono da 0 visite, i valori restano\n");
}

int runComponi(programs::Context& context) {
    bool overwrite = false;
    for (const std::string& argument : context.arguments()) {
        if (argument == "--sovrascrivi") {
            overwrite = true;
        } else {
            return context.usageError();
        }
    }
    platform::FileSystem& files = context.files();
    const platform::PathKind existing = files.kindOf(kAdventure);
    if (existing != platform::PathKind::Missing && !overwrite) {
        context.report("main.adv esiste già e contiene il punto di ripresa e le visite del lettore: non lo "
                       "sovrascrivo. Per sostituirlo usa --sovrascrivi (il vecchio resterà in main.adv.bak)");
        return kExitFailure;
    }
    if (existing != platform::PathKind::Missing && existing != platform::PathKind::File) {
        context.report("main.adv non è un file regolare: non lo sostituisco");
        return kExitFailure;
    }

    // On a terminal an empty line ends the list; from a pipe blank lines are
    // passed over, so that nothing after them is lost.
    const bool typing = context.inputIsTerminal();
    std::vector<std::string> names;
    bool refused = false;
    for (int line = 1;; ++line) {
        if (typing) context.print("Paragrafo " + std::to_string(names.size() + 1) + ", nome del file (invio per finire): ");
        const auto text = console::readLine(context.input(), kLineLimit);
        if (!text || (typing && text->empty())) break;
        if (text->empty()) continue;
        if (text->size() > kMaxNameLength) {
            context.report("riga " + std::to_string(line) + ": il nome \"" + *text + "\" supera i " +
                           std::to_string(kMaxNameLength) + " byte che main.adv può contenere");
            refused = true;
            continue;
        }
        if (text->find('\0') != std::string::npos) {
            context.report("riga " + std::to_string(line) + ": il nome contiene un byte zero");
            refused = true;
            continue;
        }
        if (files.kindOf(*text) != platform::PathKind::File) {
            context.report("avviso: il file \"" + *text + "\" del paragrafo " + std::to_string(names.size() + 1) +
                           " non esiste (ancora)");
        }
        names.push_back(*text);
    }
    if (refused) {
        context.report("main.adv non è stato scritto");
        return kExitFailure;
    }
    if (names.empty()) {
        context.report("nessun nome di paragrafo: main.adv non è stato scritto");
        return kExitFailure;
    }

    const std::optional<StartToCarry> start =
        existing == platform::PathKind::Missing ? std::nullopt : startToCarry(context);

    // Written beside, synced, and renamed over the old file, which is first
    // kept as main.adv.bak: main.adv is complete at every moment, the old
    // one or the new one.
    int errorNumber = 0;
    const std::vector<datafiles::Byte> adventure = adventureBytes(names);
    const auto replaced = platform::replaceWholeFile(files, kAdventure, kTemporary, adventure, errorNumber,
                                                     [&] { return existing == platform::PathKind::Missing || keepBackup(files); });
    switch (replaced) {
        case platform::Replaced::Done: break;
        case platform::Replaced::NotWritten:
            context.report(std::string("impossibile scrivere ") + kTemporary + " (" +
                           datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
        case platform::Replaced::NotPrepared:
            context.report("impossibile mettere da parte il vecchio main.adv in main.adv.bak: nulla è cambiato");
            return kExitFailure;
        case platform::Replaced::NotRenamed:
            context.report("impossibile mettere al suo posto main.adv (" + datafiles::describeOpenError(errorNumber) +
                           "): nulla è cambiato");
            return kExitFailure;
    }
    context.print("main.adv scritto: " + std::to_string(names.size()) + " paragrafi; si comincia dal paragrafo 1 (" +
                  names.front() + ")\n");
    if (start) carryStart(context, *start, adventure);
    return 0;
}

}  // namespace

const programs::Program kComponi{kComponiUsage, runComponi, true};

}  // namespace tools
