// The search: every state a reader can reach, expanded once each, with the
// real interpreter taken up at the state and answered through the typed steps.
#include <algorithm>

#include "explorer/search.h"
#include "narrator/startup.h"

namespace explorer {

// Everything later depends on the key layout fixed here: pack, restore and the state store all use
// it, so this must run first. It returns false only when a paragraph that keeps a counter starts
// with a negative visit count, and it adds the reason to the report.
bool Explorer::prepare(ExplorationReport& report) {
    const auto& paragraphs = *input_.paragraphs;
    paragraphCount_ = static_cast<std::int32_t>(paragraphs.size());
    std::vector<ParagraphFacts>& facts = facts_;
    for (const LoadedParagraph& paragraph : paragraphs) {
        // A paragraph without text gets empty facts, so facts stays in step with the paragraph
        // list. The code below reads facts[p - 1] as paragraph p's facts.
        facts.push_back(paragraph.text ? readFacts(*paragraph.text, slots_) : ParagraphFacts{});
    }
    std::int32_t characterCount = 0;
    // Character n counts only when its whole record fits in the characters data. For example, if
    // the data ends exactly after character 3's record, the test for 4 fails and characterCount
    // stays 3.
    while (datafiles::characterOffset(characterCount + 1) + static_cast<std::int64_t>(CharacterRecord::kSize) <=
           static_cast<std::int64_t>(input_.characters.size())) {
        ++characterCount;
    }
    // readFacts appends each slot once per command that writes it, so duplicates are removed here.
    // The sorted order is also what the lower_bound search for the die's slot needs.
    std::sort(slots_.begin(), slots_.end());
    slots_.erase(std::unique(slots_.begin(), slots_.end()), slots_.end());
    // A slot naming no loaded character, or with a negative index, is dropped before any table
    // below is sized from slots_.
    std::erase_if(slots_, [&](const ValueSlot& slot) {
        return slot.character < 1 || slot.character > characterCount || slot.index < 0;
    });
    if (options_.reduce && options_.leaveOutUnreadValues) keepOnlyReadValues(facts);
    // When the ends are bounded by B, pack stores any nesting level above B + 1 as B + 1, so
    // deeper levels merge into one state. With no bound, levelCap_ is not touched here.
    if (const auto ahead = mostEndsAhead(facts)) levelCap_ = static_cast<std::uint64_t>(*ahead) + 1;

    byEntriesIndex_.assign(static_cast<std::size_t>(paragraphCount_) + 1, -1);
    for (std::int32_t p = 1; p <= paragraphCount_; ++p) {
        const bool goal = std::find(options_.goals.begin(), options_.goals.end(), p) != options_.goals.end();
        // Only paragraphs with a visit test, and goals, get a counter; every other visit count is
        // left out of the state.
        if (!facts[static_cast<std::size_t>(p - 1)].testsVisits && !goal) continue;
        const std::int32_t visits = visitsOf(p);
        const ParagraphFacts& paragraph = facts[static_cast<std::size_t>(p - 1)];
        // The sections that only show text are told by the entries; the
        // counter is kept for the others.
        std::int32_t told = paragraph.highestVisitTold;
        // A paragraph whose text-only sections can be settled from recorded entries is listed in
        // byEntries_. Its counter is then sized only for its other tests, and it needs none when
        // those tell nothing.
        if (trimsCounters() && !goal && visits >= 0 && visits <= kMostStartVisitsByEntries &&
            !paragraph.visitTestsOnlyShowingText.empty() && byEntries_.size() < kMostByEntries) {
            byEntriesIndex_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(byEntries_.size());
            byEntries_.push_back(p);
            byEntriesStartVisits_.push_back(visits);
            told = paragraph.highestVisitToldByActions;
            if (told == 0) continue;
        }
        if (visits < 0) {
            report.unfinishedBecause.push_back("il paragrafo " + std::to_string(p) +
                                               " parte con un contatore di visite negativo (" +
                                               std::to_string(visits) + ")");
            return false;
        }
        // A test of count n tells n from n + 1 ("^d" tells 3 from more): above
        // the highest count told plus one nothing tells the counts apart. A
        // goal's count says whether it was reached on this reading.
        const std::int32_t kept = !trimsCounters() || goal ? kVisitsKept : told + 1;
        // counted_, visitsKept_ and startVisits_ run in parallel, one entry per kept counter. For
        // example, told 2 gives kept 3, so a start count of 7 is stored as 3.
        counted_.push_back(p);
        visitsKept_.push_back(kept);
        startVisits_.push_back(std::min(visits, kept));
    }
    countedIndex_.assign(static_cast<std::size_t>(paragraphCount_) + 1, -1);
    for (std::size_t i = 0; i < counted_.size(); ++i) {
        // visitsAt_ holds the byte offset of each counter inside the adventure data, where the
        // interpreter keeps it.
        visitsAt_.push_back(static_cast<std::size_t>(datafiles::entryOffset(counted_[i])) + ParagraphEntry::kVisitsOffset);
        countedIndex_[static_cast<std::size_t>(counted_[i])] = static_cast<std::int32_t>(i);
    }
    // everyCounter_ lists every counter, as 0, 1, 2 and so on. It is the set kept by default,
    // before findCountersStillTold narrows it per paragraph.
    everyCounter_.resize(counted_.size());
    for (std::size_t i = 0; i < counted_.size(); ++i) everyCounter_[i] = static_cast<std::uint32_t>(i);
    if (trimsCounters()) findCountersStillTold();
    // A counter's width is the fewest bits that hold kept. For kept 3 the loop goes 2 <= 3 to
    // width 2, then 4 > 3 stops it; kept 4 needs 3 bits. Counters are packed back to back, and the
    // total is rounded up to whole bytes: 9 bits take 2 bytes.
    std::uint32_t bits = 0;
    for (const std::int32_t kept : visitsKept_) {
        std::uint32_t width = 1;
        while ((std::int32_t{1} << width) <= kept) ++width;
        counterBit_.push_back(bits);
        counterWidth_.push_back(width);
        bits += width;
    }
    visitBytes_ = (bits + 7) / 8;
    // By paragraph: the bits of the counters a state waiting there keeps.
    keptBits_.assign(static_cast<std::size_t>(paragraphCount_) + 1, std::vector<Byte>(visitBytes_, 0));
    // Paragraph 0 gets a mask too, so a place outside 1..paragraphCount_ still has one.
    for (std::int32_t p = 0; p <= paragraphCount_; ++p) {
        for (const std::uint32_t i : countersKeptAt(p)) putCounter(keptBits_[static_cast<std::size_t>(p)].data(), i, (1 << counterWidth_[i]) - 1);
    }
    // The key holds the fixed header up to kVisitsAt, then the packed counters, then four bytes
    // for each kept value, in slots_ order.
    keySize_ = kVisitsAt + visitBytes_ + 4 * slots_.size();
    key_.assign(keySize_, 0);
    store_ = StateStore(keySize_);

    entered_.assign(static_cast<std::size_t>(paragraphCount_) + 1, 0);
    goalOf_.assign(static_cast<std::size_t>(paragraphCount_) + 1, -1);
    // goalsHit_ and searchGoals_ hold one bit per goal, so only the first kMostGoals goals get an
    // index. A goal outside the paragraph range gets none.
    for (std::size_t g = 0; g < options_.goals.size() && g < kMostGoals; ++g) {
        const std::int32_t goal = options_.goals[g];
        if (goal >= 1 && goal <= paragraphCount_) goalOf_[static_cast<std::size_t>(goal)] = static_cast<int>(g);
    }
    goalSeeds_.resize(options_.goals.size());
    sectionOffsets_.resize(static_cast<std::size_t>(paragraphCount_) + 1);
    sectionShown_.resize(sectionOffsets_.size());
    for (const LoadedParagraph& paragraph : paragraphs) {
        // The offsets are sorted so that lower_bound can find a section by its file offset.
        // sectionShown_ keeps one flag per section in the same order.
        auto& offsets = sectionOffsets_[static_cast<std::size_t>(paragraph.number)];
        for (const SectionStart& section : paragraph.scan.sections) offsets.push_back(section.position.offset);
        std::sort(offsets.begin(), offsets.end());
        sectionShown_[static_cast<std::size_t>(paragraph.number)].assign(offsets.size(), 0);
    }
    sectionByEntries_.resize(sectionOffsets_.size());
    for (const LoadedParagraph& paragraph : paragraphs) {
        const auto p = static_cast<std::size_t>(paragraph.number);
        if (byEntriesIndex_[p] < 0) continue;
        const auto& offsets = sectionOffsets_[p];
        sectionByEntries_[p].assign(offsets.size(), 0);
        const auto& onlyText = facts_[p - 1].visitTestsOnlyShowingText;
        // A text-only visit test is matched to a section only by its exact offset. A test offset
        // that starts no section marks nothing.
        for (const std::int64_t offset : onlyText) {
            const auto at = std::lower_bound(offsets.begin(), offsets.end(), offset);
            if (at != offsets.end() && *at == offset) sectionByEntries_[p][static_cast<std::size_t>(at - offsets.begin())] = 1;
        }
    }
    // Only slots whose index falls among the named parameters get value ranges; seeValue returns
    // at once for the others.
    for (const ValueSlot& slot : slots_) slotNamed_.push_back(static_cast<std::size_t>(slot.index) < input_.parameterCount);
    slotRange_.assign(slots_.size(), {0, 0});
    slotSeen_.assign(slots_.size(), 0);
    beforeRollRange_.assign(slots_.size(), {0, 0});
    beforeRollSeen_.assign(slots_.size(), 0);
    placeholder_.assign(slots_.size(), 0);
    // slotOfValue_ maps a character and value index to its slot number, or -1 when that value is
    // not in the state.
    slotOfValue_.assign((static_cast<std::size_t>(characterCount) + 1) * CharacterRecord::kValueSlots, -1);
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        slotOfValue_[static_cast<std::size_t>(slots_[s].character) * CharacterRecord::kValueSlots +
                     static_cast<std::size_t>(slots_[s].index)] = static_cast<std::int32_t>(s);
    }
    // The die's value may be left out of the slots (no test reads it): then
    // no slot is the die's.
    const auto die = std::lower_bound(slots_.begin(), slots_.end(), ValueSlot{kDieCharacter, kDieValueIndex});
    dieSlot_ = die != slots_.end() && *die == ValueSlot{kDieCharacter, kDieValueIndex}
                   ? static_cast<std::size_t>(die - slots_.begin())
                   : slots_.size();
    if (options_.reduce && options_.leaveOutDeadValues && !slots_.empty()) {
        // The texts are indexed by paragraph number minus one. A paragraph with no text leaves
        // nullptr for Liveness.
        std::vector<const std::vector<Byte>*> texts(static_cast<std::size_t>(paragraphCount_), nullptr);
        for (const LoadedParagraph& paragraph : paragraphs) {
            if (paragraph.text && paragraph.number >= 1 && paragraph.number <= paragraphCount_) {
                texts[static_cast<std::size_t>(paragraph.number - 1)] = &*paragraph.text;
            }
        }
        liveness_ = std::make_unique<Liveness>(texts, slots_, characterCount);
    }
    return true;
}

