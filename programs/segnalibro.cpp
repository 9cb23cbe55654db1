// segnalibro: keeps the reader's state of the story in the current directory
// under a name, puts it back, lists the bookmarks, shows a reading, deletes a
// bookmark. Bookmarks live in segnalibri/, one file each.
#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "bookmark/bookmark_store.h"
#include "common/numbers.h"
#include "common/utf8.h"
#include "datafiles/storage.h"
#include "programs/program.h"
#include "programs/programs.h"
#include "story/reading_start.h"
#include "story/story_files.h"

namespace programs {

namespace {

using bookmarks::Bookmark;
using bookmarks::StoryState;
using datafiles::Byte;

// These names are relative, so they resolve in the current folder; runSegnalibro only reaches here
// after startedAboveTheStory has returned false.
constexpr const char* kAdventure = "main.adv";
constexpr const char* kCharacters = "chars.dat";
constexpr const char* kParameters = "para.dat";

// The story's two files that a reading changes, open, with what they hold.
struct OpenStory {
    // Both handles stay open so that load can write the bookmark's reading back through the same
    // files it just read.
    std::unique_ptr<platform::OpenFile> adventure;
    std::unique_ptr<platform::OpenFile> characters;
    StoryState state;
};

// Opens main.adv and then chars.dat in the given mode, and parses the reading held in their bytes.
// Each failure is reported here, either by openDataFile or with the parser's problem text. Callers
// can therefore return kExitFailure without adding a message. If chars.dat fails to open, the
// main.adv handle already opened is dropped with the empty result.
std::optional<OpenStory> openStory(Context& context, platform::OpenMode mode) {
    auto adventure = context.openDataFile(kAdventure, mode);
    if (!adventure) return std::nullopt;
    auto characters = context.openDataFile(kCharacters, mode);
    if (!characters) return std::nullopt;
    std::string problem;
    auto state = bookmarks::readStoryState(datafiles::readAll(*adventure), datafiles::readAll(*characters), problem);
    if (!state) {
        context.report(problem);
        return std::nullopt;
    }
    return OpenStory{std::move(adventure), std::move(characters), std::move(*state)};
}

// "paragrafo 3 (03-villaggio.txt)", or the number alone when the table has no such paragraph.
std::string describeParagraph(std::int32_t paragraph, const bookmarks::StoryShape& shape) {
    // Paragraph numbers count from 1 and index fileNames at paragraph-1: paragraph 3 in a table of
    // five names shows fileNames[2]. A paragraph of 0, a negative one or one past the table gets a
    // note that it lies outside the table instead of a file name.
    std::string text = "paragrafo " + std::to_string(paragraph);
    if (paragraph >= 1 && static_cast<std::size_t>(paragraph) <= shape.fileNames.size()) {
        text += " (" + shape.fileNames[static_cast<std::size_t>(paragraph) - 1] + ")";
    } else {
        text += " (fuori dalla tabella dei paragrafi)";
    }
    return text;
}

// The bookmark of that name for this story, or a message and nothing.
std::optional<Bookmark> bookmarkFor(Context& context, const std::string& name, const StoryState& state) {
    std::string problem;
    // The store is rooted at "." and loads against the current story's shape; on failure, problem
    // holds the text that follows the bookmark's name.
    auto bookmark = bookmarks::BookmarkStore(context.files(), ".").load(name, state.shape, problem);
    if (!bookmark) {
        // Only the start bookmark gets the extra advice, because other programs read it as where a
        // reading begins.
        const bool start = name == bookmarks::kStartBookmark;
        context.report("il segnalibro " + inQuotes(name) + " " + problem + ": nulla è cambiato" +
                       (start ? std::string(" (") + bookmarks::kNewStartAdvice + ")" : std::string()));
    }
    return bookmark;
}

// Saves the bookmark and says what it holds, or why it could not be saved.
int saveMade(Context& context, const std::string& name, const Bookmark& bookmark, const bookmarks::StoryShape& shape,
             const std::string& what) {
    int errorNumber = 0;
    // errorNumber is set by the store on failure and is turned into text for both kinds of
    // failure.
    switch (bookmarks::BookmarkStore(context.files(), ".").save(name, bookmark, errorNumber)) {
        case bookmarks::SaveFailure::None: break;
        case bookmarks::SaveFailure::FolderNotMade:
            context.report(std::string("impossibile creare la cartella ") + bookmarks::kBookmarkFolder + " (" +
                           datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
        case bookmarks::SaveFailure::NotWritten:
            context.report("impossibile scrivere il segnalibro " + inQuotes(name) + " (" +
                           datafiles::describeOpenError(errorNumber) + ")");
            return kExitFailure;
    }
    // The word in what completes the sentence, e.g. "salvato" gives "segnalibro "x" salvato:
    // paragrafo 3 (…)".
    context.print("segnalibro " + inQuotes(name) + " " + what + ": " +
                  describeParagraph(bookmark.state.resumePointer, shape) + "\n");
    return 0;
}

int save(Context& context, const std::string& name) {
    // Read-only is enough because saving copies the current reading into segnalibri/ and leaves
    // main.adv and chars.dat as they are.
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    // The bookmark records the current shape's fingerprint and the time of saving next to the
    // reading.
    const Bookmark bookmark{story->state.shape.fingerprint(), context.clock().secondsNow(), story->state.reading};
    return saveMade(context, name, bookmark, story->state.shape, "salvato");
}

int load(Context& context, const std::string& name) {
    // Read-write is needed here, unlike the other commands, because the bookmark's reading is
    // written into main.adv and chars.dat.
    auto story = openStory(context, platform::OpenMode::ReadWrite);
    if (!story) return kExitFailure;
    const auto bookmark = bookmarkFor(context, name, story->state);
    if (!bookmark) return kExitFailure;
    // A failure here can come after one of the two files was already written, so the message says
    // the bookmark was loaded only in part.
    if (!bookmarks::writeReadingState(bookmark->state, *story->adventure, *story->characters)) {
        context.report("impossibile scrivere main.adv o chars.dat: il segnalibro " + inQuotes(name) +
                 " è stato caricato solo in parte");
        return kExitFailure;
    }
    context.print("segnalibro " + inQuotes(name) + " caricato: si riprende dal " +
          describeParagraph(bookmark->state.resumePointer, story->state.shape) + "\n");
    return 0;
}

int erase(Context& context, const std::string& name) {
    int errorNumber = 0;
    // ENOENT tells a bookmark that does not exist apart from one that exists but cannot be
    // removed; each gets its own message.
    if (!bookmarks::BookmarkStore(context.files(), ".").remove(name, errorNumber)) {
        context.report("il segnalibro " + inQuotes(name) +
                       (errorNumber != ENOENT ? " non si può cancellare (" + datafiles::describeOpenError(errorNumber) + ")"
                                              : std::string(" non esiste")));
        return kExitFailure;
    }
    context.print("segnalibro " + inQuotes(name) + " cancellato\n");
    return 0;
}

int list(Context& context) {
    // The story is opened even to list names: its shape is needed to load each bookmark and
    // describe its paragraph. With no readable story, nothing is listed.
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    const bookmarks::BookmarkStore store(context.files(), ".");
    const std::vector<std::string> names = store.names();
    if (names.empty()) {
        context.print("Nessun segnalibro.\n");
        return 0;
    }
    std::size_t width = 0;
    // Names are padded to the widest one in terminal columns, not bytes: with "a" and "inizio",
    // "a" gets five spaces so the dates line up.
    for (const std::string& name : names) width = std::max(width, common::utf8Width(name));
    for (const std::string& name : names) {
        const std::string padded = name + std::string(width - common::utf8Width(name), ' ');
        std::string problem;
        // A bookmark that does not load still gets its line, with the problem in brackets, and the
        // listing still exits 0.
        const auto bookmark = store.load(name, story->state.shape, problem);
        if (bookmark) {
            context.print(padded + "  " + context.clock().localTimeText(bookmark->created) + "  " +
                  describeParagraph(bookmark->state.resumePointer, story->state.shape) + "\n");
        } else {
            context.print(padded + "  (" + problem + ")\n");
        }
    }
    return 0;
}

// The names of the values, from para.dat; none when it cannot be read.
std::vector<std::string> parameterNames(platform::FileSystem& files) {
    int errorNumber = 0;
    // Either a failed read or a file without the data files' magic gives an empty list. show then
    // prints characters without values, and valueNamed accepts indices only.
    const auto bytes = platform::readWholeFile(files, kParameters, errorNumber);
    if (!bytes || !datafiles::hasMagic(*bytes)) return {};
    return story::parameterNames(*bytes);
}

int show(Context& context, const std::optional<std::string>& name) {
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    // The reading comes from the current files or from the bookmark, but the shape, meaning the
    // file names and character names, always comes from the current files.
    bookmarks::ReadingState reading = story->state.reading;
    if (name) {
        const auto bookmark = bookmarkFor(context, *name, story->state);
        if (!bookmark) return kExitFailure;
        reading = bookmark->state;
        context.print("Segnalibro " + inQuotes(*name) + " del " + context.clock().localTimeText(bookmark->created) + "\n");
    } else {
        context.print("Lettura corrente\n");
    }
    const bookmarks::StoryShape& shape = story->state.shape;
    std::string text = "Si riprende dal " + describeParagraph(reading.resumePointer, shape) + "\n";
    std::string visited;
    for (std::size_t i = 0; i < reading.visits.size(); ++i) {
        // Only paragraphs with visits are listed; index i is paragraph i+1.
        if (reading.visits[i] == 0) continue;
        visited += "  " + std::to_string(i + 1) + " " + shape.fileNames[i] + ": " +
                   std::to_string(reading.visits[i]) + (reading.visits[i] == 1 ? " visita\n" : " visite\n");
    }
    text += visited.empty() ? "Paragrafi visitati: nessuno\n" : "Paragrafi visitati:\n" + visited;
    const std::vector<std::string> names = parameterNames(context.files());
    text += reading.values.empty() ? "Personaggi: nessuno\n" : "Personaggi:\n";
    for (std::size_t i = 0; i < reading.values.size(); ++i) {
        text += "  " + std::to_string(i + 1) + " " + shape.characterNames[i];
        // Each character's values are printed for as many names as para.dat gives: with names
        // {forza, astuzia} and values 7 and 3, the line is "  1 Eroe: forza 7, astuzia 3".
        for (std::size_t v = 0; v < names.size(); ++v) {
            text += (v == 0 ? ": " : ", ") + names[v] + " " + std::to_string(reading.values[i][v]);
        }
        text += "\n";
    }
    context.print(text);
    return 0;
}

// "inizio --dal-cast": the start bookmark with the values chars.dat holds,
// keeping its paragraph and visits; made at paragraph 1 with no visits when
// there is none, or none that fits the story.
int startFromCast(Context& context) {
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    std::string problem;
    // A start bookmark that fails to load is passed on as empty, and story::startFromCast then
    // builds a fresh one.
    const auto old = bookmarks::BookmarkStore(context.files(), ".").load(bookmarks::kStartBookmark, story->state.shape, problem);
    // The warning is only given when the start bookmark's file exists, so a story that never had
    // one gets its first without a warning.
    if (!old && context.files().kindOf(story::startBookmarkFile(), false) != platform::PathKind::Missing) {
        context.report("avviso: il segnalibro " + inQuotes(bookmarks::kStartBookmark) + " " + problem +
                       ": lo rifaccio dal paragrafo 1 con le visite a zero");
    }
    const Bookmark start = story::startFromCast(story->state, old, context.clock().secondsNow());
    return saveMade(context, bookmarks::kStartBookmark, start, story->state.shape,
                    "con i valori di chars.dat, dal");
}

// A character by its name in chars.dat or its number (from 1); 0 when none.
std::size_t characterNamed(const std::string& text, const bookmarks::StoryShape& shape) {
    // Names are matched before numbers, so a character named "2" wins over the second character.
    // The result counts from 1, and 0 means none.
    for (std::size_t i = 0; i < shape.characterNames.size(); ++i) {
        if (shape.characterNames[i] == text) return i + 1;
    }
    const auto number = common::parseDigits(text);
    return number && *number >= 1 && *number <= shape.characterNames.size() ? static_cast<std::size_t>(*number) : 0;
}

// A value by its name in para.dat or its index (from 0); nothing when none.
std::optional<std::size_t> valueNamed(const std::string& text, const std::vector<std::string>& names) {
    // An index is accepted up to kValueSlots - 1 even when para.dat names fewer values. Names are
    // tried first, so a value named "5" wins over index 5.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return i;
    }
    const auto index = common::parseDigits(text);
    if (index && *index < datafiles::CharacterRecord::kValueSlots) return static_cast<std::size_t>(*index);
    return std::nullopt;
}

// Applies "PERSONAGGIO:VALORE=X" to the values; false, with a message, when
// the setting names no character or value or gives no number.
bool applySetting(Context& context, const std::string& setting, const bookmarks::StoryShape& shape,
                  const std::vector<std::string>& valueNames, std::vector<narrator::Values>& values) {
    // The first ':' and the last '=' split the setting: "Eroe:forza=7" gives character "Eroe",
    // value "forza" and number "7". A value part may therefore hold '=' but a character name
    // cannot hold ':'.
    const std::size_t colon = setting.find(':');
    const std::size_t equals = setting.rfind('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        context.report("--valore " + inQuotes(setting) + ": si scrive PERSONAGGIO:VALORE=NUMERO (Eroe:forza=7)");
        return false;
    }
    const std::size_t character = characterNamed(setting.substr(0, colon), shape);
    const auto value = valueNamed(setting.substr(colon + 1, equals - colon - 1), valueNames);
    const auto number = common::parseInt32(setting.substr(equals + 1));
    // Only the first failing part is reported, checked in the order character, value, number.
    if (character == 0) {
        context.report("--valore " + inQuotes(setting) + ": chars.dat non ha il personaggio " +
                       inQuotes(setting.substr(0, colon)));
    } else if (!value) {
        context.report("--valore " + inQuotes(setting) + ": para.dat non nomina il valore " +
                       inQuotes(setting.substr(colon + 1, equals - colon - 1)) + " (un nome o un indice da 0 a 29)");
    } else if (!number) {
        context.report("--valore " + inQuotes(setting) + ": " + inQuotes(setting.substr(equals + 1)) +
                       " non è un numero intero");
    } else {
        // The character counts from 1 and the value from 0, so "2:0=5" sets the second character's
        // first value to 5.
        values[character - 1][*value] = *number;
        return true;
    }
    return false;
}

// "prepara NOME --paragrafo N [--valore PERSONAGGIO:VALORE=X]...": a bookmark
// for trying the story from a point of the author's choosing: paragraph N,
// no visits, the values a reading starts with (the bookmark inizio's, or
// chars.dat's when there is none) with the settings given.
int prepare(Context& context, const std::string& name, std::span<const std::string> options) {
    std::optional<std::int32_t> paragraph;
    std::vector<std::string> settings;
    // Options come in pairs; an odd count is a usage error. A second --paragrafo falls to the last
    // branch and is refused, while --valore may repeat.
    for (std::size_t i = 0; i < options.size(); i += 2) {
        if (i + 1 >= options.size()) return context.usageError();
        if (options[i] == "--paragrafo" && !paragraph) {
            paragraph = common::parseInt32(options[i + 1]);
            if (!paragraph) {
                context.report("--paragrafo " + inQuotes(options[i + 1]) + ": ci vuole il numero di un paragrafo");
                return kExitUsage;
            }
        } else if (options[i] == "--valore") {
            settings.push_back(options[i + 1]);
        } else {
            return context.usageError();
        }
    }
    if (!paragraph) return context.usageError();
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    const bookmarks::StoryShape& shape = story->state.shape;
    // The range is checked only after the story is open, since the number of paragraphs comes from
    // main.adv's table.
    if (*paragraph < 1 || static_cast<std::size_t>(*paragraph) > shape.fileNames.size()) {
        context.report("il paragrafo " + std::to_string(*paragraph) + " non c'è: main.adv ne ha " +
                       std::to_string(shape.fileNames.size()));
        return kExitFailure;
    }
    std::string problem;
    // A start bookmark that fails to load is passed over silently here; the values then come from
    // chars.dat, and the saved message says which source was used.
    const auto start = bookmarks::BookmarkStore(context.files(), ".").load(bookmarks::kStartBookmark, shape, problem);
    Bookmark prepared{shape.fingerprint(), context.clock().secondsNow(), start ? start->state : story->state.reading};
    prepared.state.resumePointer = *paragraph;
    // Visits are reset to one zero per paragraph of the current table, whatever the source reading
    // held.
    prepared.state.visits.assign(shape.fileNames.size(), 0);
    const std::vector<std::string> valueNames = parameterNames(context.files());
    for (const std::string& setting : settings) {
        // Settings are applied in the order given, so a later one for the same slot wins. Any
        // failing setting stops the command before anything is saved.
        if (!applySetting(context, setting, shape, valueNames, prepared.state.values)) return kExitFailure;
    }
    return saveMade(context, name, prepared, shape, start ? "preparato dai valori di inizio, al" : "preparato dai valori di chars.dat, al");
}

// These commands take exactly one name after them; mostra also accepts none.
bool takesName(const std::string& command) {
    return command == "salva" || command == "carica" || command == "cancella" || command == "mostra";
}


int runSegnalibro(Context& context) {
    const std::vector<std::string>& arguments = context.arguments();
    if (arguments.empty()) return context.usageError();
    if (context.startedAboveTheStory()) return kExitFailure;
    const std::string& command = arguments[0];
    if (command == "inizio") {
        // inizio has a single form, "inizio --dal-cast"; anything else after it is a usage error.
        return arguments.size() == 2 && arguments[1] == "--dal-cast" ? startFromCast(context) : context.usageError();
    }
    const bool prepares = command == "prepara" && arguments.size() >= 2;
    const bool nameOptional = command == "mostra";
    // prepara needs at least a name and passes the rest to prepare; the other commands must have
    // exactly the argument count checked here.
    const bool withName = (arguments.size() == 2 && takesName(command)) || prepares;
    const bool withoutName = arguments.size() == 1 && (command == "elenco" || nameOptional);
    if (!withName && !withoutName) return context.usageError();
    std::optional<std::string> name;
    if (withName) {
        name = arguments[1];
        // The name is checked before any file is opened, so an invalid name changes nothing and
        // exits with kExitUsage.
        if (!bookmarks::isValidBookmarkName(*name)) {
            context.report("nome di segnalibro non valido: " + inQuotes(*name) + " (non vuoto, al massimo " +
                           std::to_string(bookmarks::kMaxBookmarkNameLength) +
                           " byte, senza barre né caratteri di controllo, e non comincia con un punto)");
            return kExitUsage;
        }
    }
    if (prepares) return prepare(context, *name, std::span(arguments).subspan(2));
    if (command == "salva") return save(context, *name);
    if (command == "carica") return load(context, *name);
    if (command == "cancella") return erase(context, *name);
    if (command == "elenco") return list(context);
    // Only mostra reaches this line, because every other command was either dispatched above or
    // refused. A missing name shows the current reading.
    return show(context, name);
}

}  // namespace

// takesArguments is true, so runProgram hands the words to runSegnalibro, which checks them
// itself.
const Program kSegnalibro{
    {"segnalibro",
    "segnalibro salva|carica|cancella NOME, segnalibro elenco, segnalibro mostra [NOME]\n"
    "       segnalibro prepara NOME --paragrafo N [--valore PERSONAGGIO:VALORE=X]...\n"
    "       segnalibro inizio --dal-cast",
    "Tiene da parte la lettura della storia della cartella corrente (punto di\n"
    "ripresa, visite, valori dei personaggi) e la rimette a posto. Si avvia in dat/.\n"
    "  salva NOME           salva la lettura corrente in segnalibri/NOME.segnalibro\n"
    "  carica NOME          rimette la lettura salvata (carica inizio: da capo)\n"
    "  elenco               i segnalibri, con la data e il paragrafo\n"
    "  mostra [NOME]        paragrafo, visite e valori della lettura o del segnalibro\n"
    "  cancella NOME        cancella il segnalibro\n"
    "  prepara NOME --paragrafo N [--valore PERSONAGGIO:VALORE=X]...\n"
    "                       un segnalibro al paragrafo N, senza visite, con i\n"
    "                       valori di inizio (o di chars.dat) e quelli dati:\n"
    "                       esplora e autogioco --da NOME partono da lì\n"
    "  inizio --dal-cast    dà al segnalibro inizio i valori di chars.dat"},
    runSegnalibro,
    true};

}  // namespace programs
