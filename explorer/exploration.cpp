/*
 * Explores every reachable state of a story reading by running the narrator from each stored state
 * with every answer or die face, and keeping what each step leads to. prepare reads every "^"
 * command in the paragraph texts to find which values and visit counters can change and how high
 * the nesting level matters, which fixes the layout of the packed state key. run settles the start
 * into a state or outcome, then expands the states in the order they were numbered; each new state
 * a step finds is appended to StateStore and later expanded in turn, and each step's target goes
 * into StepStore. As the narrator runs, the observer callbacks mark entered paragraphs, shown
 * sections, goals hit and value ranges. analyse then walks the steps backwards for trapped states
 * and lost goals, rebuilds paths from the parent links and can pour probabilities along the steps;
 * the free functions format, parse and replay such paths.
 */
#include "explorer/exploration.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "datafiles/storage.h"
#include "narrator/narrator.h"
#include "narrator/script.h"
#include "narrator/startup.h"

namespace explorer {

using datafiles::Byte;
using datafiles::CharacterRecord;
using datafiles::ParagraphEntry;

namespace {

using narrator::kDieCharacter;
using narrator::kDieFaces;
// Held as an int so it fits ValueSlot::index, letting the die's value be stored and restored like
// any other written value.
constexpr int kDieValueIndex = static_cast<int>(narrator::kDieValueIndex);
// faceChances counts each draw for face draw % kDieFaces. With the six faces that branchesOf
// lists, 32768 = 6 × 5461 + 2, so the first two faces get 5462 draws each and the other four get
// 5461.
constexpr int kDieDraws = 32768;  // the generator draws 0 to 32767
// A visit counter above this behaves the same whatever it is: the visit
// tests tell 1, 2, 3 and "more than 3".
constexpr std::int32_t kHighestVisitTold = 3;
// Counters are kept clamped to 0..4, where 4 stands for "more than 3". Each one then fits in four
// bits, so pack stores two to a byte.
constexpr std::int32_t kVisitsKept = kHighestVisitTold + 1;
// Marks an empty slot in the state table, a state with no parent (the start), and a node that
// stands for no stored state.
constexpr std::uint32_t kNoState = 0xFFFFFFFFu;
// A step target with this bit set is an outcome's number in the low 31 bits; without it, it is a
// state's number. StepStore, the analyses and probabilities all test it before indexing by state.
constexpr std::uint32_t kOutcomeBit = 0x80000000u;
// Paragraphs a replayed path may enter between two answers.
constexpr std::uint64_t kReplayEntryLimit = 1000;

// A value a command may change: character and index.
struct ValueSlot {
    std::int32_t character = 0;
    int index = 0;
    // Orders by character, then index, so prepare can sort and deduplicate slots_ and analyse can
    // find a slot with lower_bound.
    bool operator<(const ValueSlot& other) const {
        return character != other.character ? character < other.character : index < other.index;
    }
    bool operator==(const ValueSlot&) const = default;
};

// ---------------------------------------------------------------------------
// What the paragraph texts allow, read from every "^" in them, whatever the
// reading that reaches it: so it holds for every reading.

// A paragraph's script bytes as the interpreter reads them: up to a Ctrl-Z,
// without carriage returns.
std::vector<Byte> scriptBytes(const std::vector<Byte>& text) {
    std::vector<Byte> bytes;
    bytes.reserve(text.size());
    // Bytes after the end mark are never read, and a carriage return is dropped wherever it is, so
    // a CR LF pair leaves only the LF.
    for (const Byte byte : text) {
        if (byte == narrator::ParagraphText::kEndOfTextMark) break;
        if (byte != narrator::ParagraphText::kCarriageReturn) bytes.push_back(byte);
    }
    return bytes;
}

// One event on the way through a paragraph, for the nesting level: an end
// command, or a jump to some paragraphs (any paragraph for a value jump).
struct LevelEvent {
    bool end = false;
    // Set for an 'r' command, whose target comes from a value. mostEndsAhead and the distance
    // search treat it as leading to any paragraph.
    bool anyTarget = false;
    std::vector<std::int32_t> targets;
};

struct ParagraphFacts {
    // Kept in text order: mostEndsAhead counts the end commands that come before each jump.
    std::vector<LevelEvent> events;
    bool testsVisits = false;  // a visit test: its visit counter can be told
};

void addSlot(std::vector<ValueSlot>& slots, std::optional<std::int32_t> c, std::optional<std::int32_t> k) {
    // A slot is kept only when both operands are present and the index is below kValueSlots.
    // Characters out of range and negative indexes are dropped later in prepare, once the
    // character count is known.
    if (c && k && *k < static_cast<std::int32_t>(CharacterRecord::kValueSlots)) slots.push_back({*c, *k});
}

// Every "^" is read as a command, whatever alignment a skipped section
// would give, so the facts hold for every reading.
ParagraphFacts readFacts(const std::vector<Byte>& text, std::vector<ValueSlot>& written) {
    ParagraphFacts facts;
    const std::vector<Byte> bytes = scriptBytes(text);
    // i + 1 < size means a "^" in the last byte is never read as a command.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != narrator::kEscapeMarker) continue;
        const narrator::CommandOperands command = narrator::readOperands(bytes, i + 1);
        // A "^" not followed by a known command form adds nothing.
        if (command.form == nullptr) continue;
        const auto& field = command.fields;
        // The letters e, j, r and s become level events, while 6, m, M and t record the slots they
        // write. Any other form that closes a visit section marks the paragraph as testing its
        // visits.
        switch (command.form->letter) {
            case 'e': facts.events.push_back({true, false, {}}); break;
            case 'j':
                if (field[0]) facts.events.push_back({false, false, {*field[0]}});
                break;
            case 'r': facts.events.push_back({false, true, {}}); break;
            case 's': {
                // A choice whose option count reads as negative adds no event at all.
                if (command.optionCount < 0) break;
                LevelEvent choice;
                for (const auto& target : command.targets) {
                    if (target) choice.targets.push_back(*target);
                }
                facts.events.push_back(choice);
                break;
            }
            case '6': written.push_back({kDieCharacter, kDieValueIndex}); break;
            case 'm': addSlot(written, field[1], field[2]); break;
            case 'M':
            case 't':
                addSlot(written, field[1], field[2]);
                addSlot(written, field[3], field[4]);
                break;
            default:
                if (command.form->sectionEnd == narrator::kVisitSectionEnd) facts.testsVisits = true;
                break;
        }
    }
    return facts;
}

// The most that end commands can take off the nesting level from any place
// in the story, each jump putting one back; nothing when a loop can take off
// more than it puts back, without bound. Every end command counts as
// carried out and every jump as optional, so the bound holds for every
// reading. A level above it can never reach zero, whatever it is.
std::optional<std::int64_t> mostEndsAhead(const std::vector<ParagraphFacts>& facts) {
    const std::size_t count = facts.size();  // paragraph n at n - 1
    // Each paragraph starts with the number of its own end commands, a bound that the rounds below
    // can only raise.
    std::vector<std::int64_t> ahead(count, 0);
    for (std::size_t p = 0; p < count; ++p) {
        for (const LevelEvent& event : facts[p].events) ahead[p] += event.end ? 1 : 0;
    }
    // Values only grow. Without a loop that takes off more than it puts back, the longest chain of
    // jumps passes each paragraph once, so the values settle within count + 1 rounds. If they are
    // still changing after count + 2 rounds, the loop returns nothing.
    for (std::size_t round = 0; round <= count + 1; ++round) {
        const std::int64_t best = count == 0 ? 0 : *std::max_element(ahead.begin(), ahead.end());
        bool changed = false;
        for (std::size_t p = 0; p < count; ++p) {
            std::int64_t endsBefore = 0;
            for (const LevelEvent& event : facts[p].events) {
                if (event.end) {
                    ++endsBefore;
                    continue;
                }
                // For a value jump, best (the largest bound at the start of the round) is the most
                // any target could add. -1 means no valid target was named, so the jump adds
                // nothing.
                std::int64_t further = event.anyTarget ? best : -1;
                for (const std::int32_t target : event.targets) {
                    if (target >= 1 && static_cast<std::size_t>(target) <= count) {
                        further = std::max(further, ahead[static_cast<std::size_t>(target) - 1]);
                    }
                }
                // The ends before the jump, minus the one level the jump puts back, plus what its
                // best target can take off. For example, "^e ^e ^j 5" with ahead[4] = 3 gives 2 -
                // 1 + 3 = 4.
                if (further >= 0 && endsBefore - 1 + further > ahead[p]) {
                    ahead[p] = endsBefore - 1 + further;
                    changed = true;
                }
            }
        }
        // The largest over all paragraphs, because a level may be met at any place in the story.
        if (!changed) return count == 0 ? 0 : *std::max_element(ahead.begin(), ahead.end());
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// An array that grows by fixed blocks: no block is ever copied and at most
// one is partly empty, so a million entries hold little more than their size.
template <typename T>
class ChunkedArray {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    void push_back(T value) {
        // A block is added when size_ is a multiple of kBlock, the first push included. Earlier
        // blocks never move, so a reference into them stays put as the array grows.
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
        blocks_.back()[size_ % kBlock] = value;
        ++size_;
    }
    // The index must be below size(); nothing checks it.
    T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return size_; }
    // Counts whole blocks, the partly filled last one included.
    std::size_t bytesHeld() const { return blocks_.size() * kBlock * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Where every state's steps lead, state after state and branch after branch,
// as variable-length numbers (7 bits to a byte): a step into a state as the
// zigzag difference of the two states' numbers, times two; a step to an
// outcome as the outcome's number, times two, plus one. Steps mostly lead to
// states found shortly before or after, so most take two or three bytes. A
// mark every kStatesPerMark states says where its steps begin.
class StepStore {
public:
    static constexpr std::uint32_t kStatesPerMark = 64;

    // Starts the steps of the next state (states come in order).
    void beginState(std::uint32_t state) {
        // States must be begun in order 0, 1, 2, ..., with all of a state's steps added before the
        // next state begins. Then each 64th state's mark is the byte offset where its steps start.
        if (state % kStatesPerMark == 0) marks_.push_back(bytes_.size());
        from_ = state;
    }
    // For example, from state 10: target 12 gives difference 2, zigzag 4 and value 8, in one byte
    // 0x08. Target 9 gives difference -1, zigzag 1 and value 2. Outcome 5 gives 5 × 2 + 1 = 11.
    // Any value of 128 or more takes two bytes or more.
    void add(std::uint32_t target) {
        std::uint64_t value = 0;
        if ((target & kOutcomeBit) != 0) {
            value = std::uint64_t{target & ~kOutcomeBit} << 1 | 1;
        } else {
            const std::int64_t difference = std::int64_t{target} - std::int64_t{from_};
            // Zigzag maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4, so small differences of either sign
            // stay small.
            const auto zigzag = static_cast<std::uint64_t>(difference << 1) ^ static_cast<std::uint64_t>(difference >> 63);
            value = zigzag << 1;
        }
        // Low seven bits first; a set high bit says that another byte follows.
        do {
            const auto low = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
            bytes_.push_back(value != 0 ? static_cast<std::uint8_t>(low | 0x80) : low);
        } while (value != 0);
        ++count_;
    }
    std::size_t steps() const { return count_; }
    std::size_t bytesHeld() const { return bytes_.bytesHeld() + marks_.bytesHeld(); }

    // Reads steps from a byte offset on, for the state given.
    class Reader {
    public:
        Reader(const StepStore& store, std::size_t at) : store_(store), at_(at) {}
        // Steps must be read in the order they were stored, passing the state whose steps they
        // are, because state targets are stored relative to it.
        std::uint32_t next(std::uint32_t from) {
            std::uint64_t value = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint8_t byte = store_.bytes_[at_++];
                value |= std::uint64_t{byte & 0x7Fu} << shift;
                if ((byte & 0x80) == 0) break;
            }
            if ((value & 1) != 0) return kOutcomeBit | static_cast<std::uint32_t>(value >> 1);
            const std::uint64_t zigzag = value >> 1;
            // Undoes the zigzag: even values are the non-negative differences and odd ones the
            // negative.
            const auto difference = static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
            return static_cast<std::uint32_t>(std::int64_t{from} + difference);
        }

    private:
        const StepStore& store_;
        std::size_t at_;
    };
    Reader fromStart() const { return Reader(*this, 0); }
    // A reader at the first step of the first state of the mark's group.
    Reader atMark(std::uint32_t mark) const { return Reader(*this, marks_[mark]); }

private:
    ChunkedArray<std::uint8_t> bytes_;
    ChunkedArray<std::uint64_t> marks_;
    std::uint32_t from_ = 0;
    std::size_t count_ = 0;
};

// ---------------------------------------------------------------------------
// The stored states: their packed bytes one after another, found again by an
// open-addressing table of their numbers.
//
// A packed state: paragraph (4 bytes), offset (4), nesting level (4), the
// prompt (1: 0x80 for the die, or the option count), then the counted visit
// counters two to a byte (0 to 4 each), then the values that can change (4 bytes each).
class StateStore {
public:
    // The table size stays a power of two, so hash & mask_ picks a slot. It starts at 1024 slots.
    explicit StateStore(std::size_t keySize) : keySize_(keySize), table_(1024, kNoState), mask_(1023) {}

    std::size_t size() const { return count_; }
    const Byte* key(std::uint32_t state) const {
        // Keys sit in blocks of kKeysPerBlock that are never moved, so a pointer from key() keeps
        // pointing at the same state while later states are added, as expand relies on during
        // settle.
        return blocks_[state / kKeysPerBlock].get() + std::size_t{state % kKeysPerBlock} * keySize_;
    }

    // The state's number, and whether it is new; nothing when it is new and
    // the store already holds limit states.
    std::optional<std::uint32_t> add(const Byte* key, std::uint64_t limit, bool& isNew) {
        // Linear probing: the search walks on from the hashed slot until it finds an equal key or
        // an empty slot.
        std::size_t slot = hashOf(key) & mask_;
        while (table_[slot] != kNoState) {
            if (std::memcmp(this->key(table_[slot]), key, keySize_) == 0) {
                isNew = false;
                return table_[slot];
            }
            slot = (slot + 1) & mask_;
        }
        // The limit is checked only after the lookup, so states already stored are still found
        // once the store is full.
        if (count_ >= limit) return std::nullopt;
        isNew = true;
        const auto state = static_cast<std::uint32_t>(count_++);
        if (state % kKeysPerBlock == 0) blocks_.push_back(std::make_unique<Byte[]>(kKeysPerBlock * keySize_));
        std::memcpy(blocks_.back().get() + std::size_t{state % kKeysPerBlock} * keySize_, key, keySize_);
        table_[slot] = state;
        // Grows once the table is more than 70% full. For 1024 slots that happens at the 717th
        // state, since 7170 > 7168.
        if (count_ * 10 > table_.size() * 7) grow();
        return state;
    }

    std::size_t bytesHeld() const {
        // Counts whole key blocks and the table's capacity, not only the entries in use.
        return blocks_.size() * kKeysPerBlock * keySize_ + table_.capacity() * sizeof(std::uint32_t);
    }

private:
    std::uint64_t hashOf(const Byte* key) const {
        // Mixes whole 8-byte chunks first, then any bytes left over one at a time, with a final
        // mix of the high bits into the low ones.
        std::uint64_t hash = 0x9E3779B97F4A7C15u;
        std::size_t at = 0;
        for (; at + 8 <= keySize_; at += 8) {
            std::uint64_t chunk = 0;
            std::memcpy(&chunk, key + at, 8);
            hash = (hash ^ chunk) * 0xFF51AFD7ED558CCDu;
            hash ^= hash >> 32;
        }
        for (; at < keySize_; ++at) hash = (hash ^ key[at]) * 0x100000001B3u;
        hash ^= hash >> 29;
        return hash * 0xC4CEB9FE1A85EC53u;
    }

    void grow() {
        // Doubles the table and reinserts every state by its hash. State numbers are unchanged, so
        // StepStore and parent_ stay valid.
        std::vector<std::uint32_t> bigger(table_.size() * 2, kNoState);
        mask_ = bigger.size() - 1;
        for (std::uint32_t state = 0; state < count_; ++state) {
            std::size_t slot = hashOf(key(state)) & mask_;
            while (bigger[slot] != kNoState) slot = (slot + 1) & mask_;
            bigger[slot] = state;
        }
        table_ = std::move(bigger);
    }

    static constexpr std::size_t kKeysPerBlock = std::size_t{1} << 16;
    std::size_t keySize_;
    std::vector<std::unique_ptr<Byte[]>> blocks_;  // the packed states, kKeysPerBlock to a block
    std::vector<std::uint32_t> table_;
    std::size_t mask_;
    std::size_t count_ = 0;
};

// ---------------------------------------------------------------------------
// The console of an explored run: output is dropped (or kept, for a replay),
// and nothing is ever typed: every prompt waits, and the explorer answers it
// through the typed steps (choose, goOn, rollDieTo).

class ExploreConsole final : public narrator::Console {
public:
    void write(std::string_view bytes) override {
        // Only replayPath sets keepOutput; the explorer drops everything written.
        if (keepOutput) output.append(bytes);
    }
    void clearScreen() override {}
    // Nothing is ever fed to this input, so a prompt waits, and the explorer answers through the
    // narrator's own calls instead.
    console::ByteInput& input() override { return nothingTyped_; }
    void flush() override {}

    bool keepOutput = false;
    std::string output;

private:
    console::FedInput nothingTyped_;
};

// How often each face comes up, over every state of the generator.
std::array<double, kDieFaces> faceChances() {
    // Counts the draws that fall on each face; divided by kDieDraws they give, with six faces,
    // 5462/32768 for the first two faces and 5461/32768 for the rest.
    std::array<int, kDieFaces> counts{};
    for (int draw = 0; draw < kDieDraws; ++draw) ++counts[static_cast<std::size_t>(draw % kDieFaces)];
    std::array<double, kDieFaces> chances{};
    for (int f = 0; f < kDieFaces; ++f) chances[static_cast<std::size_t>(f)] = counts[static_cast<std::size_t>(f)] / double{kDieDraws};
    return chances;
}

// Little-endian whatever the host, so the same state always packs to the same bytes.
std::uint32_t loadU32(const Byte* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}
void storeU32(Byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<Byte>(value >> (8 * i));
}

// The fixed head of a packed key, laid out as the comment above StateStore describes; the counters
// start at kVisitsAt and the values follow them.
constexpr std::size_t kParagraphAt = 0;
constexpr std::size_t kOffsetAt = 4;
constexpr std::size_t kLevelAt = 8;
constexpr std::size_t kPromptAt = 12;
constexpr std::size_t kVisitsAt = 13;
// Shares the prompt byte with option counts: this value means the state waits for the die.
constexpr Byte kDiePrompt = 0x80;

// How a step ended when it did not reach a prompt: the reading ended, met a
// fault, went round a loop with no prompt for ever, or went past the bounds.
enum class EndKind { EndOfText, EndCommand, Fault, Loop, Unknown };

// A step is watched for a loop with no prompt once it has entered this many
// paragraphs.
constexpr std::uint64_t kEntriesBeforeWatching = 64;

struct OutcomeRecord {
    EndKind kind = EndKind::EndOfText;
    std::int32_t paragraph = 0;
    std::string message;
    // With step, pathThrough rebuilds the first way to the outcome from this.
    std::uint32_t from = kNoState;  // the state whose step found it first (kNoState: the start)
    // The answer or die face of that step.
    int step = 0;
};

// ---------------------------------------------------------------------------

class Explorer final : public narrator::RunObserver {
public:
    // The three data files are held as copies in memory because restore writes visit counters and
    // values into them before each step, and the narrator reads them through files_.
    Explorer(const ExplorationStory& story, const ExplorationOptions& options)
        : input_(story),
          options_(options),
          adventure_(story.adventure),
          characters_(story.characters),
          parameters_(story.parameters),
          files_{adventure_, characters_, parameters_, paragraphs_},
          narrator_(files_, console_, clock_),
          store_(1) {
        for (const LoadedParagraph& paragraph : *story.paragraphs) {
            if (paragraph.text) {
                paragraphs_.add(paragraph.fileName, *paragraph.text);
            } else {
                paragraphs_.addUnreadable(paragraph.fileName, paragraph.openError);
            }
        }
        narrator_.setObserver(this);
        // With this set, the narrator stops before a die roll as a prompt, which the explorer
        // answers with rollDieTo for each face.
        narrator_.setWaitBeforeDie(true);
        narrator_.setEntryLimit(options.stepEntryLimit);
    }

    Exploration run();

    // What the run tells as it goes.
    void paragraphEntered(std::int32_t paragraph) override {
        // Once a loop has been found the limit is already lowered, so no further keys are packed
        // for this step.
        if (++stepEntries_ > kEntriesBeforeWatching && !loopFound_) watchForLoop(paragraph);
        // Paragraph numbers outside 1..paragraphCount_ are not marked, since entered_ and goalOf_
        // have no slot for them.
        if (paragraph >= 1 && static_cast<std::size_t>(paragraph) < entered_.size()) {
            entered_[static_cast<std::size_t>(paragraph)] = 1;
            if (goalOf_[static_cast<std::size_t>(paragraph)] >= 0) {
                goalsHit_ |= std::uint64_t{1} << goalOf_[static_cast<std::size_t>(paragraph)];
            }
        }
    }
    // Values are also noted at every pause, so ranges include what is seen between prompts, not
    // only at stored states.
    void pauseOffered() override { seeValues(); }
    void sectionDecided(std::int32_t paragraph, std::int64_t offset, bool shown) override {
        // Only a shown section counts. Its offset must match a known section start exactly to be
        // marked.
        if (!shown || paragraph < 1 || static_cast<std::size_t>(paragraph) >= sectionOffsets_.size()) return;
        const auto& offsets = sectionOffsets_[static_cast<std::size_t>(paragraph)];
        const auto found = std::lower_bound(offsets.begin(), offsets.end(), offset);
        if (found != offsets.end() && *found == offset) {
            sectionShown_[static_cast<std::size_t>(paragraph)][static_cast<std::size_t>(found - offsets.begin())] = 1;
        }
    }

private:
    bool prepare(Exploration& report);
    void beginStep();
    void watchForLoop(std::int32_t paragraph);
    std::int32_t visitsOf(std::int32_t paragraph) const {
        // Reads from the in-memory adventure file, which restore and the run itself update, so it
        // gives the counter for the current step.
        return datafiles::loadInt32(std::span(adventure_.bytes()).subspan(
            static_cast<std::size_t>(datafiles::entryOffset(paragraph)) + ParagraphEntry::kVisitsOffset, 4));
    }
    std::size_t valueAt(const ValueSlot& slot) const {
        // Values are 4 bytes each, after the record's value offset.
        return static_cast<std::size_t>(datafiles::characterOffset(slot.character)) + CharacterRecord::kValuesOffset +
               static_cast<std::size_t>(slot.index) * 4;
    }
    std::int32_t valueOf(const ValueSlot& slot) const {
        return datafiles::loadInt32(std::span(characters_.bytes()).subspan(valueAt(slot), 4));
    }

    void pack(const narrator::RunPlace& place, std::vector<Byte>& key) const;
    narrator::RunPlace restore(const Byte* key);
    // Where a step ended: a state's number, or kOutcomeBit with an outcome's.
    std::uint32_t settle(narrator::RunStatus status, std::uint32_t from, int step);
    std::uint32_t outcome(EndKind kind, std::int32_t paragraph, const std::string& message, std::uint32_t from,
                          int step);
    narrator::RunStatus goThroughPauses(narrator::RunStatus status);
    void seeValues();
    void seeValue(std::size_t slot, std::int32_t value);
    void expand(std::uint32_t state);

    Path pathTo(std::uint32_t state) const;
    Path pathThrough(std::uint32_t from, int step) const;
    PathStep stepFrom(std::uint32_t state, int step) const;
    std::vector<std::uint32_t> branchesOf(std::uint32_t state) const;
    std::uint32_t branchCount(std::uint32_t state) const;
    std::vector<std::uint32_t> targetsOf(std::uint32_t state) const;
    int stepInto(std::uint32_t from, std::uint32_t into) const;
    std::vector<char> reachesBackwards(std::vector<char> reaches) const;
    std::vector<PlaceFound> firstPerParagraph(const std::vector<char>& marked) const;
    void analyse(Exploration& report);
    void probabilities(Exploration& report, const std::vector<char>& canEnd);
    void explainUnfinished(Exploration& report) const;

    const ExplorationStory& input_;
    const ExplorationOptions& options_;
    datafiles::MemoryFile adventure_;
    datafiles::MemoryFile characters_;
    datafiles::MemoryFile parameters_;
    narrator::MemoryParagraphs paragraphs_;
    narrator::Story files_;
    ExploreConsole console_;
    narrator::FixedClock clock_{0};  // every die is rolled to the face being tried
    narrator::Narrator narrator_;

    std::int32_t paragraphCount_ = 0;
    // The sorted, deduplicated slots that some command may write; pack stores their values in this
    // order.
    std::vector<ValueSlot> slots_;
    // The paragraphs whose visit counters are kept in a state: those with a
    // visit test, and the goals. No other counter can be told by anything.
    std::vector<std::int32_t> counted_;
    std::vector<std::int32_t> startVisits_;  // of each counted paragraph
    // Two counters to a byte, rounded up: five counted paragraphs take three bytes.
    std::size_t visitBytes_ = 0;
    // Stays UINT32_MAX when mostEndsAhead finds no bound, so pack then keeps the level as it is.
    std::uint64_t levelCap_ = UINT32_MAX;
    std::size_t keySize_ = 0;
    // Scratch key reused by settle and by the directed search.
    std::vector<Byte> key_;

    StateStore store_;
    // By state: the state whose step found it first.
    ChunkedArray<std::uint32_t> parent_;
    StepStore steps_;
    // Either a state number or kOutcomeBit with an outcome's number, as settle returns it.
    std::uint32_t startTarget_ = kNoState;
    std::uint64_t startGoals_ = 0;
    std::vector<OutcomeRecord> outcomes_;
    // Keyed by "kind:paragraph:message", so the same end in the same paragraph is one outcome. For
    // example, an end command in paragraph 15 is "1:15:".
    std::map<std::string, std::uint32_t> outcomeIds_;
    // Set when the state limit turned a new state away; the report is then incomplete and
    // explainUnfinished runs.
    bool refusedStates_ = false;

    std::vector<char> entered_;
    std::vector<int> goalOf_;  // by paragraph: the goal's number, or -1
    // Bit g is set when goal g is entered during the current step; beginStep clears it.
    std::uint64_t goalsHit_ = 0;
    // Within a step: paragraphs entered, and the states at the entries once
    // they are watched. A state seen twice with no prompt between repeats
    // for ever.
    std::uint64_t stepEntries_ = 0;
    std::unordered_set<std::string> stepSeen_;
    bool loopFound_ = false;
    // By goal: the states with a step that entered it. Each state is listed once, since a state's
    // branches are all expanded together.
    std::vector<std::vector<std::uint32_t>> goalSeeds_;
    // By paragraph: its section start offsets, sorted. sectionShown_ uses the same indexes.
    std::vector<std::vector<std::int64_t>> sectionOffsets_;
    std::vector<std::vector<char>> sectionShown_;
    // Ranges of the named values that can change, by slot; the others keep
    // their start value.
    std::vector<char> slotNamed_;
    std::vector<std::pair<std::int32_t, std::int32_t>> slotRange_;
    std::vector<char> slotSeen_;
    bool anythingSeen_ = false;
};

bool Explorer::prepare(Exploration& report) {
    const auto& paragraphs = *input_.paragraphs;
    paragraphCount_ = static_cast<std::int32_t>(paragraphs.size());
    std::vector<ParagraphFacts> facts;
    // Facts are read for each paragraph in list order, and every value write found is added to
    // slots_.
    for (const LoadedParagraph& paragraph : paragraphs) {
        facts.push_back(paragraph.text ? readFacts(*paragraph.text, slots_) : ParagraphFacts{});
    }
    std::int32_t characterCount = 0;
    // Character n is counted only if its whole record lies within the characters file.
    while (datafiles::characterOffset(characterCount + 1) + static_cast<std::int64_t>(CharacterRecord::kSize) <=
           static_cast<std::int64_t>(input_.characters.size())) {
        ++characterCount;
    }
    // Sorting, deduplicating and dropping out-of-range slots fixes slots_ before the key size is
    // computed from it.
    std::sort(slots_.begin(), slots_.end());
    slots_.erase(std::unique(slots_.begin(), slots_.end()), slots_.end());
    std::erase_if(slots_, [&](const ValueSlot& slot) {
        return slot.character < 1 || slot.character > characterCount || slot.index < 0;
    });
    // The cap is one above the bound, so every level above the bound packs as the same value and
    // those states merge. None of them can reach zero.
    if (const auto ahead = mostEndsAhead(facts)) levelCap_ = static_cast<std::uint64_t>(*ahead) + 1;

    for (std::int32_t p = 1; p <= paragraphCount_; ++p) {
        const bool goal = std::find(options_.goals.begin(), options_.goals.end(), p) != options_.goals.end();
        // Only paragraphs with a visit test and goals keep a counter: analyse needs the goal's
        // counter to tell whether a state has entered it yet.
        if (!facts[static_cast<std::size_t>(p - 1)].testsVisits && !goal) continue;
        const std::int32_t visits = visitsOf(p);
        // A negative start counter cannot be packed into four bits; exploration stops with the
        // message in unfinishedBecause.
        if (visits < 0) {
            report.unfinishedBecause.push_back("il paragrafo " + std::to_string(p) +
                                               " parte con un contatore di visite negativo (" +
                                               std::to_string(visits) + ")");
            return false;
        }
        counted_.push_back(p);
        // Clamped like every stored counter: a start of 7 is kept as 4.
        startVisits_.push_back(std::min(visits, kVisitsKept));
    }
    visitBytes_ = (counted_.size() + 1) / 2;
    // For example, five counters and two slots make 13 + 3 + 8 = 24 bytes.
    keySize_ = kVisitsAt + visitBytes_ + 4 * slots_.size();
    key_.assign(keySize_, 0);
    store_ = StateStore(keySize_);

    entered_.assign(static_cast<std::size_t>(paragraphCount_) + 1, 0);
    goalOf_.assign(static_cast<std::size_t>(paragraphCount_) + 1, -1);
    // Only the first kMostGoals goals get a bit in goalsHit_ and goalOf_.
    for (std::size_t g = 0; g < options_.goals.size() && g < kMostGoals; ++g) {
        const std::int32_t goal = options_.goals[g];
        if (goal >= 1 && goal <= paragraphCount_) goalOf_[static_cast<std::size_t>(goal)] = static_cast<int>(g);
    }
    goalSeeds_.resize(options_.goals.size());
    sectionOffsets_.resize(static_cast<std::size_t>(paragraphCount_) + 1);
    sectionShown_.resize(sectionOffsets_.size());
    for (const LoadedParagraph& paragraph : paragraphs) {
        auto& offsets = sectionOffsets_[static_cast<std::size_t>(paragraph.number)];
        for (const SectionStart& section : paragraph.scan.sections) offsets.push_back(section.position.offset);
        std::sort(offsets.begin(), offsets.end());
        sectionShown_[static_cast<std::size_t>(paragraph.number)].assign(offsets.size(), 0);
    }
    // Only indexes below namedValues get a range; seeValue ignores the others.
    for (const ValueSlot& slot : slots_) slotNamed_.push_back(static_cast<std::size_t>(slot.index) < input_.namedValues);
    slotRange_.assign(slots_.size(), {0, 0});
    slotSeen_.assign(slots_.size(), 0);
    return true;
}

void Explorer::pack(const narrator::RunPlace& place, std::vector<Byte>& key) const {
    Byte* at = key.data();
    storeU32(at + kParagraphAt, static_cast<std::uint32_t>(place.paragraph));
    storeU32(at + kOffsetAt, static_cast<std::uint32_t>(place.offset));
    // Clamped to levelCap_, so levels that can never reach zero merge into one state.
    storeU32(at + kLevelAt, static_cast<std::uint32_t>(std::min(place.nestingLevel, levelCap_)));
    at[kPromptAt] = place.waitingFor == narrator::RunStatus::WaitingForDie ? kDiePrompt
                                                                            : static_cast<Byte>(place.optionCount);
    Byte* visits = at + kVisitsAt;
    // The bytes are cleared first because the counters are OR-ed in a nibble at a time.
    std::fill(visits, visits + visitBytes_, Byte{0});
    for (std::size_t i = 0; i < counted_.size(); ++i) {
        const auto kept = static_cast<Byte>(std::min(visitsOf(counted_[i]), kVisitsKept));
        // Counter i goes in the low nibble when i is even and the high one when odd. Counters 2
        // and 4 make the byte 0x42.
        visits[i / 2] = static_cast<Byte>(visits[i / 2] | (kept << (4 * (i % 2))));
    }
    Byte* values = visits + visitBytes_;
    for (std::size_t s = 0; s < slots_.size(); ++s) storeU32(values + 4 * s, static_cast<std::uint32_t>(valueOf(slots_[s])));
}

// The reverse of pack, which also writes the kept counters and values back into the in-memory
// files, so the narrator resumes with the state's own data. The level is given back as stored,
// even if pack clamped it.
narrator::RunPlace Explorer::restore(const Byte* key) {
    narrator::RunPlace place;
    place.paragraph = static_cast<std::int32_t>(loadU32(key + kParagraphAt));
    place.offset = loadU32(key + kOffsetAt);
    place.nestingLevel = loadU32(key + kLevelAt);
    const Byte prompt = key[kPromptAt];
    // A prompt byte of 0 is a choice with no options, which branchesOf answers with 0.
    place.waitingFor = prompt == kDiePrompt ? narrator::RunStatus::WaitingForDie : narrator::RunStatus::WaitingForChoice;
    place.optionCount = prompt == kDiePrompt ? 0 : prompt;
    const Byte* visits = key + kVisitsAt;
    auto& adventure = adventure_.bytes();
    for (std::size_t i = 0; i < counted_.size(); ++i) {
        const std::int32_t kept = (visits[i / 2] >> (4 * (i % 2))) & 0x0F;
        datafiles::storeInt32(std::span(adventure).subspan(static_cast<std::size_t>(datafiles::entryOffset(counted_[i])) +
                                                               ParagraphEntry::kVisitsOffset,
                                                           4),
                              kept);
    }
    const Byte* values = visits + visitBytes_;
    auto& characters = characters_.bytes();
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        storeU32(characters.data() + valueAt(slots_[s]), loadU32(values + 4 * s));
    }
    return place;
}

void Explorer::seeValue(std::size_t slot, std::int32_t value) {
    if (!slotNamed_[slot]) return;
    auto& range = slotRange_[slot];
    // The first value seen sets both ends of the range.
    if (!slotSeen_[slot]) {
        range = {value, value};
        slotSeen_[slot] = 1;
    } else {
        range.first = std::min(range.first, value);
        range.second = std::max(range.second, value);
    }
}

void Explorer::seeValues() {
    // analyse reports ranges only when this is set.
    anythingSeen_ = true;
    for (std::size_t s = 0; s < slots_.size(); ++s) seeValue(s, valueOf(slots_[s]));
}

void Explorer::beginStep() {
    goalsHit_ = 0;
    stepEntries_ = 0;
    if (!stepSeen_.empty()) stepSeen_.clear();
    loopFound_ = false;
    // Restored because watchForLoop may have lowered the limit for the step before.
    narrator_.setEntryLimit(options_.stepEntryLimit);
}

void Explorer::watchForLoop(std::int32_t paragraph) {
    // The key holds the paragraph, the nesting level, the counters and the values, with offset and
    // prompt left at zero. The same key met twice in one step, with no prompt between, means that
    // the run repeats.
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

std::uint32_t Explorer::outcome(EndKind kind, std::int32_t paragraph, const std::string& message, std::uint32_t from,
                                int step) {
    const std::string name = std::to_string(static_cast<int>(kind)) + ":" + std::to_string(paragraph) + ":" + message;
    // Only the first step to find an outcome is kept as its from and step.
    const auto [found, isNew] = outcomeIds_.try_emplace(name, static_cast<std::uint32_t>(outcomes_.size()));
    if (isNew) outcomes_.push_back({kind, paragraph, message, from, step});
    return kOutcomeBit | found->second;
}

std::uint32_t Explorer::settle(narrator::RunStatus status, std::uint32_t from, int step) {
    if (status != narrator::RunStatus::Ended) {
        pack(narrator_.place(), key_);
        bool isNew = false;
        // When the store is full, every refused state becomes the same Unknown outcome, with no
        // message, in paragraph 0.
        const auto state = store_.add(key_.data(), options_.stateLimit, isNew);
        if (!state) {
            refusedStates_ = true;
            return outcome(EndKind::Unknown, 0, "", from, step);
        }
        if (isNew) {
            // States are numbered in the order they are added, so parent_[n] belongs to state n.
            parent_.push_back(from);
            seeValues();
        }
        return *state;
    }
    // Values are also noted at an end, which is not stored as a state.
    seeValues();
    const narrator::RunResult& result = narrator_.result();
    const std::int32_t paragraph = narrator_.place().paragraph;
    switch (result.end) {
        case narrator::RunEnd::EndOfText: return outcome(EndKind::EndOfText, paragraph, "", from, step);
        case narrator::RunEnd::EndCommand: return outcome(EndKind::EndCommand, paragraph, "", from, step);
        case narrator::RunEnd::EntryLimit:
            // Reaching the entry limit is a loop only when watchForLoop lowered it; otherwise the
            // step simply ran past the limit and is Unknown.
            if (loopFound_) return outcome(EndKind::Loop, paragraph, "", from, step);
            return outcome(EndKind::Unknown, paragraph,
                           "una lettura va oltre " + std::to_string(options_.stepEntryLimit) +
                               " paragrafi senza una scelta (dal paragrafo " + std::to_string(paragraph) + ")",
                           from, step);
        default: return outcome(EndKind::Fault, paragraph, narrator::describeRunFault(result), from, step);
    }
}

std::uint32_t Explorer::branchCount(std::uint32_t state) const {
    const Byte prompt = store_.key(state)[kPromptAt];
    // Prompt 0 still has one branch, answered with 0.
    return prompt == kDiePrompt ? kDieFaces : std::max<std::uint32_t>(prompt, 1);
}

std::vector<std::uint32_t> Explorer::branchesOf(std::uint32_t state) const {
    const Byte prompt = store_.key(state)[kPromptAt];
    // This order matches the order in which expand stores steps, so branchesOf(s)[b] is the answer
    // of step b.
    if (prompt == kDiePrompt) return {1, 2, 3, 4, 5, 6};
    if (prompt == 0) return {0};  // no option to choose: 0 takes the first field
    std::vector<std::uint32_t> answers;
    for (std::uint32_t a = 1; a <= prompt; ++a) answers.push_back(a);
    return answers;
}

void Explorer::expand(std::uint32_t state) {
    const bool die = store_.key(state)[kPromptAt] == kDiePrompt;
    for (const std::uint32_t branch : branchesOf(state)) {
        // The key is restored for every branch, because the step before changed the in-memory
        // files.
        narrator_.takeUp(restore(store_.key(state)));
        beginStep();
        const int answer = static_cast<int>(branch);
        const narrator::RunStatus status =
            goThroughPauses(die ? narrator_.rollDieTo(answer) : narrator_.choose(answer));
        // settle may add new states. run expands them later, since its loop reads store_.size()
        // again on each pass.
        steps_.add(settle(status, state, static_cast<int>(branch)));
        for (std::size_t g = 0; g < goalSeeds_.size() && g < kMostGoals; ++g) {
            if ((goalsHit_ >> g & 1) != 0 && (goalSeeds_[g].empty() || goalSeeds_[g].back() != state)) {
                goalSeeds_[g].push_back(state);
            }
        }
    }
}

Exploration Explorer::run() {
    Exploration report;
    if (!prepare(report)) {
        report.complete = false;
        return report;
    }
    const std::int32_t resumePointer =
        datafiles::loadInt32(std::span(adventure_.bytes()).subspan(datafiles::kResumePointerOffset, 4));
    beginStep();
    startTarget_ = settle(goThroughPauses(narrator_.start(resumePointer)), kNoState, 0);
    startGoals_ = goalsHit_;
    // States are expanded in number order, which keeps beginState's rule and makes the exploration
    // breadth-first, so a parent is always a state with a smaller number.
    for (std::uint32_t state = 0; state < store_.size(); ++state) {
        steps_.beginState(state);
        expand(state);
    }
    report.states = store_.size();
    // Complete only if no state was refused and no step ran past the entry limit without a loop
    // being found.
    report.complete = !refusedStates_ &&
                      std::none_of(outcomes_.begin(), outcomes_.end(),
                                   [](const OutcomeRecord& o) { return o.kind == EndKind::Unknown; });
    analyse(report);
    return report;
}

PathStep Explorer::stepFrom(std::uint32_t state, int step) const {
    const Byte* key = store_.key(state);
    return {static_cast<std::int32_t>(loadU32(key + kParagraphAt)), key[kPromptAt] == kDiePrompt, step};
}

Path Explorer::pathTo(std::uint32_t state) const {
    Path path;
    // Walks parent links back to the start, finds the answer of each link by decoding the parent's
    // steps, then reverses the list.
    for (std::uint32_t at = state; parent_[at] != kNoState; at = parent_[at]) {
        path.push_back(stepFrom(parent_[at], stepInto(parent_[at], at)));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<std::uint32_t> Explorer::targetsOf(std::uint32_t state) const {
    const std::uint32_t mark = state / StepStore::kStatesPerMark;
    StepStore::Reader reader = steps_.atMark(mark);
    // Decodes and discards the steps of the earlier states in the mark's group, at most 63 states.
    for (std::uint32_t s = mark * StepStore::kStatesPerMark; s < state; ++s) {
        for (std::uint32_t b = branchCount(s); b > 0; --b) reader.next(s);
    }
    std::vector<std::uint32_t> targets;
    for (std::uint32_t b = branchCount(state); b > 0; --b) targets.push_back(reader.next(state));
    return targets;
}

// The answer or face of the first step from one state into another: the
// step that found it.
int Explorer::stepInto(std::uint32_t from, std::uint32_t into) const {
    const std::vector<std::uint32_t> targets = targetsOf(from);
    const std::vector<std::uint32_t> branches = branchesOf(from);
    for (std::size_t b = 0; b < targets.size(); ++b) {
        if (targets[b] == into) return static_cast<int>(branches[b]);
    }
    // 0 is returned when no step from the state leads into the other.
    return 0;
}

Path Explorer::pathThrough(std::uint32_t from, int step) const {
    // An outcome found from the start has an empty path.
    if (from == kNoState) return {};
    Path path = pathTo(from);
    path.push_back(stepFrom(from, step));
    return path;
}

// Marks, besides the marked states, every state with a step into a marked
// one, until nothing changes. Steps mostly lead to later states, so sweeping
// from the last state back settles most of it in one sweep.
std::vector<char> Explorer::reachesBackwards(std::vector<char> reaches) const {
    const auto count = static_cast<std::uint32_t>(store_.size());
    std::vector<std::uint32_t> targets;  // of one group of states, in order
    std::vector<std::uint32_t> firstTarget;
    for (bool changed = true; changed;) {
        changed = false;
        // Groups are taken last to first. Each group's targets are decoded first, because
        // StepStore reads forward only; the states are then checked last to first.
        for (std::uint32_t mark = (count + StepStore::kStatesPerMark - 1) / StepStore::kStatesPerMark; mark-- > 0;) {
            const std::uint32_t first = mark * StepStore::kStatesPerMark;
            const std::uint32_t last = std::min(count, first + StepStore::kStatesPerMark);
            targets.clear();
            firstTarget.clear();
            StepStore::Reader reader = steps_.atMark(mark);
            for (std::uint32_t s = first; s < last; ++s) {
                firstTarget.push_back(static_cast<std::uint32_t>(targets.size()));
                for (std::uint32_t b = branchCount(s); b > 0; --b) targets.push_back(reader.next(s));
            }
            firstTarget.push_back(static_cast<std::uint32_t>(targets.size()));
            for (std::uint32_t s = last; s-- > first;) {
                // A marked state stays marked; an unmarked one is marked as soon as one of its
                // steps leads into a marked state.
                if (reaches[s]) continue;
                for (std::uint32_t t = firstTarget[s - first]; t < firstTarget[s - first + 1]; ++t) {
                    if ((targets[t] & kOutcomeBit) == 0 && reaches[targets[t]]) {
                        reaches[s] = 1;
                        changed = true;
                        break;
                    }
                }
            }
        }
    }
    return reaches;
}

// Of the marked states, those whose way from the start passes through no
// other marked state: the first, shortest, for each paragraph.
std::vector<PlaceFound> Explorer::firstPerParagraph(const std::vector<char>& marked) const {
    std::map<std::int32_t, std::uint32_t> first;
    for (std::uint32_t s = 0; s < store_.size(); ++s) {
        // A state whose parent is also marked is skipped, so only the first state of each marked
        // stretch along the parent links counts.
        if (!marked[s] || (parent_[s] != kNoState && marked[parent_[s]])) continue;
        // try_emplace keeps the lowest-numbered state for each paragraph; with breadth-first
        // numbering that is the one with the shortest path.
        first.try_emplace(static_cast<std::int32_t>(loadU32(store_.key(s) + kParagraphAt)), s);
    }
    std::vector<PlaceFound> places;
    for (const auto& [paragraph, state] : first) places.push_back({paragraph, pathTo(state)});
    return places;
}

void Explorer::analyse(Exploration& report) {
    // Steps that can end the reading, or lead where the exploration did not go.
    std::vector<char> endingSeeds(store_.size(), 0);
    std::vector<char> unknownSeeds(store_.size(), 0);
    StepStore::Reader reader = steps_.fromStart();
    for (std::uint32_t s = 0; s < store_.size(); ++s) {
        for (std::uint32_t b = branchCount(s); b > 0; --b) {
            const std::uint32_t target = reader.next(s);
            if ((target & kOutcomeBit) == 0) continue;
            const EndKind kind = outcomes_[target & ~kOutcomeBit].kind;
            // An Unknown outcome counts as a possible end, so states that lead where the
            // exploration did not go are not reported as trapped.
            if (kind != EndKind::Loop) endingSeeds[s] = 1;
            if (kind == EndKind::Unknown) unknownSeeds[s] = 1;
        }
    }
    const std::vector<char> canEnd = reachesBackwards(std::move(endingSeeds));
    std::vector<char> trapped(canEnd.size());
    for (std::size_t s = 0; s < canEnd.size(); ++s) trapped[s] = !canEnd[s];
    report.trapped = firstPerParagraph(trapped);

    for (std::size_t g = 0; g < options_.goals.size() && g < kMostGoals; ++g) {
        GoalFinding finding;
        finding.paragraph = options_.goals[g];
        // Unknown seeds are added, so a state that may reach the goal through unexplored states is
        // not called lost.
        std::vector<char> seeds = unknownSeeds;
        if (g < kMostGoals) {
            for (const std::uint32_t s : goalSeeds_[g]) seeds[s] = 1;
        }
        const std::vector<char> canReach = reachesBackwards(std::move(seeds));
        const bool startHits = g < kMostGoals && (startGoals_ >> g & 1) != 0;
        finding.reachable = startHits || !goalSeeds_[g].empty();
        const auto counted = std::find(counted_.begin(), counted_.end(), finding.paragraph);
        const bool known = counted != counted_.end();
        std::vector<char> lost(canReach.size(), 0);
        for (std::uint32_t s = 0; s < store_.size() && known; ++s) {
            const Byte* visits = store_.key(s) + kVisitsAt;
            const auto i = static_cast<std::size_t>(counted - counted_.begin());
            const std::int32_t kept = (visits[i / 2] >> (4 * (i % 2))) & 0x0F;
            // Lost: not reached yet on this reading, and out of reach now.
            lost[s] = !canReach[s] && !startHits && kept == startVisits_[i];
        }
        finding.lost = firstPerParagraph(lost);
        report.goals.push_back(finding);
    }

    for (const OutcomeRecord& record : outcomes_) {
        // A loop with no prompt traps the reader where it was found, unless
        // a trapped state in that paragraph is already named.
        if (record.kind == EndKind::Loop) {
            if (std::none_of(report.trapped.begin(), report.trapped.end(),
                             [&](const PlaceFound& place) { return place.paragraph == record.paragraph; })) {
                report.trapped.push_back({record.paragraph, pathThrough(record.from, record.step)});
            }
            continue;
        }
        if (record.kind == EndKind::Unknown) {
            if (!record.message.empty()) report.unfinishedBecause.push_back(record.message);
            continue;
        }
        // The Outcome gets probability 0 here; probabilities adds to it later.
        Outcome found{record.kind == EndKind::EndOfText    ? OutcomeKind::EndOfText
                      : record.kind == EndKind::EndCommand ? OutcomeKind::EndCommand
                                                           : OutcomeKind::Fault,
                      record.paragraph, record.message, pathThrough(record.from, record.step), 0};
        (found.kind == OutcomeKind::Fault ? report.faults : report.endings).push_back(found);
    }
    std::sort(report.trapped.begin(), report.trapped.end(),
              [](const PlaceFound& a, const PlaceFound& b) { return a.paragraph < b.paragraph; });
    // Probabilities match outcomes by paragraph, message and kind, not by position, so they can be
    // added before the endings are sorted.
    if (options_.probabilities) probabilities(report, canEnd);
    // A stable sort keeps the first-found order of endings in the same paragraph and of the same
    // kind.
    std::stable_sort(report.endings.begin(), report.endings.end(), [](const Outcome& a, const Outcome& b) {
        return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.kind < b.kind;
    });

    for (std::int32_t p = 1; p <= paragraphCount_; ++p) {
        if (!entered_[static_cast<std::size_t>(p)]) report.neverEntered.push_back(p);
    }
    for (const LoadedParagraph& paragraph : *input_.paragraphs) {
        const auto& offsets = sectionOffsets_[static_cast<std::size_t>(paragraph.number)];
        for (const SectionStart& section : paragraph.scan.sections) {
            const auto at = std::lower_bound(offsets.begin(), offsets.end(), section.position.offset) - offsets.begin();
            // Each section start is found by its offset in the sorted list, so its shown mark is
            // read at the same index sectionDecided wrote.
            if (!sectionShown_[static_cast<std::size_t>(paragraph.number)][static_cast<std::size_t>(at)]) {
                report.sectionsNeverShown.push_back({paragraph.number, paragraph.fileName, section.letter,
                                                     section.position});
            }
        }
    }

    // Named values: those that change, as seen; the others as they start.
    if (anythingSeen_) {
        // The character count comes from the file size, rounded down to whole records after the
        // first record offset.
        const std::int32_t characters = static_cast<std::int32_t>(
            (static_cast<std::int64_t>(characters_.bytes().size()) - datafiles::kFirstRecordOffset) /
            static_cast<std::int64_t>(CharacterRecord::kSize));
        for (std::int32_t c = 1; c <= characters; ++c) {
            for (std::size_t k = 0; k < input_.namedValues && k < CharacterRecord::kValueSlots; ++k) {
                const ValueSlot slot{c, static_cast<int>(k)};
                const auto found = std::lower_bound(slots_.begin(), slots_.end(), slot);
                // A slot that some command writes reports the range seen. Any other named value
                // reports its value in the in-memory file as both ends.
                if (found != slots_.end() && *found == slot) {
                    const auto& range = slotRange_[static_cast<std::size_t>(found - slots_.begin())];
                    report.ranges.push_back({c, static_cast<int>(k), range.first, range.second});
                } else {
                    const std::int32_t value = valueOf(slot);
                    report.ranges.push_back({c, static_cast<int>(k), value, value});
                }
            }
        }
    }
    if (!report.complete) explainUnfinished(report);
}

// Probabilities for a reader who answers every choice at random, each option
// alike, and rolls the real die: the chance of each step's outcome flows from
// the start along the steps until all of it has ended somewhere. What enters
// a state from which no ending can be reached reads for ever.
void Explorer::probabilities(Exploration& report, const std::vector<char>& canEnd) {
    const auto faces = faceChances();
    std::vector<double> ended(outcomes_.size(), 0);
    std::vector<double> held(store_.size(), 0);
    double forever = 0;
    // Amount going into a state from which no ending can be reached is counted at once as reading
    // for ever, instead of being carried round its loops.
    auto pour = [&](std::uint32_t target, double amount) {
        if ((target & kOutcomeBit) != 0) {
            ended[target & ~kOutcomeBit] += amount;
        } else if (!canEnd[target]) {
            forever += amount;
        } else {
            held[target] += amount;
        }
    };
    pour(startTarget_, 1.0);
    // Sweeps stop when less than kSettled is still held in states, or when the work done reaches
    // mostWork. Each sweep counts states + 1: a million states allow 4000 sweeps.
    constexpr double kSettled = 1e-13;
    const std::uint64_t mostWork = 4'000'000'000ull;
    double moving = 1.0;
    for (std::uint64_t work = 0; moving > kSettled && work < mostWork; work += store_.size() + 1) {
        StepStore::Reader reader = steps_.fromStart();
        // States are swept in number order, so an amount poured into a later state moves on in the
        // same sweep, while one poured into an earlier state waits for the next.
        for (std::uint32_t s = 0; s < store_.size(); ++s) {
            const std::uint32_t branches = branchCount(s);
            const double amount = held[s];
            held[s] = 0;
            const bool die = store_.key(s)[kPromptAt] == kDiePrompt;
            for (std::uint32_t b = 0; b < branches; ++b) {
                const std::uint32_t target = reader.next(s);
                // A die step takes the face's share, with face b + 1 at faces[b]; a choice splits
                // evenly, so three options give a third each.
                if (amount != 0) pour(target, amount * (die ? faces[b] : 1.0 / branches));
            }
        }
        moving = 0;
        for (const double amount : held) moving += amount;
    }
    for (std::size_t id = 0; id < outcomes_.size(); ++id) {
        auto& list = outcomes_[id].kind == EndKind::Fault ? report.faults : report.endings;
        // Refused states and runs past the entry limit add to unknown; loops with no prompt add to
        // reading for ever.
        if (outcomes_[id].kind == EndKind::Unknown) {
            report.unknown += ended[id];
            continue;
        }
        if (outcomes_[id].kind == EndKind::Loop) {
            forever += ended[id];
            continue;
        }
        // An outcome is matched to the report entry with the same paragraph and message and the
        // same end-command kind. The list chosen above keeps faults and endings apart.
        for (Outcome& found : list) {
            if (found.paragraph == outcomes_[id].paragraph && found.message == outcomes_[id].message &&
                (found.kind == OutcomeKind::EndCommand) == (outcomes_[id].kind == EndKind::EndCommand)) {
                found.probability += ended[id];
            }
        }
    }
    report.neverEnds = forever;
    // Whatever is still held when the sweeps stop counts as unknown.
    report.unknown += moving;
}

// Names what kept changing among the stored states: the nesting level or the
// values with the widest spread.
void Explorer::explainUnfinished(Exploration& report) const {
    // Only a refused state leaves anything to explain here; an entry-limit message is already
    // listed by analyse.
    if (!refusedStates_) return;
    struct Spread {
        std::string what;
        std::int64_t low = INT64_MAX;
        std::int64_t high = INT64_MIN;
    };
    // Entry 0 is the nesting level, and entry s + 1 is slot s.
    std::vector<Spread> spreads(slots_.size() + 1);
    spreads[0].what = "il livello di annidamento (salti senza ^e)";
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        CharacterRecord::Bytes bytes{};
        std::copy_n(characters_.bytes().begin() + datafiles::characterOffset(slots_[s].character),
                    CharacterRecord::kSize, bytes.begin());
        spreads[s + 1].what = "il valore " + std::to_string(slots_[s].index) + " di \"" +
                              CharacterRecord::decode(bytes).nameText() + "\" (personaggio " +
                              std::to_string(slots_[s].character) + ")";
    }
    for (std::uint32_t state = 0; state < store_.size(); ++state) {
        const Byte* key = store_.key(state);
        auto see = [](Spread& spread, std::int64_t value) {
            spread.low = std::min(spread.low, value);
            spread.high = std::max(spread.high, value);
        };
        // The level is read unsigned and the values signed, as pack stored them.
        see(spreads[0], loadU32(key + kLevelAt));
        const Byte* values = key + kVisitsAt + visitBytes_;
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            see(spreads[s + 1], static_cast<std::int32_t>(loadU32(values + 4 * s)));
        }
    }
    std::int64_t widest = 0;
    for (const Spread& spread : spreads) widest = std::max(widest, spread.high - spread.low);
    std::string growing;
    for (const Spread& spread : spreads) {
        // Every spread at least half the widest is named. With a widest of 40, a level from 0 to
        // 30 is named (60 ≥ 40), and a value from 5 to 20 is not (30 < 40).
        if (widest > 0 && (spread.high - spread.low) * 2 >= widest) {
            growing += (growing.empty() ? "" : "; ") + spread.what + ", da " + std::to_string(spread.low) + " a " +
                       std::to_string(spread.high);
        }
    }
    // Put first, ahead of any other reason already listed.
    report.unfinishedBecause.insert(report.unfinishedBecause.begin(),
                                    "raggiunto il limite di " + std::to_string(options_.stateLimit) + " stati" +
                                        (growing.empty() ? "" : "; continua a crescere: " + growing));
}

}  // namespace

std::string formatPath(const Path& path) {
    std::string text;
    for (const PathStep& step : path) {
        if (!text.empty()) text += ' ';
        // Each step reads as paragraph, then 's' for a choice or 'd' for the die, then the value:
        // for example "12:s2 40:d5".
        text += std::to_string(step.paragraph) + ':' + (step.die ? 'd' : 's') + std::to_string(step.value);
    }
    return text;
}

std::optional<Path> parsePath(const std::string& text) {
    Path path;
    std::size_t at = 0;
    auto number = [&](std::int32_t& value) {
        const std::size_t begin = at;
        value = 0;
        // At most nine digits are read, so the value fits in an int32. A tenth digit makes the
        // number fail, because it still follows.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - begin < 9) {
            value = value * 10 + (text[at++] - '0');
        }
        return at > begin && (at == text.size() || text[at] < '0' || text[at] > '9');
    };
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        if (at == text.size()) return path;
        PathStep step;
        std::int32_t value = 0;
        // The check at + 1 < size makes sure that a letter follows the colon.
        if (!number(step.paragraph) || at + 1 >= text.size() || text[at] != ':') return std::nullopt;
        ++at;
        if (text[at] != 's' && text[at] != 'd') return std::nullopt;
        step.die = text[at++] == 'd';
        if (!number(value)) return std::nullopt;
        // A die value must be a face from 1 to kDieFaces, and a choice a single digit from 0 to 9.
        if (step.die ? (value < 1 || value > kDieFaces) : value > 9) return std::nullopt;
        step.value = value;
        path.push_back(step);
    }
}

