// autogioco: plays the story in the current directory N times with the real
// interpreter, answering every choice and pause at random from a seed (the
// die rolls from it too), on copies of the data files held in memory: the
// files on disk are never changed. Each reading starts from the bookmark
// "inizio", the story as its author means it to start, when there is one;
// otherwise at paragraph 1 with every visit counter at 0 and the characters
// as chars.dat holds them.
// The report lists what was never reached or shown, how often each paragraph
// was entered, the readings that met a fault with the choices that led there,
// and the range of every named value seen. The same seed gives the same report.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/program.h"
#include "datafiles/storage.h"
#include "platform/files.h"
#include "narrator/codepage.h"
#include "narrator/startup.h"
#include "workbench/bookmark.h"
#include "workbench/reading_start.h"
#include "workbench/story_check.h"

namespace {

using datafiles::Byte;

constexpr std::uint64_t kDefaultEntryLimit = 10000;
constexpr int kIdleInputLimit = 1000;
// More readings than this would run for days: such a count is refused.
constexpr std::uint64_t kMaxReadings = 100'000'000;

// Typed input for one reading: the answer prepared for the current choice,
// then line ends for the pauses.
class PlayInput final : public console::ByteInput {
public:
    // Called from choiceOffered before the interpreter reads the answer. It replaces any leftover
    // text, so answer 3 becomes "3\n", and it resets the idle count, so each choice allows a fresh
    // run of pauses.
    void prepareAnswer(int answer) {
        pending_ = std::to_string(answer) + "\n";
        position_ = 0;
        idle_ = 0;
    }

protected:
    // Hands out the prepared answer one byte at a time, widened through unsigned char so that
    // bytes above 127 do not come out negative. Once the answer is used up, each further read
    // returns '\n' until kIdleInputLimit reads have passed, and then returns kEndOfInput.
    int fetchByte() override {
        if (position_ < pending_.size()) return static_cast<unsigned char>(pending_[position_++]);
        // Only pauses read here; a run that keeps asking for input past any
        // sensible number of pauses is ended as if the input ran out.
        return ++idle_ > kIdleInputLimit ? console::kEndOfInput : '\n';
    }

private:
    // The text still to be typed for the current choice; position_ is how much of it has been
    // read, and idle_ counts the line ends given out since the last answer.
    std::string pending_;
    std::size_t position_ = 0;
    int idle_ = 0;
};

// Throws away everything the story writes, so the readings run silently. Only its input is live:
// the observer reaches it through playInput to type each answer.
class PlayConsole final : public narrator::Console {
public:
    void write(std::string_view) override {}
    void clearScreen() override {}
    console::ByteInput& input() override { return input_; }
    void flush() override {}
    PlayInput& playInput() { return input_; }

private:
    PlayInput input_;
};

// Whenever the interpreter asks for the time, it gets the low 32 bits of a draw from the shared
// generator. Anything the story takes from the clock therefore repeats with the seed, just as the
// choices do.
class RandomClock final : public narrator::Clock {
public:
    // Keeps a reference, so the generator must outlive the clock; in main both live until the end
    // of the program.
    explicit RandomClock(std::mt19937_64& generator) : generator_(generator) {}
    std::int64_t secondsNow() override { return static_cast<std::int64_t>(generator_() & 0xFFFFFFFFu); }

private:
    std::mt19937_64& generator_;
};

// The lowest and highest value seen for one named value of one character. The zeros never reach
// the report, because see overwrites both ends on the first sighting.
struct ValueRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
};

// Watches the readings and gathers the report's figures.
class PlayObserver final : public narrator::RunObserver {
public:
    // The generator is the same one the clock draws from, so clock reads and choices share a
    // single sequence. namedValues is how many leading values of each character record are
    // tracked.
    PlayObserver(std::mt19937_64& generator, PlayInput& input, std::size_t namedValues)
        : generator_(generator), input_(input), namedValues_(namedValues) {}

    // Clears the trail of answers at the start of each reading, so a fault lists only the choices
    // of its own reading.
    void startReading() { choices_.clear(); }
    const std::vector<std::int32_t>& choices() const { return choices_; }

