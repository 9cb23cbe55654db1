// The story player of the web page: the interpreter core driven in steps, on
// the story's files held in memory, behind a small C interface that the
// page's script calls. The page hands over the files and the reader's typing;
// after every call it takes the text written so far and keeps main.adv and
// chars.dat, which hold the reader's progress, in the browser's storage.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/storage.h"
#include "narrator/codepage.h"
#include "narrator/narrator.h"
#include "narrator/startup.h"
#include "bookmark/bookmark.h"
#include "platform/clock.h"

namespace {

using datafiles::Byte;

// What a call left the reading doing, as the page sees it.
enum Status : int {
    kEnded = 0,
    kWaitingForChoice = 1,
    kWaitingForPause = 2,
    kNotStarted = 3,  // the data files are not of this version, or cannot be read
    kTurnEnded = 4,   // the reading goes on by itself: tw_go_on lets it take its next turn
};

// Paragraph entries in one turn: a story that loops with no prompt gives the
// page back its time this often (a few milliseconds of work).
constexpr std::uint64_t kEntriesPerTurn = 2000;

// The numbers of a waiting reading's place, as tw_place hands them over.
enum PlaceField { kPlaceParagraph, kPlaceOffset, kPlaceNesting, kPlaceWaitingFor, kPlaceOptionCount, kPlaceFields };

// Output kept for the page: the bytes written since the page last took them,
// and whether the screen was cleared before them.
class PageConsole final : public narrator::Console {
public:
    void write(std::string_view bytes) override { output_.append(bytes); }
    void clearScreen() override {
        if (!clearMarker_.empty()) {
            output_ += clearMarker_;
            return;
        }
        output_.clear();
        cleared_ = true;
    }
    console::ByteInput& input() override { return typed_; }
    void flush() override {}

    console::FedInput& typed() { return typed_; }
    std::string output_;
    bool cleared_ = false;
    std::string clearMarker_;  // for tests: the clearing written as this text

private:
    console::FedInput typed_;
};

class ChosenClock final : public narrator::Clock {
public:
    // A negative value: the calendar's seconds, as for narratore.
    explicit ChosenClock(double seconds) : seconds_(seconds) {}
    std::int64_t secondsNow() override {
        return seconds_ < 0 ? platform::SystemClock().secondsNow() : static_cast<std::int64_t>(seconds_);
    }

private:
    double seconds_;
};

// One reading of the story whose files the page handed over.
struct Reading {
    std::map<std::string, std::vector<Byte>> files;
    datafiles::MemoryFile adventure;
    datafiles::MemoryFile characters;
    datafiles::MemoryFile parameters;
    narrator::MemoryParagraphs paragraphs;
    std::unique_ptr<narrator::Story> story;
    PageConsole page;
    std::unique_ptr<narrator::CodepageConsole> converted;
    std::unique_ptr<ChosenClock> clock;
    std::unique_ptr<narrator::Narrator> narrator;
    std::string message;  // a fault, or why a bookmark was refused
    std::string exported;
    int optionCount = 0;
    double place[kPlaceFields] = {};
};

Reading reading;

std::vector<Byte> fileOrEmpty(const std::string& name) {
    const auto found = reading.files.find(name);
    return found == reading.files.end() ? std::vector<Byte>{} : found->second;
}

int statusOf(narrator::RunStatus status) {
    reading.optionCount = 0;
    switch (status) {
        case narrator::RunStatus::WaitingForChoice:
            reading.optionCount = reading.narrator->place().optionCount;
            return kWaitingForChoice;
        case narrator::RunStatus::WaitingForPause: return kWaitingForPause;
        case narrator::RunStatus::WaitingForDie: break;  // not asked for
        case narrator::RunStatus::TurnEnded: return kTurnEnded;
        case narrator::RunStatus::Ended: break;
    }
    reading.message = narrator::endOfRun(reading.narrator->result()).faultMessage;
    return kEnded;
}

}  // namespace

extern "C" {

// Forgets every file handed over.
void tw_reset() { reading.files.clear(); }

// Hands over one file: main.adv, chars.dat, para.dat or a paragraph file.
void tw_put_file(const char* name, const Byte* data, int size) {
    reading.files[name] = std::vector<Byte>(data, data + size);
}

}  // extern "C"

