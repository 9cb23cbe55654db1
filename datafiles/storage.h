// Positioned whole-buffer access to a data file. Every read and write names
// its absolute position; nothing relies on a position left by an earlier call.
// The files on disk are in platform/files.h; here are the interface, files
// held in memory, and what is the same on every system.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datafiles/records.h"

namespace datafiles {

class Storage {
public:
    virtual ~Storage() = default;
    // Reads up to out.size() bytes at offset; returns how many were read,
    // fewer only at the end of the file or on an error. A negative offset
    // reads nothing.
    virtual std::size_t readAt(std::int64_t offset, std::span<Byte> out) = 0;
    // Reads what one request gives at offset (a paragraph's next block): at
    // most out.size() bytes, 0 at the end of the file or on an error.
    virtual std::size_t readSomeAt(std::int64_t offset, std::span<Byte> out) { return readAt(offset, out); }
    // Writes all of data at offset; false when the write could not be done.
    virtual bool writeAt(std::int64_t offset, std::span<const Byte> data) = 0;
    // The current length of the file in bytes.
    virtual std::int64_t size() = 0;
    // Why the last read gave fewer bytes than asked: 0 when it met the end
    // of the file (or gave them all), an errno value when reading failed.
    virtual int lastReadError() const { return 0; }
    // The file's own bytes from offset, when it holds them in memory and
    // all size of them lie in the file; nullptr otherwise.
    virtual const Byte* bytesInMemory(std::int64_t /*offset*/, std::size_t /*size*/) const { return nullptr; }
};

// Reads a whole fixed-size record; false when fewer bytes lie at offset.
template <std::size_t N>
bool readRecord(Storage& file, std::int64_t offset, std::array<Byte, N>& out) {
    return file.readAt(offset, out) == N;
}

// Reads part of a whole record of N bytes: out.size() bytes from partOffset
// within it; false when fewer than N bytes lie at offset, as readRecord.
template <std::size_t N>
bool readRecordPart(Storage& file, std::int64_t offset, std::size_t partOffset, std::span<Byte> out) {
    if (const Byte* held = file.bytesInMemory(offset, N)) {
        std::copy_n(held + partOffset, out.size(), out.begin());
        return true;
    }
    std::array<Byte, N> record;
    if (!readRecord(file, offset, record)) return false;
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(partOffset), out.size(), out.begin());
    return true;
}

// Reads the header field by field from byte 0. Fields that a short file
// cannot supply stay zero, so nothing uninitialised is ever used.
FileHeader readHeader(Storage& file);

// A data file held in memory: for tests, the fuzz target and the play-tester.
class MemoryFile final : public Storage {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<Byte> bytes) : bytes_(std::move(bytes)) {}

    std::size_t readAt(std::int64_t offset, std::span<Byte> out) override;
    bool writeAt(std::int64_t offset, std::span<const Byte> data) override;
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
    const Byte* bytesInMemory(std::int64_t offset, std::size_t size) const override {
        if (offset < 0 || static_cast<std::uint64_t>(offset) > bytes_.size() || size > bytes_.size() - static_cast<std::size_t>(offset)) {
            return nullptr;
        }
        return bytes_.data() + offset;
    }

    const std::vector<Byte>& bytes() const { return bytes_; }
    std::vector<Byte>& bytes() { return bytes_; }

private:
    std::vector<Byte> bytes_;
};

// The error of an open that found a named pipe, a device or a socket: the
// programs read and write regular files only.
inline constexpr int kNotRegularFile = -1000;

// A short Italian description of an errno value (or kNotRegularFile), for
// messages that name a file that could not be opened.
std::string describeOpenError(int errorNumber);

// Everything a file holds, from byte 0.
std::vector<Byte> readAll(Storage& file);

}  // namespace datafiles