    void paragraphEntered(std::int32_t paragraph) override { ++entries[paragraph]; }
    // At a pause the reader can see the values, so they are sampled here.
    void pauseOffered() override { seeCast(); }
    // The values are sampled before the answer is drawn. With n options the answer is 1 plus the
    // draw modulo n: with 3 options and a draw of 10, 10 % 3 = 1 gives answer 2. With zero options
    // the answer is 0.
    void choiceOffered(int optionCount) override {
        seeCast();
        const int answer = optionCount == 0
                               ? 0
                               : 1 + static_cast<int>(generator_() % static_cast<std::uint64_t>(optionCount));
        input_.prepareAnswer(answer);
    }
    // Records each answer as the interpreter reports it, in order; these are the "scelte" printed
    // for a faulty reading.
    void choiceTaken(std::int32_t answer) override { choices_.push_back(answer); }
    // Only sections that were shown are kept, keyed by paragraph number and the section's offset:
    // the same key the report looks up.
    void sectionDecided(std::int32_t paragraph, std::int64_t offset, bool shown) override {
        if (shown) shownSections.insert({paragraph, offset});
    }
    // The values as the reader can see them: at a prompt, or as a reading
    // ends; not the passing values inside a paragraph.
    void watchCast(datafiles::Storage* characters) { characters_ = characters; }
    // Does nothing when no storage is being watched. Otherwise it reads character records from
    // number 1 upward until readRecord fails past the end of the copy, and passes each record to
    // see.
    void seeCast() {
        if (characters_ == nullptr) return;
        for (std::int32_t n = 1;; ++n) {
            datafiles::CharacterRecord::Bytes bytes{};
            if (!datafiles::readRecord(*characters_, datafiles::characterOffset(n), bytes)) break;
            see(n, datafiles::CharacterRecord::decode(bytes));
        }
    }

    // For each of the first namedValues values, the first sighting sets both ends, and later
    // sightings widen them: values 5, then 2, then 9 leave the range at 2 .. 9.
    void see(std::int32_t character, const datafiles::CharacterRecord& record) {
        for (std::size_t p = 0; p < namedValues_; ++p) {
            const std::int32_t value = record.values[p];
            const auto key = std::make_pair(character, p);
            const auto found = ranges.find(key);
            if (found == ranges.end()) {
                ranges[key] = {value, value};
            } else {
                found->second.low = std::min(found->second.low, value);
                found->second.high = std::max(found->second.high, value);
            }
        }
    }

    // Entries per paragraph number, summed over all readings; a paragraph with no key was never
    // entered.
    std::map<std::int32_t, std::uint64_t> entries;
    std::set<std::pair<std::int32_t, std::int64_t>> shownSections;
    // Keyed by character number (counted from 1) and the index of the value within the record, so
    // the report comes out ordered by character and then by value.
    std::map<std::pair<std::int32_t, std::size_t>, ValueRange> ranges;

private:
    std::mt19937_64& generator_;
    PlayInput& input_;
    std::size_t namedValues_;
    // Points at the current reading's copy of chars.dat; main clears it before that copy is
    // destroyed at the end of the loop body.
    datafiles::Storage* characters_ = nullptr;
    std::vector<std::int32_t> choices_;
};

// A whole number written only with digits (no sign, no blanks) that fits.
bool parseNumber(const char* text, std::uint64_t& value) {
    // Null or empty text is refused, and so is any character other than a digit, so a sign or a
    // blank that strtoull would accept is rejected here.
    if (text == nullptr || *text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    // errno is cleared first so that an ERANGE from strtoull means the number is too large:
    // "99999999999999999999" exceeds 2^64 − 1 and is refused.
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, nullptr, 10);
    if (errno != 0) return false;
    value = parsed;
    return true;
}

constexpr console::ProgramUsage kUsage{
    "autogioco", "autogioco LETTURE [--seme S] [--limite N] [--codifica CODIFICA]",
    "Gioca la storia della cartella corrente LETTURE volte a caso, in memoria (i\n"
    "file non cambiano), e riferisce che cosa non si raggiunge mai, le letture che\n"
    "finiscono in un guasto e l'intervallo di ogni valore. Si avvia in dat/.\n"
    "  --seme S             lo stesso seme dà lo stesso resoconto\n"
    "  --limite N           paragrafi al massimo per lettura (10000)\n"
    "  --codifica C         la storia è scritta nella codifica C (cp850, cp437,\n"
    "                       cp1252, latin1): i nomi sono mostrati in UTF-8"};

