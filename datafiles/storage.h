// Positioned whole-buffer access to a data file. Every read and write names
// its absolute position; nothing relies on a position left by an earlier call.
// Writes go straight to the operating system (no user-space buffer), so a
// program killed at any moment leaves every completed write in the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    // Writes all of data at offset; false when the write could not be done.
    virtual bool writeAt(std::int64_t offset, std::span<const Byte> data) = 0;
    // The current length of the file in bytes.
    virtual std::int64_t size() = 0;
    // Why the last read gave fewer bytes than asked: 0 when it met the end
    // of the file (or gave them all), an errno value when reading failed.
    virtual int lastReadError() const { return 0; }
};

// Reads a whole fixed-size record; false when fewer bytes lie at offset.
template <std::size_t N>
bool readRecord(Storage& file, std::int64_t offset, std::array<Byte, N>& out) {
    return file.readAt(offset, out) == N;
}

// Reads the header field by field from byte 0. Fields that a short file
// cannot supply stay zero, so nothing uninitialised is ever used.
FileHeader readHeader(Storage& file);

enum class OpenMode {
    ReadOnly,        // an existing file, read only
    ReadWrite,       // an existing file, read and write; never created
    CreateOrEmpty,   // created, or emptied if it exists; written
};

class DiskFile final : public Storage {
public:
    // Opens path; on failure returns nothing and sets errorNumber (errno).
    static std::optional<DiskFile> open(const std::string& path, OpenMode mode, int& errorNumber);

    DiskFile(DiskFile&& other) noexcept;
    DiskFile& operator=(DiskFile&& other) noexcept;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile() override;

    std::size_t readAt(std::int64_t offset, std::span<Byte> out) override;
    bool writeAt(std::int64_t offset, std::span<const Byte> data) override;
    std::int64_t size() override;
    int lastReadError() const override { return lastReadError_; }
    // Waits until everything written is on the disk.
    bool sync();
    void close();

private:
    explicit DiskFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
    int lastReadError_ = 0;
};

// A data file held in memory: for tests, the fuzz target and the play-tester.
class MemoryFile final : public Storage {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<Byte> bytes) : bytes_(std::move(bytes)) {}

    std::size_t readAt(std::int64_t offset, std::span<Byte> out) override;
    bool writeAt(std::int64_t offset, std::span<const Byte> data) override;
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

    const std::vector<Byte>& bytes() const { return bytes_; }
    std::vector<Byte>& bytes() { return bytes_; }

private:
    std::vector<Byte> bytes_;
};

// The error of an open that found a named pipe, a device or a socket: the
// programs read and write regular files only.
inline constexpr int kNotRegularFile = -1000;

// Opens a regular file with open(2) flags; a directory gives EISDIR and any
// other kind kNotRegularFile, without blocking. Returns the descriptor, or
// -1 with errorNumber set.
int openRegularFile(const std::string& path, int flags, int& errorNumber);

// A regular file read from its start in blocks, as a paragraph's text is.
// Opening reads the first block at once: a directory, a pipe or a device
// is refused then, without blocking, and the file's status is asked only
// when that block is empty or full, so a small paragraph costs just the
// open, its one read and the close. Returns the descriptor, or -1 with
// errorNumber set; firstBlockSize receives the bytes read.
int openTextFile(const std::string& path, std::span<Byte> firstBlock, std::size_t& firstBlockSize,
                 int& errorNumber);
// The next block of a file opened by openTextFile: the bytes read, 0 at the
// end of the file or when it cannot be read on.
std::size_t readNextBlock(int descriptor, std::span<Byte> block);
void closeTextFile(int descriptor);

// A short Italian description of an errno value (or kNotRegularFile), for
// messages that name a file that could not be opened.
std::string describeOpenError(int errorNumber);

// Everything a file holds, from byte 0.
std::vector<Byte> readAll(Storage& file);

// Reads a whole regular file into memory; nothing when it cannot be opened
// (errorNumber then says why, as DiskFile::open does).
std::optional<std::vector<Byte>> readWholeFile(const std::string& path, int& errorNumber);
std::optional<std::vector<Byte>> readWholeFile(const std::string& path);

// Writes a whole file, created or emptied first, and syncs it to the disk
// before returning; false with errorNumber set when that fails.
bool writeWholeFileSynced(const std::string& path, std::span<const Byte> bytes, int& errorNumber);

// A second name for a file (a hard link); false where the file system has
// none, or the new name exists.
bool linkFile(const std::string& existing, const std::string& newName);

// Renames a file over another one in a single step, then syncs the folder
// so that the rename itself survives a crash.
bool replaceFile(const std::string& from, const std::string& to, int& errorNumber);

}  // namespace datafiles