Exploration explore(const ExplorationStory& story, const ExplorationOptions& options) {
    Explorer explorer(story, options);
    return explorer.run();
}

std::optional<std::string> replayPath(const ExplorationStory& story, const Path& path, std::string& problem) {
    // Fresh copies of the data files, so a replay never shares state with an exploration.
    datafiles::MemoryFile adventure(story.adventure);
    datafiles::MemoryFile characters(story.characters);
    datafiles::MemoryFile parameters(story.parameters);
    narrator::MemoryParagraphs paragraphs;
    for (const LoadedParagraph& paragraph : *story.paragraphs) {
        if (paragraph.text) {
            paragraphs.add(paragraph.fileName, *paragraph.text);
        } else {
            paragraphs.addUnreadable(paragraph.fileName, paragraph.openError);
        }
    }
    narrator::Story files{adventure, characters, parameters, paragraphs};
    ExploreConsole console;
    console.keepOutput = true;
    narrator::FixedClock clock(0);  // every die is rolled to the path's face
    // startUp checks that the data files can be read before any step; its resume pointer is where
    // the reading starts.
    const narrator::StartUp start = narrator::startUp(files, console);
    if (!start.ready) {
        problem = start.end.faultMessage.empty() ? "i file di dati non sono di questa versione" : start.end.faultMessage;
        return std::nullopt;
    }
    narrator::Narrator narrator(files, console, clock);
    narrator.setWaitBeforeDie(true);
    // A loop with no prompt would never end: the replay stops it.
    narrator.setEntryLimit(kReplayEntryLimit);
    std::size_t next = 0;
    for (narrator::RunStatus status = narrator.start(start.resumePointer);;) {
        if (status == narrator::RunStatus::Ended) break;
        if (status == narrator::RunStatus::WaitingForPause) {
            // A pause is passed at once, leaving a blank line in the output where a reader would
            // press a key.
            console.output += "\n";
            status = narrator.goOn();
            continue;
        }
        const bool die = status == narrator::RunStatus::WaitingForDie;
        const std::int32_t paragraph = narrator.place().paragraph;
        const std::string where = std::string(die ? "un lancio del dado" : "una scelta") + " nel paragrafo " +
                                  std::to_string(paragraph);
        // A path that runs out while the reading still waits is not an error: the output so far is
        // returned with a note of what is awaited.
        if (next == path.size()) {
            console.output += "\n[il percorso finisce qui: la lettura attende " + where + "]\n";
            return console.output;
        }
        const PathStep& step = path[next++];
        // Each step must be met at the same paragraph and the same kind of prompt, or the replay
        // stops and names the step.
        if (step.paragraph != paragraph || step.die != die) {
            problem = "il passo " + std::to_string(next) + " (" + formatPath({step}) + ") non corrisponde: la lettura attende " +
                      where;
            return std::nullopt;
        }
        if (die) {
            status = narrator.rollDieTo(step.value);
            continue;
        }
        // Any value up to the option count passes, 0 included; a larger one names an option that
        // does not exist.
        if (step.value > narrator.place().optionCount && !(step.value == 0 && narrator.place().optionCount == 0)) {
            problem = "il passo " + std::to_string(next) + " (" + formatPath({step}) + ") sceglie un'opzione che non c'è";
            return std::nullopt;
        }
        // The chosen answer is echoed into the output as if typed.
        console.output += std::to_string(step.value) + "\n";
        status = narrator.choose(step.value);
    }
    // A reading that ends with steps left over is reported as an error.
    if (next < path.size()) {
        problem = "la lettura finisce prima del passo " + std::to_string(next + 1);
        return std::nullopt;
    }
    const narrator::RunResult& result = narrator.result();
    const std::int32_t paragraph = narrator.place().paragraph;
    std::string how;
    switch (result.end) {
        case narrator::RunEnd::EndOfText: how = "fine del testo"; break;
        case narrator::RunEnd::EndCommand: how = "comando di fine"; break;
        // Hitting the entry limit means that the reading went round without a prompt; the output
        // is returned with a note instead of an error.
        case narrator::RunEnd::EntryLimit:
            console.output += "\n[la lettura gira senza domande: fermata dopo " + std::to_string(kReplayEntryLimit) +
                              " paragrafi, nel paragrafo " + std::to_string(paragraph) + "]\n";
            return console.output;
        default: how = "guasto: " + narrator::describeRunFault(result); break;
    }
    console.output += "\n[la lettura finisce nel paragrafo " + std::to_string(paragraph) + ": " + how + "]\n";
    return console.output;
}

}  // namespace explorer
