// rinumera: gives the story's paragraphs new numbers (insert one, move one,
// swap two, remove one, shuffle them all but 1 and the ones named), and
// rewrites together every jump and choice target in every paragraph file,
// the order of main.adv with the visit counters following their paragraphs,
// and the bookmark inizio. All the files change or none: they are written
// beside, listed in a journal, then renamed; a rinumera interrupted by a
// crash is completed by the next one.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bookmark/bookmark_store.h"
#include "checker/story_check.h"
#include "common/numbers.h"
#include "renumber/renumbering.h"
#include "story/story_files.h"
#include "tools/tool_support.h"

namespace tools {

namespace {

using datafiles::Byte;

constexpr const char* kJournal = "rinumera.diario";
// Where a removed paragraph's file is put, so that componi --dai-file (or
// "ls ??-*.txt | componi") does not take it again.
constexpr const char* kRemovedFolder = "tolti";
constexpr const char* kTemporarySuffix = ".rinumera";

struct Request {
    std::string operation;  // inserisci, sposta, scambia, togli, --mescola
    std::vector<std::string> operands;
    std::vector<std::int32_t> fixed;
    bool dryRun = false;
};

std::optional<Request> parseRequest(const std::vector<std::string>& arguments) {
    Request request;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--prova") {
            request.dryRun = true;
        } else if (arguments[i] == "--fissi" && i + 1 < arguments.size()) {
            const std::string& list = arguments[++i];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                const auto number = common::parseDigits(std::string_view(list).substr(start, comma - start));
                if (!number || *number > 999) return std::nullopt;
                request.fixed.push_back(static_cast<std::int32_t>(*number));
                start = comma + 1;
            }
        } else {
            words.push_back(arguments[i]);
        }
    }
    if (words.empty()) return std::nullopt;
    request.operation = words.front();
    request.operands.assign(words.begin() + 1, words.end());
    const std::size_t wanted = request.operation == "togli" || request.operation == "--mescola" ? 1
                               : request.operation == "sposta" || request.operation == "scambia" ||
                                       request.operation == "inserisci"
                                   ? 2
                                   : 0;
    if (wanted == 0 || request.operands.size() != wanted) return std::nullopt;
    if (!request.fixed.empty() && request.operation != "--mescola") return std::nullopt;
    return request;
}

// A paragraph's number as typed, from 1 to the count.
std::optional<std::int32_t> paragraphNumber(const std::string& text, std::int32_t count) {
    const auto number = common::parseDigits(text);
    if (!number || *number < 1 || *number > static_cast<std::uint64_t>(count)) return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// A move in the journal: ">FROM\tTO".
struct Move {
    std::string from;
    std::string to;
};

// Puts a removed paragraph's file into the removed folder, once: when the
// place is taken already, the move was made (and FROM may be a new file).
bool applyMove(platform::FileSystem& files, const Move& move, int& errorNumber) {
    if (files.kindOf(move.to, false) != platform::PathKind::Missing) return true;
    if (files.kindOf(move.from, false) != platform::PathKind::File) return true;
    if (files.kindOf(kRemovedFolder) == platform::PathKind::Missing && !files.makeFolder(kRemovedFolder, errorNumber)) {
        return false;
    }
    return files.rename(move.from, move.to, errorNumber);
}

// Carries out the journal: a removed paragraph's file goes to its folder,
// every file it lists that is still waiting beside its place is renamed into
// it, every file it drops is removed, and the journal goes last.
bool applyJournal(programs::Context& context) {
    platform::FileSystem& files = context.files();
    const auto journal = context.readDataFile(kJournal);
    if (!journal) return false;
    const std::string text(journal->begin(), journal->end());
    int errorNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 2) continue;
        const std::string target = line.substr(1);
        if (line.front() == '>') {
            const std::size_t tab = target.find('\t');
            const Move move{target.substr(0, tab), tab == std::string::npos ? std::string() : target.substr(tab + 1)};
            if (!move.to.empty() && !applyMove(files, move, errorNumber)) {
                context.report("impossibile mettere " + move.from + " in " + move.to + " (" +
                               datafiles::describeOpenError(errorNumber) + ")");
                return false;
            }
            continue;
        }
        if (line.front() == '-') {
            files.remove(target, errorNumber);  // gone already, or goes now
            continue;
        }
        const std::string waiting = target + kTemporarySuffix;
        if (files.kindOf(waiting) == platform::PathKind::Missing) continue;
        if (!files.rename(waiting, target, errorNumber)) {
            context.report("impossibile completare il rinumera interrotto (" + target + ": " +
                           datafiles::describeOpenError(errorNumber) + ")");
            return false;
        }
    }
    files.syncFolder(".");
    files.remove(kJournal, errorNumber);
    return true;
}