// The values a test or a value jump reads, and those copied into a value
// that is read, stay in the state; the others (only shown or raised) change
// nothing a reading does, and are bounded apart.
void Explorer::keepOnlyReadValues(const std::vector<ParagraphFacts>& facts) {
    // This is a fixed point. A write that copies a value into a read slot makes its source read
    // too. For example, a test reads A, a command sets A from B, and another sets B from C: the
    // passes add B, then C, and the next pass adds nothing and stops. It ends because read only
    // grows with sources taken from a finite list of writes.
    std::vector<ValueSlot> read;
    for (const ParagraphFacts& paragraph : facts) read.insert(read.end(), paragraph.reads.begin(), paragraph.reads.end());
    auto isRead = [&](const ValueSlot& slot) { return std::find(read.begin(), read.end(), slot) != read.end(); };
    for (bool grew = true; grew;) {
        grew = false;
        for (const ParagraphFacts& paragraph : facts) {
            for (const ValueWrite& write : paragraph.writes) {
                if (write.source && isRead(write.slot) && !isRead(*write.source)) {
                    read.push_back(*write.source);
                    grew = true;
                }
            }
        }
    }
    for (const ValueSlot& slot : slots_) {
        if (!isRead(slot)) unread_.push_back(slot);
    }
    // On the first try the unread values stay in the state and are only counted. unread_ is
    // emptied, so the report says none were left out.
    if (options_.keepUnreadValues) {
        unreadCount_ = unread_.size();
        unread_.clear();
        return;
    }
    unreadCount_ = unread_.size();
    std::erase_if(slots_, [&](const ValueSlot& slot) {
        return std::find(unread_.begin(), unread_.end(), slot) != unread_.end();
    });
}

