// componi: writes main.adv in the current directory from the names of the
// paragraph files, one per line, in order (paragraph 1 first), typed or
// piped (ls ??-*.txt | componi), or taken from the folder's files named with
// their number (componi --dai-file). An existing main.adv holds the reader's
// progress, so it is replaced only when asked with --sovrascrivi, and then
// kept as main.adv.bak.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bookmark/bookmark_store.h"
#include "console/input.h"
#include "story/reading_start.h"
#include "story/story_files.h"
#include "tools/cast_text.h"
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
    "componi",
    "componi [--sovrascrivi] < elenco-dei-file\n"
    "       componi --dai-file [--sovrascrivi]\n"
    "       componi --nuova NOME\n"
    "       componi --personaggi FILE | --elenca-personaggi",
    "Scrive main.adv nella cartella corrente dai nomi dei file dei paragrafi, uno\n"
    "per riga, nell'ordine (il primo è il paragrafo 1): ls ?\?-*.txt | componi.\n"
    "Un main.adv che esiste già non è toccato, se non con --sovrascrivi (e allora\n"
    "il vecchio resta in main.adv.bak).\n"
    "  --sovrascrivi        sostituisce un main.adv che esiste già\n"
    "  --dai-file           prende i file della cartella col numero nel nome\n"
    "                       (01-inizio.txt, 02.txt...), in ordine di numero\n"
    "  --nuova NOME         fa una storia nuova nella cartella NOME (dat/, lavoro/,\n"
    "                       il primo paragrafo, un personaggio, il segnalibro inizio)\n"
    "  --personaggi FILE    scrive chars.dat da un testo, un personaggio per riga:\n"
    "                       \"Nome: valore valore ...\" (- legge lo standard input)\n"
    "  --elenca-personaggi  scrive chars.dat nella stessa forma"};

constexpr const char* kFirstParagraph = "01-inizio.txt";
constexpr const char* kFirstText =
    "La storia comincia qui: scrivi il primo paragrafo al posto di queste righe.\n"
    "Alla fine vanno le opzioni e la scelta, un salto o il finale, come qui sotto\n"
    "(il README lo spiega in \"La prima storia\").\n"
    "FINE ^e\n";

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

std::vector<datafiles::Byte> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The names of the values in para.dat; nothing, with a message, when it
// cannot be read.
std::optional<std::vector<std::string>> valueNames(programs::Context& context) {
    const auto parameters = context.readDataFile(story::kParameterFile);
    if (!parameters) return std::nullopt;
    if (!datafiles::hasMagic(*parameters)) {
        context.report("para.dat non comincia con \"Talewise\"");
        return std::nullopt;
    }
    return story::parameterNames(*parameters);
}

// The bookmark inizio brought to the cast just written: the new values,
// the paragraph and visits it held. With no inizio, one is made when
// main.adv stands at the start of a reading, so every reading starts with
// this cast. oldCharacters is chars.dat as it was, which the old bookmark
// must fit.
void bringStartToCast(programs::Context& context, const std::optional<std::vector<datafiles::Byte>>& oldCharacters,
                      const std::vector<datafiles::Byte>& characters) {
    platform::FileSystem& files = context.files();
    int errorNumber = 0;
    const auto adventure = platform::readWholeFile(files, kAdventure, errorNumber);
    if (!adventure) return;
    std::string problem;
    const auto now = bookmarks::readStoryState(*adventure, characters, problem);
    if (!now) return;
    const bookmarks::BookmarkStore store(files, ".");
    const bool hadStart = files.kindOf(story::startBookmarkFile(), false) != platform::PathKind::Missing;
    std::optional<bookmarks::Bookmark> old;
    if (hadStart) {
        const auto before = oldCharacters ? bookmarks::readStoryState(*adventure, *oldCharacters, problem) : std::nullopt;
        old = before ? store.load(bookmarks::kStartBookmark, before->shape, problem) : std::nullopt;
        if (!old) {
            context.report(std::string("avviso: il segnalibro \"") + bookmarks::kStartBookmark + "\" " + problem +
                           ": non gli do i valori nuovi (segnalibro inizio --dal-cast lo rifà dal paragrafo 1)");
            return;
        }
    } else if (!story::isAtReadingStart(*adventure)) {
        return;  // a reading under way: its start is not for this tool to guess
    }
    const bookmarks::Bookmark start = story::startFromCast(*now, old, context.clock().secondsNow());
    if (bookmarks::BookmarkStore(files, ".").save(bookmarks::kStartBookmark, start, errorNumber) !=
        bookmarks::SaveFailure::None) {
        context.report(std::string("avviso: impossibile scrivere il segnalibro \"") + bookmarks::kStartBookmark +
                       "\" (" + datafiles::describeOpenError(errorNumber) +
                       "): le letture di esplora, autogioco e pubblica partono ancora dai valori vecchi");
        return;
    }
    context.print(std::string("segnalibro \"") + bookmarks::kStartBookmark + "\" " +
                  (hadStart ? "portato ai valori nuovi" : "creato") +
                  ": ogni lettura comincia con i personaggi di chars.dat\n");
}

