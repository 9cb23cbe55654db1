/*
 * Plays a story many times with the real interpreter and gathers what the readings reached.
 * playTest loads the paragraphs once and seeds one generator, which both RandomClock (the die) and
 * PlayObserver (the answers) draw from, so every draw comes from one sequence. Each reading gets
 * fresh copies of the three data files and runs through playReading, which loops until the
 * narrator ends. The observer's counts, shown sections and value ranges add up over all readings,
 * while its choices and last paragraph are reset by startReading. watchCast must point at the
 * current reading's characters copy and be cleared before that copy is destroyed. groupFaults then
 * folds the faults by paragraph and message.
 */
#include "playtest/play_test.h"

#include <random>

#include "narrator/startup.h"

namespace playtest {

namespace {

// A reading's console: nothing is shown, and nothing is ever typed; every
// prompt waits, and the play-tester answers it through the typed steps.
class SilentConsole final : public narrator::Console {
public:
    void write(std::string_view) override {}
    void clearScreen() override {}
    console::ByteInput& input() override { return nothingTyped_; }
    void flush() override {}

private:
    console::FedInput nothingTyped_;
};

// The die rolls from the same generator as the answers.
class RandomClock final : public narrator::Clock {
public:
    explicit RandomClock(std::mt19937_64& generator) : generator_(generator) {}
    // Keeps the low 32 bits of the draw, so the seconds lie in 0..4294967295 and are never
    // negative; each call advances the generator that the answers also use.
    std::int64_t secondsNow() override { return static_cast<std::int64_t>(generator_() & 0xFFFFFFFFu); }

private:
    std::mt19937_64& generator_;
};

// Watches the readings and gathers the report's figures.
class PlayObserver final : public narrator::RunObserver {
public:
    PlayObserver(std::mt19937_64& generator, std::size_t parameterCount)
        : generator_(generator), parameterCount_(parameterCount) {}

    // Resets only what belongs to one reading; entries, shownSections and ranges keep adding up
    // across readings.
    void startReading() {
        choices_.clear();
        lastEntered_ = 0;
    }
    const std::vector<std::int32_t>& choices() const { return choices_; }
    std::int32_t lastEntered() const { return lastEntered_; }

    void paragraphEntered(std::int32_t paragraph) override {
        // operator[] creates a zero count on a paragraph's first entry, then raises it to 1.
        ++entries[paragraph];
        lastEntered_ = paragraph;
    }
    // A pause needs no answer, since playReading goes on from it, but the values are sampled
    // there.
    void pauseOffered() override { seeCast(); }
    // The answer is drawn as the choice is offered, before anything else
    // can draw from the generator.
    void choiceOffered(int optionCount) override {
        seeCast();
        // The answer lies in 1..optionCount: with 3 options and a draw of 7, 7 % 3 = 1 gives
        // answer 2. With no options it is 0 and nothing is drawn.
        answer_ = optionCount == 0 ? 0 : 1 + static_cast<int>(generator_() % static_cast<std::uint64_t>(optionCount));
    }
    int answer() const { return answer_; }
    void choiceTaken(std::int32_t answer) override { choices_.push_back(answer); }
    void sectionDecided(std::int32_t paragraph, std::int64_t offset, bool shown) override {
        // A set, so a section shown in many readings is kept once, keyed by paragraph and the
        // offset of its marker.
        if (shown) shownSections.insert({paragraph, offset});
    }
    // The values as the reader can see them: at a prompt, or as a reading
    // ends; not the passing values inside a paragraph.
    void watchCast(datafiles::Storage* characters) { characters_ = characters; }
    // Reads characters from number 1 until readRecord fails, so the count follows the file's
    // length. With no file watched, nothing is sampled.
    void seeCast() {
        if (characters_ == nullptr) return;
        for (std::int32_t n = 1;; ++n) {
            datafiles::CharacterRecord::Bytes bytes{};
            if (!datafiles::readRecord(*characters_, datafiles::characterOffset(n), bytes)) break;
            see(n, datafiles::CharacterRecord::decode(bytes));
        }
    }