// A visit counter is told only by the tests of its own paragraph, once it
// is entered again: in a state, only the counters of the paragraph it waits
// in, of the paragraphs it can still lead to, and of the goals matter.
void Explorer::findCountersStillTold() {
    // This builds the jump graph from the level events. For each paragraph q, it walks from q's
    // targets to find every paragraph reachable from q. A value jump anywhere on that walk, or in
    // q itself, means any paragraph may follow, so q keeps every counter and leadsBack_ stays 1.
    const auto count = static_cast<std::size_t>(paragraphCount_);
    std::vector<std::vector<std::size_t>> next(count);
    std::vector<char> leadsAnywhere(count, 0);
    for (std::size_t p = 0; p < count; ++p) {
        for (const LevelEvent& event : facts_[p].events) {
            if (event.anyTarget) leadsAnywhere[p] = 1;
            for (const std::int32_t target : event.targets) {
                if (target >= 1 && static_cast<std::size_t>(target) <= count) next[p].push_back(static_cast<std::size_t>(target - 1));
            }
        }
    }
    // Both tables are indexed by paragraph number, so q's entry is q + 1. Entry 0 keeps every
    // counter.
    countersTold_.assign(count + 1, everyCounter_);
    leadsBack_.assign(count + 1, 1);
    std::vector<char> reached(count);
    std::vector<std::size_t> waiting;
    for (std::size_t q = 0; q < count; ++q) {
        std::fill(reached.begin(), reached.end(), 0);
        bool anywhere = false;
        waiting.assign(next[q].begin(), next[q].end());
        for (const std::size_t p : waiting) reached[p] = 1;
        // The walk stops at the first paragraph with a value jump, because q's counters can then
        // no longer be narrowed.
        while (!waiting.empty() && !anywhere) {
            const std::size_t p = waiting.back();
            waiting.pop_back();
            anywhere = leadsAnywhere[p] != 0;
            for (const std::size_t t : next[p]) {
                if (!reached[t]) {
                    reached[t] = 1;
                    waiting.push_back(t);
                }
            }
        }
        if (anywhere || leadsAnywhere[q]) continue;
        // leadsBack_ records whether q can reach itself again through its jumps.
        leadsBack_[q + 1] = reached[q];
        // A counter survives at q only when it belongs to a goal, to q itself, or to a paragraph
        // reachable from q.
        std::erase_if(countersTold_[q + 1], [&](std::uint32_t i) {
            const auto p = static_cast<std::size_t>(counted_[i] - 1);
            const bool goal = std::find(options_.goals.begin(), options_.goals.end(), counted_[i]) != options_.goals.end();
            return !(goal || p == q || reached[p]);
        });
    }
}