// Completes a rinumera that a crash interrupted, before anything else.
bool finishInterrupted(programs::Context& context) {
    if (context.files().kindOf(kJournal) == platform::PathKind::Missing) return true;
    if (!applyJournal(context)) return false;
    context.print("Completato un rinumera interrotto: tutti i suoi file sono al loro posto.\n");
    return true;
}

// Writes every file beside its place, then the journal that lists them
// ("+NAME") and the files that go ("-NAME", renamed paragraphs' old names),
// then puts each in place: after a crash the files are all old, or the
// journal says what is left to do.
bool writeAll(programs::Context& context, const std::map<std::string, std::vector<Byte>>& changed,
              const std::vector<std::string>& removed, const std::optional<Move>& moved) {
    platform::FileSystem& files = context.files();
    int errorNumber = 0;
    std::string journal;
    if (moved) journal += ">" + moved->from + "\t" + moved->to + "\n";
    for (const auto& [name, bytes] : changed) {
        if (!platform::writeWholeFileSynced(files, name + kTemporarySuffix, bytes, errorNumber)) {
            for (const auto& [written, ignored] : changed) files.remove(written + kTemporarySuffix, errorNumber);
            context.report("impossibile scrivere " + name + kTemporarySuffix + " (" +
                           datafiles::describeOpenError(errorNumber) + "): nessun file è cambiato");
            return false;
        }
        journal += "+" + name + "\n";
    }
    // An old name that a renamed file takes is not removed after it.
    for (const std::string& name : removed) {
        if (changed.count(name) == 0) journal += "-" + name + "\n";
    }
    if (!platform::writeWholeFileSynced(files, kJournal, std::vector<Byte>(journal.begin(), journal.end()),
                                        errorNumber)) {
        for (const auto& [written, ignored] : changed) files.remove(written + kTemporarySuffix, errorNumber);
        context.report(std::string("impossibile scrivere ") + kJournal + ": nessun file è cambiato");
        return false;
    }
    files.syncFolder(".");
    return applyJournal(context);
}