namespace {

// The story as the files handed over hold it, its console and clock, and
// start-up's checks (the banner is written); false, with the reason in
// tw_message, when the files hold no story of this version.
bool prepareReading(int codepage, double clockSeconds, narrator::StartUp& start) {
    reading.narrator.reset();
    reading.adventure = datafiles::MemoryFile(fileOrEmpty("main.adv"));
    reading.characters = datafiles::MemoryFile(fileOrEmpty("chars.dat"));
    reading.parameters = datafiles::MemoryFile(fileOrEmpty("para.dat"));
    reading.paragraphs = narrator::MemoryParagraphs();
    for (const auto& [name, bytes] : reading.files) reading.paragraphs.add(name, bytes);
    reading.story = std::make_unique<narrator::Story>(
        narrator::Story{reading.adventure, reading.characters, reading.parameters, reading.paragraphs});
    std::string marker = std::move(reading.page.clearMarker_);
    reading.page = PageConsole();
    reading.page.clearMarker_ = std::move(marker);
    reading.converted = std::make_unique<narrator::CodepageConsole>(
        reading.page, static_cast<narrator::Codepage>(codepage < 0 || codepage > 4 ? 0 : codepage));
    reading.clock = std::make_unique<ChosenClock>(clockSeconds);
    reading.message.clear();
    start = narrator::startUp(*reading.story, *reading.converted);
    if (!start.ready) {
        reading.message = start.end.faultMessage;
        return false;
    }
    reading.narrator = std::make_unique<narrator::Narrator>(*reading.story, *reading.converted, *reading.clock);
    reading.narrator->setEntriesPerTurn(kEntriesPerTurn);
    return true;
}

}  // namespace