const std::vector<std::uint16_t>& Explorer::deadAt(const narrator::RunPlace& place) const {
    static const std::vector<std::uint16_t> none;
    // Without a liveness analysis no value is dead, and the shared empty list is returned.
    return liveness_ ? liveness_->deadAt(place.paragraph, place.offset) : none;
}

// A state found by a step from another keeps the counters the other kept
// (its paragraph leads only where the other's did), except those the step
// entered: they are read again, and the rest copied.
void Explorer::pack(const narrator::RunPlace& place, std::vector<Byte>& key, const Byte* from) const {
    // With a parent key, a known paragraph and narrowed counters, the parent's counters are copied
    // through this paragraph's mask. Only the counters the step entered and that are kept here are
    // read again. Otherwise every counter kept here is read fresh.
    Byte* at = key.data();
    storeUint32(at + kParagraphAt, static_cast<std::uint32_t>(place.paragraph));
    storeUint32(at + kOffsetAt, static_cast<std::uint32_t>(place.offset));
    storeUint32(at + kLevelAt, static_cast<std::uint32_t>(std::min(place.nestingLevel, levelCap_)));
    at[kPromptAt] = place.waitingFor == narrator::RunStatus::WaitingForDie ? kDiePrompt
                                                                            : static_cast<Byte>(place.optionCount);
    Byte* visits = at + kVisitsAt;
    const auto& adventure = adventure_.bytes();
    auto countNow = [&](std::uint32_t i) {
        // Counts are clamped into 0..kept, so a counter kept at 3 and holding 5 is stored as 3,
        // the same state as 3.
        return std::clamp(datafiles::loadInt32(std::span(adventure).subspan(visitsAt_[i], 4)), 0, visitsKept_[i]);
    };
    const bool known = place.paragraph >= 1 && place.paragraph <= paragraphCount_;
    if (from != nullptr && known && !countersTold_.empty()) {
        const Byte* mask = keptBits_[static_cast<std::size_t>(place.paragraph)].data();
        const Byte* before = from + kVisitsAt;
        // The mask zeroes the fields of counters not kept at this paragraph. States that differ
        // only there therefore share one key.
        for (std::size_t b = 0; b < visitBytes_; ++b) visits[b] = static_cast<Byte>(before[b] & mask[b]);
        for (const std::uint32_t i : enteredCounters_) {
            if (counterIn(mask, i) == 0) continue;
            clearCounter(visits, i);
            putCounter(visits, i, countNow(i));
        }
    } else {
        std::fill(visits, visits + visitBytes_, Byte{0});
        for (const std::uint32_t i : countersKeptAt(place.paragraph)) putCounter(visits, i, countNow(i));
    }
    Byte* values = visits + visitBytes_;
    // Values are stored as raw 32-bit patterns; negative values go through the unsigned cast.
    for (std::size_t s = 0; s < slots_.size(); ++s) storeUint32(values + 4 * s, static_cast<std::uint32_t>(valueOf(slots_[s])));
    // A dead value is the same placeholder in every state.
    for (const std::uint16_t s : deadAt(place)) storeUint32(values + 4 * s, 0);
}