int runRinumera(programs::Context& context) {
    const auto request = parseRequest(context.arguments());
    if (!request) return context.usageError();
    if (context.startedAboveTheStory()) return kExitFailure;
    if (!request->dryRun && !finishInterrupted(context)) return kExitFailure;

    platform::FileSystem& files = context.files();
    story::StoryFiles story = story::loadStory(files, ".");
    const checker::StoryCheck before = checker::checkStory(story);
    if (!before.dataFilesReadable) {
        for (const auto& diagnostic : before.diagnostics) {
            if (diagnostic.severity == checker::Severity::Error) context.report(checker::formatDiagnostic(diagnostic));
        }
        return kExitFailure;
    }
    const auto count = static_cast<std::int32_t>(before.paragraphs.size());
    const auto& operands = request->operands;
    std::optional<std::string> removedFile;  // togli: the removed paragraph's file
    renumber::NumberMap map;
    if (request->operation == "--mescola") {
        const auto seed = common::parseDigits(operands[0]);
        if (!seed) return context.usageError();
        map = renumber::shuffle(count, *seed, request->fixed);
    } else if (request->operation == "inserisci") {
        const auto at = paragraphNumber(operands[0], count + 1);
        if (!at || operands[1].empty() || operands[1].size() >= datafiles::ParagraphEntry::kFileNameSize) {
            return context.usageError();
        }
        map = renumber::insertAt(count, *at, operands[1]);
        if (files.kindOf(operands[1]) != platform::PathKind::File) {
            context.report("avviso: il file \"" + operands[1] + "\" non esiste (ancora)");
        }
    } else {
        const auto first = paragraphNumber(operands[0], count);
        const auto second = operands.size() > 1 ? paragraphNumber(operands[1], count) : first;
        if (!first || !second) {
            context.report("la storia ha " + std::to_string(count) + " paragrafi: i numeri vanno da 1 a " +
                           std::to_string(count));
            return programs::kExitUsage;
        }
        if (request->operation == "sposta") map = renumber::moveTo(count, *first, *second);
        if (request->operation == "scambia") map = renumber::swap(count, *first, *second);
        if (request->operation == "togli") {
            std::vector<std::int32_t> leading = renumber::leadingTo(before, *first);
            std::erase(leading, *first);
            if (!leading.empty()) {
                std::string from;
                for (const std::int32_t n : leading) from += (from.empty() ? "" : ", ") + std::to_string(n);
                context.report("al paragrafo " + operands[0] + " portano ancora i paragrafi " + from +
                               ": cambia prima i loro salti e scelte; nulla è cambiato");
                return kExitFailure;
            }
            map = renumber::removeAt(count, *first);
            removedFile = before.paragraphs[static_cast<std::size_t>(*first - 1)].fileName;
        }
    }

    std::string problem;
    const auto renumbered = renumber::renumberStory(story, before, map, problem);
    if (!renumbered) {
        context.report(problem + ": nulla è cambiato");
        return kExitFailure;
    }
    std::map<std::string, std::vector<Byte>> changed = renumbered->paragraphs;
    changed[story::kAdventureFile] = renumbered->adventure;

    // The start bookmark follows its paragraphs.
    if (story.startBookmark && story.startBookmark->bytes && story.characters.bytes) {
        const auto oldState = bookmarks::readStoryState(*story.adventure.bytes, *story.characters.bytes, problem);
        const auto newState = bookmarks::readStoryState(renumbered->adventure, *story.characters.bytes, problem);
        const std::string_view text(reinterpret_cast<const char*>(story.startBookmark->bytes->data()),
                                    story.startBookmark->bytes->size());
        const auto start = oldState ? bookmarks::readBookmark(text, oldState->shape, problem) : std::nullopt;
        const auto carried = start && newState
                                 ? bookmarks::carryOver(*start, oldState->shape, newState->shape, renumbered->renamed)
                                 : std::nullopt;
        if (carried) {
            const std::string encoded = bookmarks::encodeBookmark(*carried);
            changed[story::kStartBookmarkFile] = std::vector<Byte>(encoded.begin(), encoded.end());
        } else {
            context.report(std::string("avviso: il segnalibro inizio non corrisponde alla storia e resta com'è (") +
                           bookmarks::kNewStartAdvice + ")");
        }
    }

    // Never a story that the checker finds worse.
    story::StoryFiles after = story;
    after.adventure.bytes = renumbered->adventure;
    for (const auto& [name, bytes] : renumbered->paragraphs) after.paragraphs[name] = {bytes, 0};
    if (const auto start = changed.find(story::kStartBookmarkFile); start != changed.end()) {
        after.startBookmark = story::LoadedFile{start->second, 0};
    }
    for (const auto& [number, name] : map.inserted) {
        after.paragraphs[name].bytes = platform::readWholeFile(files, name, after.paragraphs[name].errorNumber);
    }
    // A new paragraph has findings of its own (nothing leads to it yet, its
    // jumps are still to be written): they are the author's next step, not
    // something the rewrite made worse.
    checker::StoryCheck checked = checker::checkStory(after);
    std::erase_if(checked.diagnostics, [&](const checker::Diagnostic& diagnostic) {
        for (const auto& [number, name] : map.inserted) {
            if (diagnostic.file == name) return true;
            if (diagnostic.file == story::kAdventureFile && diagnostic.message.find("\"" + name + "\"") != std::string::npos) {
                return true;
            }
        }
        return false;
    });
    const auto countOf = [&](checker::Severity severity) {
        return std::count_if(checked.diagnostics.begin(), checked.diagnostics.end(),
                             [&](const checker::Diagnostic& diagnostic) { return diagnostic.severity == severity; });
    };
    checked.errors = static_cast<int>(countOf(checker::Severity::Error));
    checked.warnings = static_cast<int>(countOf(checker::Severity::Warning));
    if (checked.errors > before.errors || checked.warnings > before.warnings) {
        for (const auto& diagnostic : checked.diagnostics) context.report(checker::formatDiagnostic(diagnostic));
        context.report("la storia rinumerata avrebbe più problemi di ora (" + checker::summaryLine(checked) +
                       " invece di " + checker::summaryLine(before) + "): nulla è cambiato");
        return kExitFailure;
    }

    std::string report = "Paragrafi che cambiano numero:";
    bool anyMoved = false;
    for (std::int32_t old = 1; old <= count; ++old) {
        const std::int32_t number = map.newNumber[static_cast<std::size_t>(old - 1)];
        if (number == old) continue;
        anyMoved = true;
        report += "\n  " + std::to_string(old) + " -> " + (number == 0 ? std::string("tolto") : std::to_string(number)) +
                  "  " + before.paragraphs[static_cast<std::size_t>(old - 1)].fileName;
    }
    for (const auto& [number, name] : map.inserted) report += "\n  nuovo -> " + std::to_string(number) + "  " + name;
    report += anyMoved || !map.inserted.empty() ? "\n" : " nessuno\n";
    std::vector<std::string> removed;
    if (!renumbered->renamed.empty()) {
        report += "File rinominati con il loro numero nuovo:\n";
        for (const auto& [old, name] : renumbered->renamed) {
            report += "  " + old + " -> " + name + "\n";
            removed.push_back(old);
        }
    }
    report += "Salti e scelte riscritti: " + std::to_string(renumbered->targetsRewritten) + ", in " +
              std::to_string(renumbered->paragraphs.size()) + " file\n";
    if (!renumbered->valueJumps.empty()) {
        report += "Salti a valore (^r) da controllare, il loro paragrafo viene da un valore:\n";
        for (const std::string& at : renumbered->valueJumps) report += "  " + at + "\n";
        if (!renumbered->valueJumpSources.empty()) {
            report += "e i valori che leggono, messi con ^mr (da cambiare a mano se sono paragrafi):\n";
            for (const std::string& at : renumbered->valueJumpSources) report += "  " + at + "\n";
        }
    }
    if (!map.inserted.empty()) {
        report += "Il file nuovo non è stato toccato: i suoi salti vanno scritti con i numeri nuovi.\n";
    }
    std::optional<Move> moved;
    if (removedFile && files.kindOf(*removedFile, false) == platform::PathKind::File) {
        moved = Move{*removedFile, std::string(kRemovedFolder) + "/" + *removedFile};
        for (int n = 2; files.kindOf(moved->to, false) != platform::PathKind::Missing; ++n) {
            moved->to = std::string(kRemovedFolder) + "/" + *removedFile + "." + std::to_string(n);
        }
        report += "Il file del paragrafo tolto va in " + moved->to + " (componi --dai-file non lo riprende).\n";
    }
    context.print(report);
    if (request->dryRun) {
        context.print("Prova: nessun file è cambiato.\n");
        return 0;
    }
    if (!writeAll(context, changed, removed, moved)) return kExitFailure;
    context.print("Fatto: " + std::to_string(changed.size()) + " file riscritti insieme.\n");
    return 0;
}

}  // namespace

const programs::Program kRinumera{
    {"rinumera",
     "rinumera inserisci N FILE | sposta DA A | scambia A B | togli N [--prova]\n"
     "       rinumera --mescola SEME [--fissi N,N...] [--prova]",
     "Cambia i numeri dei paragrafi della storia della cartella corrente e riscrive\n"
     "insieme ogni salto (^j) e scelta (^s) in ogni paragrafo, main.adv (le visite\n"
     "seguono i loro paragrafi) e il segnalibro inizio: tutti i file o nessuno.\n"
     "Si avvia in dat/.\n"
     "  inserisci N FILE     il file diventa il paragrafo N, i seguenti scalano di uno\n"
     "  sposta DA A          il paragrafo DA diventa A, quelli in mezzo scalano\n"
     "  scambia A B          i paragrafi A e B si scambiano il numero\n"
     "  togli N              toglie il paragrafo N (non se qualcosa vi porta ancora)\n"
     "  --mescola SEME       mescola i numeri; 1 e quelli di --fissi restano\n"
     "  --prova              mostra che cosa cambierebbe, senza cambiare nulla"},
    runRinumera,
    true};

}  // namespace tools