int usage() { return console::usageError(kUsage); }

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = console::answerStandardOptions(argc, argv, kUsage)) return *status;
    console::prepareStandardStreams();
    std::uint64_t readings = 0;
    // The default seed is the current time; the report prints it, so the same run can be repeated
    // with --seme.
    std::uint64_t seed = static_cast<std::uint64_t>(std::time(nullptr));
    std::uint64_t entryLimit = kDefaultEntryLimit;
    narrator::Codepage codepage = narrator::Codepage::None;
    // The first argument is the number of readings, which must run from 1 to kMaxReadings.
    if (argc < 2 || !parseNumber(argv[1], readings) || readings == 0 || readings > kMaxReadings) {
        return usage();
    }
    // The options come in pairs. An option without a value, or one not known, is a usage error,
    // and a repeated option takes its last value.
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "--seme") == 0) {
            if (!parseNumber(argv[i + 1], seed)) return usage();
        } else if (std::strcmp(argv[i], "--limite") == 0) {
            if (!parseNumber(argv[i + 1], entryLimit) || entryLimit == 0) return usage();
        } else if (std::strcmp(argv[i], "--codifica") == 0) {
            if (!narrator::codepageNamed(argv[i + 1])) return usage();
            codepage = *narrator::codepageNamed(argv[i + 1]);
        } else {
            return usage();
        }
    }

    // When the data files cannot be read, only the error diagnostics are printed, and the program
    // ends with status 1.
    const workbench::StoryCheck check = workbench::checkStory(".", codepage);
    if (!check.dataFilesReadable) {
        for (const auto& diagnostic : check.diagnostics) {
            if (diagnostic.severity == workbench::Severity::Error) {
                console::reportLine("autogioco", workbench::formatDiagnostic(diagnostic));
            }
        }
        return 1;
    }
    // The data files are read into memory once; every reading works on fresh copies of these
    // bytes, so nothing is written back to disk.
    std::vector<Byte> adventure = *platform::readWholeFile("main.adv");
    std::vector<Byte> characters = *platform::readWholeFile("chars.dat");
    // Sets the start of every reading in these in-memory bytes, from the bookmark or from
    // paragraph 1, before any copy is made; a refusal ends the program with status 1.
    const workbench::ReadingStart start = workbench::prepareReadingStart("autogioco", adventure, characters);
    if (start == workbench::ReadingStart::Refused) return 1;
    const std::vector<Byte> parameters = *platform::readWholeFile("para.dat");
    // The paragraph texts come from the check and are shared by all readings. Unreadable files are
    // added together with their open error instead of being dropped.
    narrator::MemoryParagraphs paragraphs;
    for (const auto& paragraph : check.paragraphs) {
        if (paragraph.text) {
            paragraphs.add(paragraph.fileName, *paragraph.text);
        } else {
            paragraphs.addUnreadable(paragraph.fileName, paragraph.openError);
        }
    }

    std::mt19937_64 generator(seed);
    PlayConsole console;
    RandomClock clock(generator);
    // At most 30 named values are tracked per character; fewer when para.dat names fewer.
    const std::size_t namedValues = std::min<std::size_t>(check.parameterNames.size(), 30);
    PlayObserver observer(generator, console.playInput(), namedValues);
    // The names are decoded once from the prepared bytes; index n − 1 holds character n, for the
    // value ranges in the report.
    std::vector<std::string> characterNames;
    {
        datafiles::MemoryFile file(characters);
        for (std::int32_t n = 1;; ++n) {
            datafiles::CharacterRecord::Bytes bytes{};
            if (!datafiles::readRecord(file, datafiles::characterOffset(n), bytes)) break;
            const auto record = datafiles::CharacterRecord::decode(bytes);
            characterNames.push_back(narrator::toUtf8(record.nameText(), codepage));
        }
    }

    std::uint64_t finished = 0;
    std::uint64_t interrupted = 0;
    std::vector<std::string> faults;
    // Each reading gets new MemoryFile copies, so whatever one reading writes does not carry over,
    // and every reading starts from the same state.
    for (std::uint64_t reading = 1; reading <= readings; ++reading) {
        datafiles::MemoryFile adventureCopy(adventure);
        datafiles::MemoryFile charactersCopy(characters);
        datafiles::MemoryFile parametersCopy(parameters);
        narrator::Story story{adventureCopy, charactersCopy, parametersCopy, paragraphs};
        observer.startReading();
        observer.watchCast(&charactersCopy);
        narrator::TellOptions options;
        options.observer = &observer;
        options.entryLimit = entryLimit;
        const narrator::StoryEnd end = narrator::tellStory(story, console, clock, options);
        // Samples the values as the reading ends, then stops watching before charactersCopy goes
        // out of scope.
        observer.seeCast();
        observer.watchCast(nullptr);
        // A reading stopped at the entry limit counts as interrupted even when it also carries a
        // fault message; only otherwise does a fault message put it among the faulty readings.
        if (end.run.end == narrator::RunEnd::EntryLimit) {
            ++interrupted;
        } else if (!end.faultMessage.empty()) {
            std::string choices;
            for (const std::int32_t answer : observer.choices()) {
                // The answers 2, 1, 3 become "2, 1, 3"; a reading with no answers prints
                // "nessuna".
                choices += (choices.empty() ? "" : ", ") + std::to_string(answer);
            }
            faults.push_back("  lettura " + std::to_string(reading) + ": " + end.faultMessage + " (scelte: " +
                             (choices.empty() ? "nessuna" : choices) + ")");
        } else {
            ++finished;
        }
    }

    std::printf("autogioco: %llu letture, seme %llu, al massimo %llu paragrafi per lettura\n",
                static_cast<unsigned long long>(readings), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(entryLimit));
    std::printf("%s\n", workbench::describeReadingStart(start).c_str());
    std::printf("Letture concluse: %llu; interrotte al limite: %llu; con errori: %zu\n",
                static_cast<unsigned long long>(finished), static_cast<unsigned long long>(interrupted),
                faults.size());

    std::printf("\nParagrafi mai raggiunti:");
    bool anyUnreached = false;
    for (const auto& paragraph : check.paragraphs) {
        // A paragraph counts as never reached when it has no key in entries, so even one entry in
        // any reading is enough to leave it off this list.
        if (observer.entries.count(paragraph.number) == 0) {
            std::printf("\n  %d %s", paragraph.number, paragraph.fileName.c_str());
            anyUnreached = true;
        }
    }
    std::printf("%s\n", anyUnreached ? "" : " nessuno");

    std::printf("\nSezioni condizionali mai mostrate:");
    bool anyHidden = false;
    for (const auto& paragraph : check.paragraphs) {
        for (const auto& section : paragraph.scan.sections) {
            // Looked up with the same key as sectionDecided, so a section counts as shown if it
            // was shown in any reading.
            if (observer.shownSections.count({paragraph.number, section.position.offset}) != 0) continue;
            std::printf("\n  %s:%d:%d (paragrafo %d, ^%c)", paragraph.fileName.c_str(), section.position.line,
                        section.position.column, paragraph.number, section.letter);
            anyHidden = true;
        }
    }
    std::printf("%s\n", anyHidden ? "" : " nessuna");

    std::printf("\nIngressi per paragrafo:\n");
    for (const auto& paragraph : check.paragraphs) {
        const auto found = observer.entries.find(paragraph.number);
        std::printf("  %d %s: %llu\n", paragraph.number, paragraph.fileName.c_str(),
                    static_cast<unsigned long long>(found == observer.entries.end() ? 0 : found->second));
    }

    std::printf("\nLetture con errori:%s\n", faults.empty() ? " nessuna" : "");
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());

    std::printf("\nValori alle scelte, alle pause e alla fine (minimo .. massimo):%s\n", observer.ranges.empty() ? " nessuno" : "");
    for (const auto& [key, range] : observer.ranges) {
        // key.first counts from 1, as in seeCast, hence the index key.first − 1 into
        // characterNames.
        std::printf("  %d %s, %s: %d .. %d\n", key.first,
                    characterNames[static_cast<std::size_t>(key.first - 1)].c_str(),
                    narrator::toUtf8(check.parameterNames[key.second], codepage).c_str(), range.low, range.high);
    }
    // The exit status is 1 when any reading met a fault; interrupted readings do not change it.
    return faults.empty() ? 0 : 1;
}
