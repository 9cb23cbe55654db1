// segnalibro: keeps the reader's state of the story in the current directory
// under a name, puts it back, lists the bookmarks, shows a reading, deletes a
// bookmark. Bookmarks live in segnalibri/, one file each.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include "console/program.h"
#include "datafiles/storage.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "workbench/bookmark.h"

namespace {

using datafiles::Byte;
using workbench::Bookmark;
using workbench::StoryState;

// Exit status for every failed command; a bad bookmark name returns console::kExitUsage instead.
constexpr int kExitFailure = 1;
// Relative names, so every command works on the story in the current directory.
constexpr const char* kAdventure = "main.adv";
constexpr const char* kCharacters = "chars.dat";
constexpr const char* kParameters = "para.dat";

constexpr console::ProgramUsage kUsage{
    "segnalibro", "segnalibro salva|carica|cancella NOME, segnalibro elenco, segnalibro mostra [NOME]",
    "Tiene da parte la lettura della storia della cartella corrente (punto di\n"
    "ripresa, visite, valori dei personaggi) e la rimette a posto. Si avvia in dat/.\n"
    "  salva NOME           salva la lettura corrente in segnalibri/NOME.segnalibro\n"
    "  carica NOME          rimette la lettura salvata (carica inizio: da capo)\n"
    "  elenco               i segnalibri, con la data e il paragrafo\n"
    "  mostra [NOME]        paragrafo, visite e valori della lettura o del segnalibro\n"
    "  cancella NOME        cancella il segnalibro"};

// Bookmark names are UTF-8, as typed; paths carry them so on every system.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Reverse of pathOf: the path's UTF-8 bytes are copied as they are, so names read from the folder
// compare byte for byte with names typed on the command line.
std::string textOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

void complain(const std::string& message) { console::reportLine("segnalibro", message); }

// Writes the bytes with no newline added; every caller ends its text with "\n" itself.
void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A name between quotes, control characters shown as "?" so that a message
// stays one line.
std::string inQuotes(const std::string& name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x1F and 0x7F become '?'; bytes from 0x80 up are kept, so UTF-8 names with
        // accents show as typed.
        text.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    return text + "\"";
}

// The story's two files that a reading changes, open, with what they hold.
struct OpenStory {
    platform::DiskFile adventure;
    platform::DiskFile characters;
    StoryState state;
};

// On failure the message is printed here, so callers only need to return.
std::optional<platform::DiskFile> openDataFile(const char* name, platform::OpenMode mode) {
    int errorNumber = 0;
    auto file = platform::DiskFile::open(name, mode, errorNumber);
    if (!file) {
        complain("impossibile aprire il file " + inQuotes(name) + " (" + datafiles::describeOpenError(errorNumber) +
                 ")");
    }
    return file;
}

// The same mode opens both files; only load asks for ReadWrite, since it writes the reading back.
std::optional<OpenStory> openStory(platform::OpenMode mode) {
    auto adventure = openDataFile(kAdventure, mode);
    if (!adventure) return std::nullopt;
    auto characters = openDataFile(kCharacters, mode);
    if (!characters) return std::nullopt;
    std::string problem;
    // The state is parsed from the whole contents of both files; if that fails, problem holds the
    // reason printed below.
    auto state = workbench::readStoryState(datafiles::readAll(*adventure), datafiles::readAll(*characters), problem);
    if (!state) {
        complain(problem);
        return std::nullopt;
    }
    // The files are moved into the result and stay open, so load can write through them
    // afterwards.
    return OpenStory{std::move(*adventure), std::move(*characters), std::move(*state)};
}

// "paragrafo 3 (03-villaggio.txt)", or the number alone when the table has no such paragraph.
std::string describeParagraph(std::int32_t paragraph, const workbench::StoryShape& shape) {
    std::string text = "paragrafo " + std::to_string(paragraph);
    // Paragraph numbers are 1-based: paragraph 3 names fileNames[2], while 0, a negative number,
    // or a number past the table's size gets the "outside the table" note.
    if (paragraph >= 1 && static_cast<std::size_t>(paragraph) <= shape.fileNames.size()) {
        text += " (" + shape.fileNames[static_cast<std::size_t>(paragraph) - 1] + ")";
    } else {
        text += " (fuori dalla tabella dei paragrafi)";
    }
    return text;
}

std::string localTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    // std::localtime returns null when the time cannot be represented, which is shown as "?".
    const std::tm* local = std::localtime(&time);
    if (local == nullptr) return "?";
    char text[32];
    // Year-month-day hours:minutes takes 16 characters plus the terminator, well within the
    // 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    return text;
}

