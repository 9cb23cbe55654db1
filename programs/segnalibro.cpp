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
#include "common/utf8.h"
#include "datafiles/storage.h"
#include "programs/program.h"
#include "programs/programs.h"
#include "story/story_files.h"

namespace programs {

namespace {

using bookmarks::Bookmark;
using bookmarks::StoryState;
using datafiles::Byte;

constexpr const char* kAdventure = "main.adv";
constexpr const char* kCharacters = "chars.dat";
constexpr const char* kParameters = "para.dat";

// The story's two files that a reading changes, open, with what they hold.
struct OpenStory {
    std::unique_ptr<platform::OpenFile> adventure;
    std::unique_ptr<platform::OpenFile> characters;
    StoryState state;
};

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
    auto bookmark = bookmarks::BookmarkStore(context.files(), ".").load(name, state.shape, problem);
    if (!bookmark) {
        const bool start = name == bookmarks::kStartBookmark;
        context.report("il segnalibro " + inQuotes(name) + " " + problem + ": nulla è cambiato" +
                       (start ? std::string(" (") + bookmarks::kNewStartAdvice + ")" : std::string()));
    }
    return bookmark;
}

int save(Context& context, const std::string& name) {
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    const Bookmark bookmark{story->state.shape.fingerprint(), context.clock().secondsNow(), story->state.reading};
    int errorNumber = 0;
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
    context.print("segnalibro " + inQuotes(name) + " salvato: " +
          describeParagraph(story->state.reading.resumePointer, story->state.shape) + "\n");
    return 0;
}

int load(Context& context, const std::string& name) {
    auto story = openStory(context, platform::OpenMode::ReadWrite);
    if (!story) return kExitFailure;
    const auto bookmark = bookmarkFor(context, name, story->state);
    if (!bookmark) return kExitFailure;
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
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    const bookmarks::BookmarkStore store(context.files(), ".");
    const std::vector<std::string> names = store.names();
    if (names.empty()) {
        context.print("Nessun segnalibro.\n");
        return 0;
    }
    std::size_t width = 0;
    for (const std::string& name : names) width = std::max(width, common::utf8Width(name));
    for (const std::string& name : names) {
        const std::string padded = name + std::string(width - common::utf8Width(name), ' ');
        std::string problem;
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
    const auto bytes = platform::readWholeFile(files, kParameters, errorNumber);
    if (!bytes || !datafiles::hasMagic(*bytes)) return {};
    return story::parameterNames(*bytes);
}

int show(Context& context, const std::optional<std::string>& name) {
    auto story = openStory(context, platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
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
        if (reading.visits[i] == 0) continue;
        visited += "  " + std::to_string(i + 1) + " " + shape.fileNames[i] + ": " +
                   std::to_string(reading.visits[i]) + (reading.visits[i] == 1 ? " visita\n" : " visite\n");
    }
    text += visited.empty() ? "Paragrafi visitati: nessuno\n" : "Paragrafi visitati:\n" + visited;
    const std::vector<std::string> names = parameterNames(context.files());
    text += reading.values.empty() ? "Personaggi: nessuno\n" : "Personaggi:\n";
    for (std::size_t i = 0; i < reading.values.size(); ++i) {
        text += "  " + std::to_string(i + 1) + " " + shape.characterNames[i];
        for (std::size_t v = 0; v < names.size(); ++v) {
            text += (v == 0 ? ": " : ", ") + names[v] + " " + std::to_string(reading.values[i][v]);
        }
        text += "\n";
    }
    context.print(text);
    return 0;
}

bool takesName(const std::string& command) {
    return command == "salva" || command == "carica" || command == "cancella" || command == "mostra";
}


int runSegnalibro(Context& context) {
    const std::vector<std::string>& arguments = context.arguments();
    if (arguments.empty()) return context.usageError();
    const std::string& command = arguments[0];
    const bool nameOptional = command == "mostra";
    const bool withName = arguments.size() == 2 && takesName(command);
    const bool withoutName = arguments.size() == 1 && (command == "elenco" || nameOptional);
    if (!withName && !withoutName) return context.usageError();
    std::optional<std::string> name;
    if (withName) {
        name = arguments[1];
        if (!bookmarks::isValidBookmarkName(*name)) {
            context.report("nome di segnalibro non valido: " + inQuotes(*name) + " (non vuoto, al massimo " +
                           std::to_string(bookmarks::kMaxBookmarkNameLength) +
                           " byte, senza barre né caratteri di controllo, e non comincia con un punto)");
            return kExitUsage;
        }
    }
    if (command == "salva") return save(context, *name);
    if (command == "carica") return load(context, *name);
    if (command == "cancella") return erase(context, *name);
    if (command == "elenco") return list(context);
    return show(context, name);
}

}  // namespace

const Program kSegnalibro{
    {"segnalibro", "segnalibro salva|carica|cancella NOME, segnalibro elenco, segnalibro mostra [NOME]",
    "Tiene da parte la lettura della storia della cartella corrente (punto di\n"
    "ripresa, visite, valori dei personaggi) e la rimette a posto. Si avvia in dat/.\n"
    "  salva NOME           salva la lettura corrente in segnalibri/NOME.segnalibro\n"
    "  carica NOME          rimette la lettura salvata (carica inizio: da capo)\n"
    "  elenco               i segnalibri, con la data e il paragrafo\n"
    "  mostra [NOME]        paragrafo, visite e valori della lettura o del segnalibro\n"
    "  cancella NOME        cancella il segnalibro"},
    runSegnalibro,
    true};

}  // namespace programs