// chars.dat written whole from the text.
int writeCast(programs::Context& context, const std::string& source) {
    const auto names = valueNames(context);
    if (!names) return kExitFailure;
    std::string text;
    if (source == "-") {
        for (int byte = context.input().readByte(); byte != console::kEndOfInput; byte = context.input().readByte()) {
            text.push_back(static_cast<char>(byte));
        }
    } else {
        const auto bytes = context.readDataFile(source);
        if (!bytes) return kExitFailure;
        text.assign(bytes->begin(), bytes->end());
    }
    std::string problem;
    const auto cast = parseCastText(text, names->size(), problem);
    if (!cast) {
        context.report(source + ": " + problem + ": chars.dat non è cambiato");
        return kExitFailure;
    }
    int errorNumber = 0;
    const auto oldCharacters = platform::readWholeFile(context.files(), story::kCharacterFile, errorNumber);
    const std::vector<datafiles::Byte> characters = characterFileOf(*cast, names->size());
    if (platform::replaceWholeFile(context.files(), story::kCharacterFile, "chars.dat.tmp", characters, errorNumber) !=
        platform::Replaced::Done) {
        context.report("impossibile scrivere chars.dat (" + datafiles::describeOpenError(errorNumber) + ")");
        return kExitFailure;
    }
    context.print("chars.dat scritto: " + std::to_string(cast->size()) +
                  (cast->size() == 1 ? " personaggio\n" : " personaggi\n"));
    bringStartToCast(context, oldCharacters, characters);
    return 0;
}

int listCast(programs::Context& context) {
    const auto names = valueNames(context);
    if (!names) return kExitFailure;
    const auto characters = context.readDataFile(story::kCharacterFile);
    if (!characters) return kExitFailure;
    context.print(castTextOf(*characters, *names));
    return 0;
}