extern "C" {

// Starts a reading as narratore does, from the files handed over: the
// banner, then the paragraph the resume pointer names. codepage: 0 for
// UTF-8 text as it is, or 1 to 4 for cp437, cp850, cp1252, latin1.
int tw_start(int codepage, double clockSeconds) {
    narrator::StartUp start;
    if (!prepareReading(codepage, clockSeconds, start)) return kNotStarted;
    return statusOf(reading.narrator->start(start.resumePointer));
}

// Takes a reading up where it waited (tw_place), in files that hold what
// they held then: nothing is written, not even the banner. The page goes
// back to an earlier answer this way, and comes back to the reading after
// a reload. kEnded, with the reason in tw_message, when the place does not
// fit the story.
int tw_take_up(int codepage, double clockSeconds, double paragraph, double offset, double nesting, int waitingFor,
               int optionCount) {
    narrator::StartUp start;
    if (!prepareReading(codepage, clockSeconds, start)) return kNotStarted;
    reading.page.output_.clear();
    reading.page.cleared_ = false;
    narrator::RunPlace place;
    place.paragraph = static_cast<std::int32_t>(paragraph);
    place.offset = static_cast<std::int64_t>(offset);
    place.nestingLevel = static_cast<std::uint64_t>(nesting);
    place.waitingFor = waitingFor == kWaitingForChoice  ? narrator::RunStatus::WaitingForChoice
                       : waitingFor == kWaitingForPause ? narrator::RunStatus::WaitingForPause
                                                        : narrator::RunStatus::Ended;
    place.optionCount = optionCount;
    if (place.waitingFor == narrator::RunStatus::Ended || place.offset < 0 || optionCount < 0 || optionCount > 9) {
        reading.narrator.reset();
        reading.message = "il punto della lettura non è valido";
        return kEnded;
    }
    return statusOf(reading.narrator->takeUp(place));
}

// Where a waiting reading stands: paragraph, offset, nesting level, what it
// waits for and the options of its choice (kPlaceFields numbers).
const double* tw_place() {
    const narrator::RunPlace place = reading.narrator ? reading.narrator->place() : narrator::RunPlace{};
    reading.place[kPlaceParagraph] = place.paragraph;
    reading.place[kPlaceOffset] = static_cast<double>(place.offset);
    reading.place[kPlaceNesting] = static_cast<double>(place.nestingLevel);
    reading.place[kPlaceWaitingFor] = place.waitingFor == narrator::RunStatus::WaitingForChoice  ? kWaitingForChoice
                                      : place.waitingFor == narrator::RunStatus::WaitingForPause ? kWaitingForPause
                                                                                                 : kEnded;
    reading.place[kPlaceOptionCount] = place.optionCount;
    return reading.place;
}

// Lets a reading that ended its turn (kTurnEnded) take the next one.
int tw_go_on() {
    if (!reading.narrator) return kEnded;
    return statusOf(reading.narrator->resume());
}

// The reader stopped a reading that went on by itself: it ends there.
void tw_stop() { reading.narrator.reset(); }

// Hands over what the reader typed and lets the reading go on.
int tw_type(const char* text, int size) {
    if (!reading.narrator) return kEnded;
    reading.page.typed().feed(std::string_view(text, static_cast<std::size_t>(size)));
    return statusOf(reading.narrator->resume());
}

// The reader has gone: the input ends, as at the end of a file.
int tw_close_input() {
    if (!reading.narrator) return kEnded;
    reading.page.typed().close();
    return statusOf(reading.narrator->resume());
}

// For tests: the clearing of the screen is written into the text as this
// marker instead of clearing it.
void tw_set_clear_marker(const char* marker) { reading.page.clearMarker_ = marker; }

int tw_option_count() { return reading.optionCount; }

// The player's prompts and its turn, for the page: it reads them from here
// rather than keeping copies of its own.
const char* tw_choice_prompt() { return narrator::kChoicePrompt.data(); }
const char* tw_pause_prompt() { return narrator::kPauseText.data(); }
int tw_entries_per_turn() { return static_cast<int>(kEntriesPerTurn); }

// The text written since the last tw_take_output, and whether the screen was
// cleared before it.
const char* tw_output() { return reading.page.output_.data(); }
int tw_output_size() { return static_cast<int>(reading.page.output_.size()); }
int tw_output_cleared() { return reading.page.cleared_ ? 1 : 0; }
void tw_take_output() {
    reading.page.output_.clear();
    reading.page.cleared_ = false;
}

const char* tw_message() { return reading.message.c_str(); }

// main.adv or chars.dat as the reading has left them (para.dat never changes).
const Byte* tw_file(const char* name) {
    const std::string which = name;
    if (which == "main.adv") return reading.adventure.bytes().data();
    if (which == "chars.dat") return reading.characters.bytes().data();
    return nullptr;
}
int tw_file_size(const char* name) {
    const std::string which = name;
    if (which == "main.adv") return static_cast<int>(reading.adventure.bytes().size());
    if (which == "chars.dat") return static_cast<int>(reading.characters.bytes().size());
    return 0;
}

// The reading as a bookmark, in the same format as segnalibro's; empty, with
// the reason in tw_message, when the files hold no story.
const char* tw_export_bookmark(double secondsNow) {
    std::string problem;
    const auto story = bookmarks::readStoryState(reading.adventure.bytes(), reading.characters.bytes(), problem);
    reading.exported.clear();
    if (!story) {
        reading.message = problem;
        return reading.exported.c_str();
    }
    bookmarks::Bookmark bookmark;
    bookmark.fingerprint = story->shape.fingerprint();
    bookmark.created = static_cast<std::int64_t>(secondsNow);
    bookmark.state = story->reading;
    reading.exported = bookmarks::encodeBookmark(bookmark);
    return reading.exported.c_str();
}

// Puts a bookmark's reading into the story's files (as segnalibro carica
// does) and keeps them as the files handed over: the page then starts the
// reading again from them. 1 when done; 0, with the
// reason in tw_message, when the bookmark is damaged or of another story.
int tw_import_bookmark(const char* text, int size) {
    // The story the bookmark goes into: the files handed over (the page may
    // not have started a reading yet), else the reading's own.
    const bool handedOver = reading.files.contains("main.adv") && reading.files.contains("chars.dat");
    const std::vector<Byte> adventureBytes = handedOver ? reading.files["main.adv"] : reading.adventure.bytes();
    const std::vector<Byte> characterBytes = handedOver ? reading.files["chars.dat"] : reading.characters.bytes();
    std::string problem;
    const auto story = bookmarks::readStoryState(adventureBytes, characterBytes, problem);
    const auto bookmark =
        story ? bookmarks::readBookmark(std::string_view(text, static_cast<std::size_t>(size)), story->shape, problem)
              : std::nullopt;
    if (!bookmark) {
        reading.message = "il segnalibro " + problem;
        return 0;
    }
    datafiles::MemoryFile adventure(adventureBytes);
    datafiles::MemoryFile characters(characterBytes);
    if (!bookmarks::writeReadingState(bookmark->state, adventure, characters)) {
        reading.message = "il segnalibro non si può caricare";
        return 0;
    }
    reading.files["main.adv"] = adventure.bytes();
    reading.files["chars.dat"] = characters.bytes();
    return 1;
}

}  // extern "C"