// This undoes pack. It writes the kept counters and every slot value back into the interpreter's
// data and flags the dead slots as placeholders for seeValues. It then clears the step trackers
// that restoreWhatTheStepChanged reads.
narrator::RunPlace Explorer::restore(const Byte* key) {
    narrator::RunPlace place;
    place.paragraph = static_cast<std::int32_t>(loadUint32(key + kParagraphAt));
    place.offset = loadUint32(key + kOffsetAt);
    place.nestingLevel = loadUint32(key + kLevelAt);
    const Byte prompt = key[kPromptAt];
    place.waitingFor = prompt == kDiePrompt ? narrator::RunStatus::WaitingForDie : narrator::RunStatus::WaitingForChoice;
    place.optionCount = prompt == kDiePrompt ? 0 : prompt;
    const Byte* visits = key + kVisitsAt;
    // The other counters are never told again on any way on from here.
    auto& adventure = adventure_.bytes();
    // Counters not kept at this paragraph keep whatever the adventure data last held.
    for (const std::uint32_t i : countersKeptAt(place.paragraph)) {
        const std::int32_t kept = counterIn(visits, i);
        datafiles::storeInt32(std::span(adventure).subspan(visitsAt_[i], 4), kept);
    }
    const Byte* values = visits + visitBytes_;
    auto& characters = characters_.bytes();
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        storeUint32(characters.data() + valueAt(slots_[s]), loadUint32(values + 4 * s));
    }
    const auto& dead = deadAt(place);
    std::fill(placeholder_.begin(), placeholder_.end(), 0);
    for (const std::uint16_t s : dead) placeholder_[s] = 1;
    enteredCounters_.clear();
    writtenSlots_.clear();
    return place;
}

// Between two answers at one state: only the counters and values the last
// step changed differ from the state's.
void Explorer::restoreWhatTheStepChanged(const Byte* key, const narrator::RunPlace& place) {
    const Byte* visits = key + kVisitsAt;
    auto& adventure = adventure_.bytes();
    for (const std::uint32_t i : enteredCounters_) {
        const std::int32_t kept = counterIn(visits, i);
        datafiles::storeInt32(std::span(adventure).subspan(visitsAt_[i], 4), kept);
    }
    const Byte* values = visits + visitBytes_;
    auto& characters = characters_.bytes();
    for (const std::uint32_t s : writtenSlots_) storeUint32(characters.data() + valueAt(slots_[s]), loadUint32(values + 4 * s));
    if (!writtenSlots_.empty()) {
        for (const std::uint16_t s : deadAt(place)) placeholder_[s] = 1;
    }
    enteredCounters_.clear();
    writtenSlots_.clear();
}

void Explorer::seeValue(std::size_t slot, std::int32_t value) {
    // Only named values get a range.
    if (!slotNamed_[slot]) return;
    auto& range = slotRange_[slot];
    // The first value seen sets both ends of the range; later values only widen it.
    if (!slotSeen_[slot]) {
        range = {value, value};
        slotSeen_[slot] = 1;
    } else {
        range.first = std::min(range.first, value);
        range.second = std::max(range.second, value);
    }
}

// The values as a reading holds them at a choice, a pause or an ending;
// a placeholder is no reading's value, and what the readings merged into it
// held was seen where they were merged.
void Explorer::seeValues() {
    anythingSeen_ = true;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        if (!placeholder_[s]) seeValue(s, valueOf(slots_[s]));
    }
}

void Explorer::seeDeadBeforeRoll(const std::vector<std::uint16_t>& dead) {
    for (const std::uint16_t s : dead) {
        // A dead value is recorded in its own range before a roll, skipping placeholders, unnamed
        // slots and the die itself.
        if (placeholder_[s] || s == dieSlot_ || !slotNamed_[s]) continue;  // the roll overwrites the die at once
        const std::int32_t value = valueOf(slots_[s]);
        auto& range = beforeRollRange_[s];
        range = beforeRollSeen_[s] ? std::pair{std::min(range.first, value), std::max(range.second, value)}
                                   : std::pair{value, value};
        beforeRollSeen_[s] = 1;
    }
}