// A new story in the folder NOME: dat/ with a first paragraph, para.dat
// naming the die's value, one character, main.adv and the bookmark
// inizio; lavoro/ beside it for the tools.
int newStory(programs::Context& context, const std::string& name) {
    platform::FileSystem& files = context.files();
    if (files.kindOf(name, false) != platform::PathKind::Missing) {
        context.report("\"" + name + "\" esiste già: la storia nuova va in una cartella nuova");
        return kExitFailure;
    }
    const std::string dat = name + "/dat";
    int errorNumber = 0;
    for (const std::string& folder : {name, dat, name + "/lavoro"}) {
        if (!files.makeFolder(folder, errorNumber)) {
            context.report("impossibile creare la cartella \"" + folder + "\" (" +
                           datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
        }
    }
    const auto header = datafiles::FileHeader::make(1, datafiles::kParameterFileVersion).encode();
    std::vector<datafiles::Byte> parameters(header.begin(), header.end());
    const auto die = datafiles::ParameterName::fromWord("dado").encode();
    parameters.insert(parameters.end(), die.begin(), die.end());
    const std::vector<datafiles::Byte> characters = characterFileOf({{"Eroe", {0}}}, 1);
    const std::vector<datafiles::Byte> adventure = adventureBytes({kFirstParagraph});
    const std::pair<std::string, std::vector<datafiles::Byte>> written[] = {
        {kFirstParagraph, bytesOf(kFirstText)},
        {story::kParameterFile, parameters},
        {story::kCharacterFile, characters},
        {story::kAdventureFile, adventure},
    };
    for (const auto& [file, bytes] : written) {
        if (!platform::writeWholeFileSynced(files, dat + "/" + file, bytes, errorNumber)) {
            context.report("impossibile scrivere \"" + dat + "/" + file + "\" (" +
                           datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
        }
    }
    std::string problem;
    const auto state = bookmarks::readStoryState(adventure, characters, problem);
    const bookmarks::Bookmark start{state->shape.fingerprint(), context.clock().secondsNow(), state->reading};
    if (bookmarks::BookmarkStore(files, dat).save(bookmarks::kStartBookmark, start, errorNumber) !=
        bookmarks::SaveFailure::None) {
        context.report("impossibile scrivere il segnalibro inizio (" + datafiles::describeOpenError(errorNumber) + ")");
        return kExitFailure;
    }
    context.print("Storia nuova in " + name + "/:\n"
                  "  dat/" + kFirstParagraph + "     il primo paragrafo: scrivilo\n"
                  "  dat/main.adv, chars.dat, para.dat, segnalibri/inizio.segnalibro\n"
                  "  lavoro/               dove si avviano statdefs, azzera, castedit, castlist\n"
                  "Poi, in " + dat + "/:\n"
                  "  componi --dai-file --sovrascrivi      dopo aver aggiunto paragrafi\n"
                  "  verifica                              controlla la storia\n"
                  "  narratore                             la legge (segnalibro carica inizio: da capo)\n"
                  "  pubblica                              ne fa una pagina per il browser\n");
    return 0;
}

// The folder's paragraph files in number order (so "100-" comes after
// "99-", whatever "ls" does): every number from 1 to the highest once.
std::optional<std::vector<std::string>> namesFromFolder(programs::Context& context) {
    int errorNumber = 0;
    const auto listed = context.files().listFolder(".", errorNumber);
    if (!listed) {
        context.report("impossibile leggere la cartella (" + datafiles::describeOpenError(errorNumber) + ")");
        return std::nullopt;
    }
    std::map<std::int32_t, std::vector<std::string>> byNumber;
    for (const std::string& name : *listed) {
        const auto number = story::numberInFileName(name);
        if (number && context.files().kindOf(name) == platform::PathKind::File) byNumber[*number].push_back(name);
    }
    if (byNumber.empty()) {
        context.report("nessun file con il numero del paragrafo nel nome (01-inizio.txt, 02.txt...): main.adv non "
                       "è stato scritto");
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::string problems;
    for (std::int32_t n = 1; n <= byNumber.rbegin()->first; ++n) {
        const auto found = byNumber.find(n);
        if (found == byNumber.end()) {
            problems += "\n  manca il paragrafo " + std::to_string(n);
            continue;
        }
        std::sort(found->second.begin(), found->second.end());
        if (found->second.size() > 1) {
            std::string both;
            for (const std::string& name : found->second) both += (both.empty() ? "" : ", ") + name;
            problems += "\n  il paragrafo " + std::to_string(n) + " ha più file: " + both;
        }
        names.push_back(found->second.front());
    }
    if (byNumber.count(0) != 0) problems += "\n  il numero 0 non è un paragrafo: " + byNumber[0].front();
    if (!problems.empty()) {
        context.report("i file dei paragrafi non vanno da 1 a " + std::to_string(byNumber.rbegin()->first) +
                       " una volta ciascuno:" + problems + "\nmain.adv non è stato scritto");
        return std::nullopt;
    }
    return names;
}

int runComponi(programs::Context& context) {
    bool overwrite = false;
    bool fromFolder = false;
    const auto& arguments = context.arguments();
    if (arguments.size() == 2 && arguments[0] == "--nuova" && !arguments[1].empty()) {
        return newStory(context, arguments[1]);
    }
    if (context.startedAboveTheStory()) return kExitFailure;
    if (arguments.size() == 2 && arguments[0] == "--personaggi" && !arguments[1].empty()) {
        return writeCast(context, arguments[1]);
    }
    if (arguments.size() == 1 && arguments[0] == "--elenca-personaggi") return listCast(context);
    for (const std::string& argument : arguments) {
        if (argument == "--sovrascrivi") {
            overwrite = true;
        } else if (argument == "--dai-file") {
            fromFolder = true;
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

    std::vector<std::string> names;
    bool refused = false;
    if (fromFolder) {
        const auto found = namesFromFolder(context);
        if (!found) return kExitFailure;
        for (const std::string& name : *found) {
            if (name.size() <= kMaxNameLength) continue;
            context.report("il nome \"" + name + "\" supera i " + std::to_string(kMaxNameLength) +
                           " byte che main.adv può contenere");
            refused = true;
        }
        names = *found;
    } else {
        // On a terminal an empty line ends the list; from a pipe blank lines
        // are passed over, so that nothing after them is lost.
        const bool typing = context.inputIsTerminal();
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
