// Where the explorer keeps its states and steps, compactly: arrays that grow
// by fixed blocks, the steps as variable-length differences, and the packed
// states found again through an open-addressing table.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "datafiles/records.h"

namespace explorer {

using datafiles::Byte;

// A state's number that names none.
inline constexpr std::uint32_t kNoState = 0xFFFFFFFFu;
// A step's target with this bit is an outcome's number, not a state's.
inline constexpr std::uint32_t kOutcomeBit = 0x80000000u;

// An array that grows by fixed blocks: no block is ever copied and at most
// one is partly empty, so a million entries hold little more than their size.
template <typename T>
class ChunkedArray {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    void push_back(T value) {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
        blocks_.back()[size_ % kBlock] = value;
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return size_; }
    std::size_t bytesHeld() const { return blocks_.size() * kBlock * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};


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
        if (state % kStatesPerMark == 0) marks_.push_back(bytes_.size());
        from_ = state;
    }
    void add(std::uint32_t target) {
        std::uint64_t value = 0;
        if ((target & kOutcomeBit) != 0) {
            value = std::uint64_t{target & ~kOutcomeBit} << 1 | 1;
        } else {
            const std::int64_t difference = std::int64_t{target} - std::int64_t{from_};
            const auto zigzag = static_cast<std::uint64_t>(difference << 1) ^ static_cast<std::uint64_t>(difference >> 63);
            value = zigzag << 1;
        }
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
        std::uint32_t next(std::uint32_t from) {
            std::uint64_t value = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint8_t byte = store_.bytes_[at_++];
                value |= std::uint64_t{byte & 0x7Fu} << shift;
                if ((byte & 0x80) == 0) break;
            }
            if ((value & 1) != 0) return kOutcomeBit | static_cast<std::uint32_t>(value >> 1);
            const std::uint64_t zigzag = value >> 1;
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


// The stored states: their packed bytes one after another, found again by an
// open-addressing table of their numbers.
//
// A packed state: paragraph (4 bytes), offset (4), nesting level (4), the
// prompt (1: 0x80 for the die, or the option count), then the counted visit
// counters, each in as few bits as its highest kept count needs, then the
// values that can change (4 bytes each).
class StateStore {
public:
    explicit StateStore(std::size_t keySize) : keySize_(keySize), table_(1024, kNoState), tags_(1024, 0), mask_(1023) {}

    std::size_t size() const { return count_; }
    const Byte* key(std::uint32_t state) const {
        return blocks_[state / kKeysPerBlock].get() + std::size_t{state % kKeysPerBlock} * keySize_;
    }

    // The state's number, and whether it is new; nothing when it is new and
    // the store already holds limit states.
    std::optional<std::uint32_t> add(const Byte* key, std::uint64_t limit, bool& isNew) {
        const std::uint64_t hash = hashOf(key);
        const Byte tag = tagOf(hash);
        std::size_t slot = hash & mask_;
        while (table_[slot] != kNoState) {
            if (tags_[slot] == tag && std::memcmp(this->key(table_[slot]), key, keySize_) == 0) {
                isNew = false;
                return table_[slot];
            }
            slot = (slot + 1) & mask_;
        }
        if (count_ >= limit) return std::nullopt;
        isNew = true;
        const auto state = static_cast<std::uint32_t>(count_++);
        if (state % kKeysPerBlock == 0) blocks_.push_back(std::make_unique<Byte[]>(kKeysPerBlock * keySize_));
        std::memcpy(blocks_.back().get() + std::size_t{state % kKeysPerBlock} * keySize_, key, keySize_);
        table_[slot] = state;
        tags_[slot] = tag;
        if (count_ * 10 > table_.size() * 7) grow();
        return state;
    }

    bool contains(const Byte* key) const {
        const std::uint64_t hash = hashOf(key);
        for (std::size_t slot = hash & mask_; table_[slot] != kNoState; slot = (slot + 1) & mask_) {
            if (tags_[slot] == tagOf(hash) && std::memcmp(this->key(table_[slot]), key, keySize_) == 0) return true;
        }
        return false;
    }

    std::size_t bytesHeld() const { return blocks_.size() * kKeysPerBlock * keySize_ + tableBytes(); }
    std::size_t tableBytes() const { return table_.capacity() * (sizeof(std::uint32_t) + sizeof(Byte)); }

private:
    std::uint64_t hashOf(const Byte* key) const {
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

    // The top byte of a state's hash, kept beside its number in the table:
    // most states that share a run of the table are told apart without
    // reading their keys.
    static Byte tagOf(std::uint64_t hash) { return static_cast<Byte>(hash >> 56); }

    void grow() {
        std::vector<std::uint32_t> bigger(table_.size() * 2, kNoState);
        std::vector<Byte> biggerTags(bigger.size(), 0);
        mask_ = bigger.size() - 1;
        for (std::uint32_t state = 0; state < count_; ++state) {
            const std::uint64_t hash = hashOf(key(state));
            std::size_t slot = hash & mask_;
            while (bigger[slot] != kNoState) slot = (slot + 1) & mask_;
            bigger[slot] = state;
            biggerTags[slot] = tagOf(hash);
        }
        table_ = std::move(bigger);
        tags_ = std::move(biggerTags);
    }

    static constexpr std::size_t kKeysPerBlock = std::size_t{1} << 16;
    std::size_t keySize_;
    std::vector<std::unique_ptr<Byte[]>> blocks_;  // the packed states, kKeysPerBlock to a block
    std::vector<std::uint32_t> table_;
    std::vector<Byte> tags_;  // by slot of the table
    std::size_t mask_;
    std::size_t count_ = 0;
};


}  // namespace explorer