    // The first sighting of a character and value index sets low and high to that value, and later
    // sightings widen the range: 5, then 2, then 9 give 2..9.
    void see(std::int32_t character, const datafiles::CharacterRecord& record) {
        for (std::size_t p = 0; p < parameterCount_; ++p) {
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

    // Public so that playTest can move these out once every reading is done.
    std::map<std::int32_t, std::uint64_t> entries;
    std::set<std::pair<std::int32_t, std::int64_t>> shownSections;
    std::map<std::pair<std::int32_t, std::size_t>, ValueRange> ranges;

private:
    std::mt19937_64& generator_;
    std::size_t parameterCount_;
    int answer_ = 0;
    std::int32_t lastEntered_ = 0;
    // Points into the current reading's characters copy, and is null between readings.
    datafiles::Storage* characters_ = nullptr;
    std::vector<std::int32_t> choices_;
};

// One reading from start-up to its end, every choice answered at random and
// every pause gone on from.
narrator::StoryEnd playReading(narrator::Story& story, narrator::Console& console, narrator::Clock& clock,
                               PlayObserver& observer, std::uint64_t entryLimit) {
    // Start-up can end a reading before the narrator runs; its end is then returned as it is.
    const narrator::StartUp start = narrator::startUp(story, console);
    if (!start.ready) return start.end;
    narrator::Narrator narrator(story, console, clock);
    narrator.setObserver(&observer);
    narrator.setEntryLimit(entryLimit);
    // A wait for a choice is answered with the answer drawn in choiceOffered; any other status
    // that is not Ended goes on.
    for (narrator::RunStatus status = narrator.start(start.resumePointer); status != narrator::RunStatus::Ended;) {
        status = status == narrator::RunStatus::WaitingForChoice ? narrator.choose(observer.answer()) : narrator.goOn();
    }
    return narrator::endOfRun(narrator.result());
}

}  // namespace

PlayResults playTest(const checker::StoryCheck& check, const PlayFiles& files, const PlayOptions& options) {
    narrator::MemoryParagraphs paragraphs;
    // Built once and shared by every reading. An unreadable paragraph is kept with its open error
    // instead of being dropped.
    for (const auto& paragraph : check.paragraphs) {
        if (paragraph.text) {
            paragraphs.add(paragraph.fileName, *paragraph.text);
        } else {
            paragraphs.addUnreadable(paragraph.fileName, paragraph.openError);
        }
    }
    std::mt19937_64 generator(options.seed);
    SilentConsole console;
    RandomClock clock(generator);
    // Capped at the record's value slots so that see never indexes past record.values.
    const std::size_t parameterCount =
        std::min<std::size_t>(check.parameterNames.size(), datafiles::CharacterRecord::kValueSlots);
    PlayObserver observer(generator, parameterCount);

    PlayResults results;
    // Readings count from 1, which is the number stored in ReadingFault.reading.
    for (std::uint64_t reading = 1; reading <= options.readings; ++reading) {
        // Fresh copies for each reading, so what one reading writes never carries into the next.
        datafiles::MemoryFile adventureCopy(files.adventure);
        datafiles::MemoryFile charactersCopy(files.characters);
        datafiles::MemoryFile parametersCopy(files.parameters);
        narrator::Story story{adventureCopy, charactersCopy, parametersCopy, paragraphs};
        observer.startReading();
        observer.watchCast(&charactersCopy);
        const narrator::StoryEnd end = playReading(story, console, clock, observer, options.entryLimit);
        // Samples the values as the reading ends, then stops watching before charactersCopy goes
        // out of scope at the end of this iteration.
        observer.seeCast();
        observer.watchCast(nullptr);
        // The entry limit is checked first, so a reading stopped there counts as interrupted even
        // if it also carries a fault message.
        if (end.run.end == narrator::RunEnd::EntryLimit) {
            ++results.interrupted;
        } else if (!end.faultMessage.empty()) {
            results.faults.push_back({reading, observer.lastEntered(), end.faultMessage, observer.choices()});
        } else {
            ++results.finished;
        }
    }
    results.entries = std::move(observer.entries);
    results.shownSections = std::move(observer.shownSections);
    results.ranges = std::move(observer.ranges);
    return results;
}

std::vector<FaultGroup> groupFaults(const std::vector<ReadingFault>& faults) {
    std::vector<FaultGroup> groups;
    std::map<std::pair<std::int32_t, std::string>, std::size_t> found;
    for (const ReadingFault& fault : faults) {
        // The map holds each group's index. A new key gets groups.size() before the push_back, so
        // that index is the slot of the group added next. The group starts at 0 readings, which
        // the increment below makes 1.
        const auto [at, isNew] = found.try_emplace({fault.paragraph, fault.message}, groups.size());
        if (isNew) groups.push_back({fault.paragraph, fault.message, 0, fault});
        FaultGroup& group = groups[at->second];
        ++group.readings;
        // The test is strict, so on a tie the earlier fault stays: faults with 4, 2 and 2 choices
        // keep the second one.
        if (fault.choices.size() < group.shortest.choices.size()) group.shortest = fault;
    }
    return groups;
}

}  // namespace playtest