// Whether the memory in use would pass the memory allowed, with room for
// the table of states to double, the states until the next look, and the
// analyses after the search.
bool Explorer::memoryFull() {
    // Once the limit is reached it stays reached. The costly estimate runs only when the store
    // size is a multiple of kStatesBetweenMemoryChecks.
    if (options_.memoryLimit == 0 || memoryReached_) return memoryReached_;
    if (store_.size() % kStatesBetweenMemoryChecks != 0) return false;
    // The estimate counts analysis bytes for the states held plus one more batch, and key and
    // bookkeeping bytes for that batch. It adds twice the current table, since the table may
    // double.
    const std::uint64_t ahead = (store_.size() + kStatesBetweenMemoryChecks) * analysisBytesPerState() +
                                kStatesBetweenMemoryChecks * (keySize_ + kBytesPerStateBesidesKey);
    memoryReached_ = bytesInUse() + store_.tableBytes() * 2 + ahead > options_.memoryLimit;
    return memoryReached_;
}

bool Explorer::stopAsked(std::uint64_t count) {
    // The stop callback is polled only every kStatesBetweenStopChecks states. Once asked, stopped_
    // stays set.
    if (count % kStatesBetweenStopChecks == 0 && options_.stopRequested && options_.stopRequested()) stopped_ = true;
    return stopped_;
}

void Explorer::beginStep() {
    goalsHit_ = 0;
    stepEntriesCounted_.clear();
    stepEntries_ = 0;
    if (!stepSeen_.empty()) stepSeen_.clear();
    loopFound_ = false;
    // The entry limit is set again each step because watchForLoop may have lowered it during the
    // last one.
    narrator_.setEntryLimit(options_.stepEntryLimit);
}

// The key of this entry is built from the paragraph and the current nesting level, with the
// place's other fields left at their defaults. A key already seen in this step means the run would
// repeat itself without a choice.
void Explorer::watchForLoop(std::int32_t paragraph) {
    narrator::RunPlace entry;
    entry.paragraph = paragraph;
    entry.nestingLevel = narrator_.place().nestingLevel;
    std::vector<Byte> key(keySize_);
    pack(entry, key);
    if (stepSeen_.emplace(key.begin(), key.end()).second) return;
    loopFound_ = true;
    // The run stops at its next entry, where it would go round again.
    narrator_.setEntryLimit(stepEntries_);
}

narrator::RunStatus Explorer::goThroughPauses(narrator::RunStatus status) {
    while (status == narrator::RunStatus::WaitingForPause) status = narrator_.goOn();
    return status;
}

// An outcome is identified by its kind, paragraph and message. Only the first one records its
// source state and step. kOutcomeBit in the returned id tells it apart from a state number in
// steps_.
std::uint32_t Explorer::outcome(EndKind kind, std::int32_t paragraph, const std::string& message, std::uint32_t from,
                                int step) {
    const std::string name = std::to_string(static_cast<int>(kind)) + ":" + std::to_string(paragraph) + ":" + message;
    const auto [found, isNew] = outcomeIds_.try_emplace(name, static_cast<std::uint32_t>(outcomes_.size()));
    if (isNew) outcomes_.push_back({kind, paragraph, message, from, step});
    return kOutcomeBit | found->second;
}

std::uint32_t Explorer::settle(narrator::RunStatus status, std::uint32_t from, int step) {
    if (status != narrator::RunStatus::Ended) {
        const narrator::RunPlace& place = narrator_.place();
        // Values are seen at choices, every time: merged readings may hold
        // different dead values. Before a roll they are not shown.
        if (place.waitingFor == narrator::RunStatus::WaitingForDie) {
            seeDeadBeforeRoll(deadAt(place));
        } else {
            seeValues();
        }
        pack(place, key_, from != kNoState ? store_.key(from) : nullptr);
        bool isNew = false;
        // Once memory is full, the limit equals the current size, so a step can only reach states
        // already stored.
        const std::uint64_t limit = memoryFull() ? store_.size() : stateLimit_;
        const auto state = store_.add(key_.data(), limit, isNew);
        if (!state) {
            refusedStates_ = true;
            // A refused step puts its source on the frontier. A run of refusals from one state
            // adds it only once, since each branch checks the last entry.
            if (from != kNoState && (frontier_.empty() || frontier_.back() != from)) frontier_.push_back(from);
            return outcome(EndKind::Unknown, 0, "", from, step);
        }
        // parent_ and prompts_ grow once for each new state, in the order states are added, and
        // are indexed by state number.
        if (isNew) {
            parent_.push_back(from);
            prompts_.push_back(key_[kPromptAt]);
        }
        return *state;
    }
    seeValues();
    const narrator::RunResult& result = narrator_.result();
    const std::int32_t paragraph = narrator_.place().paragraph;
    switch (result.end) {
        case narrator::RunEnd::EndOfText: return outcome(EndKind::EndOfText, paragraph, "", from, step);
        case narrator::RunEnd::EndCommand: return outcome(EndKind::EndCommand, paragraph, "", from, step);
        // The entry limit ends a run either at a loop, which watchForLoop detected, or after too
        // many paragraphs without a choice, which is reported as unknown.
        case narrator::RunEnd::EntryLimit:
            if (loopFound_) return outcome(EndKind::Loop, paragraph, "", from, step);
            return outcome(EndKind::Unknown, paragraph,
                           "una lettura va oltre " + std::to_string(options_.stepEntryLimit) +
                               " paragrafi senza una scelta (dal paragrafo " + std::to_string(paragraph) + ")",
                           from, step);
        default: return outcome(EndKind::Fault, paragraph, narrator::describeRunFault(result), from, step);
    }
}