// The bookmark of that name for this story, or a message and nothing.
std::optional<Bookmark> bookmarkFor(const std::string& name, const StoryState& state) {
    std::string problem;
    // problem is filled by loadBookmark and quoted after the bookmark's name in the message.
    auto bookmark = workbench::loadBookmark(workbench::bookmarkPath(".", name), state.shape, problem);
    if (!bookmark) complain("il segnalibro " + inQuotes(name) + " " + problem + ": nulla è cambiato");
    return bookmark;
}

int save(const std::string& name) {
    auto story = openStory(platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    std::error_code error;
    // create_directory sets no error when the folder already exists, so only a real failure stops
    // the save.
    std::filesystem::create_directory(workbench::kBookmarkFolder, error);
    if (error) {
        complain(std::string("impossibile creare la cartella ") + workbench::kBookmarkFolder + " (" +
                 datafiles::describeOpenError(error.value()) + ")");
        return kExitFailure;
    }
    // The bookmark holds the story shape's fingerprint, the creation time in seconds and the
    // current reading state.
    const Bookmark bookmark{story->state.shape.fingerprint(), static_cast<std::int64_t>(std::time(nullptr)),
                            story->state.reading};
    const std::string text = workbench::encodeBookmark(bookmark);
    // Written beside and renamed over: a bookmark file is always whole, the
    // old one or the new one. The temporary name begins with a dot, which
    // no bookmark's name does.
    const std::string path = workbench::bookmarkPath(".", name);
    // For the name x this is "./", the bookmark folder, "/.x", the bookmark extension, then
    // ".tmp".
    const std::string temporary = std::string("./") + workbench::kBookmarkFolder + "/." + name +
                                  workbench::kBookmarkExtension + ".tmp";
    int errorNumber = 0;
    const std::span<const Byte> bytes(reinterpret_cast<const Byte*>(text.data()), text.size());
    // If either the synced write or the rename fails, the temporary file is removed and
    // errorNumber from whichever step failed is reported.
    if (!platform::writeWholeFileSynced(temporary, bytes, errorNumber) ||
        !platform::replaceFile(temporary, path, errorNumber)) {
        // The outcome of this removal is stored in error and not checked; the message reports the
        // write failure.
        std::filesystem::remove(pathOf(temporary), error);
        complain("impossibile scrivere il segnalibro " + inQuotes(name) + " (" +
                 datafiles::describeOpenError(errorNumber) + ")");
        return kExitFailure;
    }
    print("segnalibro " + inQuotes(name) + " salvato: " +
          describeParagraph(story->state.reading.resumePointer, story->state.shape) + "\n");
    return 0;
}

int load(const std::string& name) {
    // ReadWrite because writeReadingState writes main.adv and chars.dat through these open files.
    auto story = openStory(platform::OpenMode::ReadWrite);
    if (!story) return kExitFailure;
    const auto bookmark = bookmarkFor(name, story->state);
    if (!bookmark) return kExitFailure;
    // A failure here can come after one of the two files was already written, hence the message
    // that the bookmark was only partly loaded.
    if (!workbench::writeReadingState(bookmark->state, story->adventure, story->characters)) {
        complain("impossibile scrivere main.adv o chars.dat: il segnalibro " + inQuotes(name) +
                 " è stato caricato solo in parte");
        return kExitFailure;
    }
    print("segnalibro " + inQuotes(name) + " caricato: si riprende dal " +
          describeParagraph(bookmark->state.resumePointer, story->state.shape) + "\n");
    return 0;
}

int erase(const std::string& name) {
    std::error_code error;
    // remove returns false with no error when the file does not exist, giving "non esiste"; a set
    // error means the file could not be deleted.
    if (!std::filesystem::remove(pathOf(workbench::bookmarkPath(".", name)), error)) {
        complain("il segnalibro " + inQuotes(name) +
                 (error ? " non si può cancellare (" + datafiles::describeOpenError(error.value()) + ")"
                        : std::string(" non esiste")));
        return kExitFailure;
    }
    print("segnalibro " + inQuotes(name) + " cancellato\n");
    return 0;
}

// The bookmarks' names, in order; temporary files and others are left out.
std::vector<std::string> bookmarkNames() {
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code the iterator just ends when the folder is missing or unreadable, so the
    // list is empty rather than the program failing.
    for (const auto& entry : std::filesystem::directory_iterator(workbench::kBookmarkFolder, error)) {
        const std::string file = textOf(entry.path().filename());
        const std::string extension = workbench::kBookmarkExtension;
        // A temporary file ends in ".tmp" and is skipped here; other files whose names start with
        // a dot are left out by isValidBookmarkName.
        if (!file.ends_with(extension)) continue;
        const std::string name = file.substr(0, file.size() - extension.size());
        if (workbench::isValidBookmarkName(name)) names.push_back(name);
    }
    // Byte order of the UTF-8 names.
    std::sort(names.begin(), names.end());
    return names;
}

// The characters a terminal shows for a UTF-8 name: its bytes but for the
// ones that continue a character.
std::size_t shownWidth(const std::string& name) {
    return static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char c) {
        // Counts every byte that is not of the form 10xxxxxx: "città" has 6 bytes but 5 shown
        // characters.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

int list() {
    // The story must be readable even just to list bookmarks, since its shape is needed to load
    // each one and name its paragraph.
    auto story = openStory(platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    const std::vector<std::string> names = bookmarkNames();
    if (names.empty()) {
        print("Nessun segnalibro.\n");
        return 0;
    }
    std::size_t width = 0;
    for (const std::string& name : names) width = std::max(width, shownWidth(name));
    for (const std::string& name : names) {
        // width is the largest shown width, so the subtraction never goes below zero.
        const std::string padded = name + std::string(width - shownWidth(name), ' ');
        std::string problem;
        const auto bookmark =
            workbench::loadBookmark(workbench::bookmarkPath(".", name), story->state.shape, problem);
        // A bookmark that fails to load is still listed, with its reason, and the listing goes on.
        if (bookmark) {
            print(padded + "  " + localTime(bookmark->created) + "  " +
                  describeParagraph(bookmark->state.resumePointer, story->state.shape) + "\n");
        } else {
            print(padded + "  (" + problem + ")\n");
        }
    }
    return 0;
}

// The names of the values, from para.dat; none when it cannot be read.
std::vector<std::string> valueNames() {
    std::vector<std::string> names;
    const auto bytes = platform::readWholeFile(kParameters);
    // A missing para.dat or one without the magic yields no names; show then prints characters
    // without values.
    if (!bytes || !datafiles::hasMagic(*bytes)) return names;
    datafiles::MemoryFile file(*bytes);
    // Capped at CharacterRecord::kValueSlots, so no more names are read than a character record
    // has value slots; show uses these positions to index each character's values.
    const std::int32_t count = std::min<std::int32_t>(datafiles::readHeader(file).count,
                                                      datafiles::CharacterRecord::kValueSlots);
    for (std::int32_t p = 0; p < count; ++p) {
        datafiles::ParameterName name;
        // Stops at the first record that cannot be read, keeping the names read before it.
        if (!datafiles::readRecord(file, datafiles::parameterOffset(p), name.slot)) break;
        names.push_back(name.word());
    }
    return names;
}

int show(const std::optional<std::string>& name) {
    auto story = openStory(platform::OpenMode::ReadOnly);
    if (!story) return kExitFailure;
    // The current reading by default, replaced by the bookmark's reading when a name is given.
    workbench::ReadingState reading = story->state.reading;
    if (name) {
        const auto bookmark = bookmarkFor(*name, story->state);
        if (!bookmark) return kExitFailure;
        reading = bookmark->state;
        print("Segnalibro " + inQuotes(*name) + " del " + localTime(bookmark->created) + "\n");
    } else {
        print("Lettura corrente\n");
    }
    const workbench::StoryShape& shape = story->state.shape;
    std::string text = "Si riprende dal " + describeParagraph(reading.resumePointer, shape) + "\n";
    std::string visited;
    for (std::size_t i = 0; i < reading.visits.size(); ++i) {
        // Paragraphs never visited are skipped; entry i is paragraph i+1, and one visit reads
        // "visita", any other count "visite".
        if (reading.visits[i] == 0) continue;
        visited += "  " + std::to_string(i + 1) + " " + shape.fileNames[i] + ": " +
                   std::to_string(reading.visits[i]) + (reading.visits[i] == 1 ? " visita\n" : " visite\n");
    }
    text += visited.empty() ? "Paragrafi visitati: nessuno\n" : "Paragrafi visitati:\n" + visited;
    const std::vector<std::string> names = valueNames();
    text += reading.values.empty() ? "Personaggi: nessuno\n" : "Personaggi:\n";
    for (std::size_t i = 0; i < reading.values.size(); ++i) {
        // One line per character, its values named in para.dat's order.
        text += "  " + std::to_string(i + 1) + " " + shape.characterNames[i];
        for (std::size_t v = 0; v < names.size(); ++v) {
            text += (v == 0 ? ": " : ", ") + names[v] + " " + std::to_string(reading.values[i][v]);
        }
        text += "\n";
    }
    print(text);
    return 0;
}

// mostra is here because its name is optional; elenco takes no name and is left out.
bool takesName(const std::string& command) {
    return command == "salva" || command == "carica" || command == "cancella" || command == "mostra";
}

}  // namespace

int main(int argc, char** argv) {
    // Standard options are answered first and end the program with their own status.
    if (const auto status = console::answerStandardOptions(argc, argv, kUsage)) return *status;
    console::prepareStandardStreams();
    if (argc < 2) return console::usageError(kUsage);
    const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    const std::string command = arguments[1];
    // Examples: "mostra" alone and "mostra x" are both accepted, "elenco x" matches neither case
    // and "salva" alone needs a name, so both of those end in a usage error.
    const bool nameOptional = command == "mostra";
    const bool withName = argc == 3 && takesName(command);
    const bool withoutName = argc == 2 && (command == "elenco" || nameOptional);
    if (!withName && !withoutName) return console::usageError(kUsage);
    std::optional<std::string> name;
    if (withName) {
        name = arguments[2];
        // The name is checked once here, so every command below gets only a valid name.
        if (!workbench::isValidBookmarkName(*name)) {
            complain("nome di segnalibro non valido: " + inQuotes(*name) +
                     " (non vuoto, al massimo " + std::to_string(workbench::kMaxBookmarkNameLength) +
                     " byte, senza barre né caratteri di controllo, e non comincia con un punto)");
            return console::kExitUsage;
        }
    }
    // salva, carica and cancella only reach here with a name, since they are accepted only in the
    // withName case.
    if (command == "salva") return save(*name);
    if (command == "carica") return load(*name);
    if (command == "cancella") return erase(*name);
    if (command == "elenco") return list();
    // Only mostra is left; an empty name means the current reading.
    return show(name);
}