std::uint32_t Explorer::branchCount(std::uint32_t state) const {
    const Byte prompt = prompts_[state];
    // With zero options the step still has one branch, answer 0.
    return prompt == kDiePrompt ? kDieFaces : std::max<std::uint32_t>(prompt, 1);
}

std::vector<std::uint32_t> Explorer::branchesOf(std::uint32_t state) const {
    const Byte prompt = prompts_[state];
    if (prompt == kDiePrompt) return {1, 2, 3, 4, 5, 6};
    if (prompt == 0) return {0};  // no option to choose: 0 takes the first field
    std::vector<std::uint32_t> answers;
    for (std::uint32_t a = 1; a <= prompt; ++a) answers.push_back(a);
    return answers;
}

// The entries the step made of the paragraphs whose sections are told by
// entries, counted up to what any test tells.
void Explorer::noteEntries(std::uint32_t state, std::uint32_t branch) {
    // Equal paragraph numbers sit together after sorting, and each run of them becomes one note
    // whose count is capped at kEntriesTold. For example, entries 4, 4, 4 and 7 with a cap of 2
    // give (4, 2) and (7, 1).
    if (stepEntriesCounted_.empty()) return;
    std::sort(stepEntriesCounted_.begin(), stepEntriesCounted_.end());
    for (std::size_t i = 0; i < stepEntriesCounted_.size();) {
        std::size_t j = i;
        while (j < stepEntriesCounted_.size() && stepEntriesCounted_[j] == stepEntriesCounted_[i]) ++j;
        entryNotes_.push_back({state, stepEntriesCounted_[i], static_cast<std::uint8_t>(branch),
                               static_cast<std::uint8_t>(std::min<std::size_t>(j - i, kEntriesTold))});
        i = j;
    }
}

// The state is restored fully once. Each later branch resets only what the previous branch
// changed, then resumes the interpreter at the stored place and answers with the branch. States
// found here are appended to the store and expanded later by run.
void Explorer::expand(std::uint32_t state) {
    const bool die = prompts_[state] == kDiePrompt;
    const Byte* key = store_.key(state);
    const narrator::RunPlace place = restore(key);
    bool first = true;
    std::uint32_t ordinal = 0;
    for (const std::uint32_t branch : branchesOf(state)) {
        if (!first) restoreWhatTheStepChanged(key, place);
        first = false;
        narrator_.takeUp(place);
        beginStep();
        const int answer = static_cast<int>(branch);
        const narrator::RunStatus status =
            goThroughPauses(die ? narrator_.rollDieTo(answer) : narrator_.choose(answer));
        steps_.add(settle(status, state, static_cast<int>(branch)));
        // The note records the branch's position, from 0, not the answer. A die's answers 1 to 6
        // are noted as 0 to 5.
        noteEntries(state, ordinal++);
        for (std::size_t g = 0; g < goalSeeds_.size() && g < kMostGoals; ++g) {
            // A state is added to a goal's seeds once, even when several of its branches reach
            // that goal.
            if ((goalsHit_ >> g & 1) != 0 && (goalSeeds_[g].empty() || goalSeeds_[g].back() != state)) {
                goalSeeds_[g].push_back(state);
            }
        }
    }
}

ExplorationReport Explorer::run() {
    ExplorationReport report;
    if (!prepare(report)) {
        report.complete = false;
        return report;
    }
    report.bytesPerState = keySize_ + kBytesPerStateBesidesKey + analysisBytesPerState();
    // This refuses at once when the state limit cannot fit. For example, a memory limit of
    // 1,000,000 bytes at 100 bytes per state allows 10,000 states, so a limit of 20,000 stops
    // here.
    if (options_.refuseLimitPastMemory && options_.memoryLimit != 0 &&
        options_.stateLimit > options_.memoryLimit / report.bytesPerState) {
        report.complete = false;
        report.limitPastMemory = true;
        return report;
    }
    // A first try that keeps the values no test reads gets a number of
    // states of its own; with none, it is the whole exploration.
    shortTry_ = options_.keepUnreadValues && unreadCount_ != 0;
    if (shortTry_) stateLimit_ = std::min(stateLimit_, kStatesToKeepUnread);
    const std::int32_t resumePointer =
        datafiles::loadInt32(std::span(adventure_.bytes()).subspan(datafiles::kResumePointerOffset, 4));
    beginStep();
    // The start reading begins at the resume pointer stored in the adventure data. Its target is a
    // state, or an outcome when the story ends before any choice.
    startTarget_ = settle(goThroughPauses(narrator_.start(resumePointer)), kNoState, 0);
    noteEntries(kNoState, 0);
    startGoals_ = goalsHit_;
    // store_.size() is read on each pass, so states added while expanding are reached too. The
    // loop ends when a whole pass of expansions adds nothing new.
    for (std::uint32_t state = 0; state < store_.size(); ++state) {
        if (stopAsked(state)) break;
        steps_.beginState(state);
        expand(state);
    }
    if (!stopped_) showSectionsByEntries();
    if (!stopped_ && refusedStates_ && !shortTry_) searchTowardUnreached(report);
    if (stopped_) {
        report.complete = false;
        report.stopped = true;
        return report;
    }
    report.unreadValues = unreadCount_;
    report.unreadValuesLeftOut = !unread_.empty();
    report.states = store_.size();
    report.bytesHeld = bytesHeld();
    report.memoryReached = memoryReached_;
    // The result is complete only when no state was refused and no outcome is unknown.
    report.complete = !refusedStates_ &&
                      std::none_of(outcomes_.begin(), outcomes_.end(),
                                   [](const OutcomeRecord& o) { return o.kind == EndKind::Unknown; });
    analyse(report);
    // What the search beyond the limit found is certain, with its path.
    for (const Outcome& found : searchOutcomes_) (found.kind == OutcomeKind::Fault ? report.faults : report.endings).push_back(found);
    // A stable sort keeps the earlier order among endings of the same paragraph and kind.
    std::stable_sort(report.endings.begin(), report.endings.end(), [](const Outcome& a, const Outcome& b) {
        return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.kind < b.kind;
    });
    for (std::size_t g = 0; g < report.goals.size() && g < kMostGoals; ++g) {
        if ((searchGoals_ >> g & 1) != 0) report.goals[g].reachable = true;
    }
    return report;
}


ExplorationStory storyToExplore(const checker::StoryCheck& check, std::vector<Byte> adventure,
                                std::vector<Byte> characters, std::vector<Byte> parameters, narrator::Codepage codepage) {
    ExplorationStory story;
    story.adventure = std::move(adventure);
    story.characters = std::move(characters);
    story.parameters = std::move(parameters);
    // The story keeps a pointer to the check's paragraphs, so the check must outlive every
    // exploration of the story.
    story.paragraphs = &check.paragraphs;
    // The count of named values is capped at the record's value slots, while every parameter name
    // is still converted.
    story.parameterCount = std::min<std::size_t>(check.parameterNames.size(), CharacterRecord::kValueSlots);
    for (const std::string& name : check.parameterNames) story.valueNames.push_back(narrator::toUtf8(name, codepage));
    return story;
}

// Values no test reads are first kept, within 125,000 states, so
// that their ranges are exact; left out only when that does not finish.
ExplorationReport explore(const ExplorationStory& story, const ExplorationOptions& options) {
    // The first try keeps the unread values. Only when it neither finishes nor ends for a reason a
    // second try shares does the exploration run again and leave them out.
    if (options.reduce && options.leaveOutUnreadValues && !options.keepUnreadValues) {
        ExplorationOptions keeping = options;
        keeping.keepUnreadValues = true;
        ExplorationReport kept = Explorer(story, keeping).run();
        // With no such value the first try was the whole exploration.
        if (kept.complete || kept.unreadValues == 0 || kept.limitPastMemory || kept.stopped) return kept;
    }
    return Explorer(story, options).run();
}


}  // namespace explorer
