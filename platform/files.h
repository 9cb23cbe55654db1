// Files on disk: the data files, read and written at positions; paragraph
// files, read from their start in blocks; and whole files written safely.
// Writes go straight to the operating system (no user-space buffer), so a
// program killed at any moment leaves every completed write in the file.
// Only regular files are opened: a directory gives EISDIR, a pipe, a device
// or a socket datafiles::kNotRegularFile, at once and without blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafiles/storage.h"

namespace platform {

using datafiles::Byte;

enum class OpenMode {
    ReadOnly,        // an existing file, read only
    ReadWrite,       // an existing file, read and write; never created
    CreateOrEmpty,   // created, or emptied if it exists; written
    // An existing file read from its start in blocks, as a paragraph's text:
    // its kind is not asked at the open but by the first read, and only
    // when that read comes back empty, full or failing, so a small paragraph
    // costs its open, one read and the close.
    ReadText,
};

class DiskFile final : public datafiles::Storage {
public:
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    using Handle = std::intptr_t;
    static constexpr Handle kNoHandle = -1;

    // Opens path; on failure returns nothing and sets errorNumber (errno).
    static std::optional<DiskFile> open(const std::string& path, OpenMode mode, int& errorNumber);

    DiskFile(DiskFile&& other) noexcept;
    DiskFile& operator=(DiskFile&& other) noexcept;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile() override;

    std::size_t readAt(std::int64_t offset, std::span<Byte> out) override;
    std::size_t readSomeAt(std::int64_t offset, std::span<Byte> out) override;
    bool writeAt(std::int64_t offset, std::span<const Byte> data) override;
    std::int64_t size() override;
    int lastReadError() const override { return lastReadError_; }
    // Waits until everything written is on the disk.
    bool sync();
    void close();

private:
    DiskFile(Handle handle, bool kindUnchecked) : descriptor_(handle), kindUnchecked_(kindUnchecked) {}
    // After a first read that may have met a directory, a pipe or a device:
    // the error that refuses it, 0 for a regular file.
    int kindError(std::int64_t got, std::size_t asked);
    Handle descriptor_ = kNoHandle;
    bool kindUnchecked_ = false;
    int lastReadError_ = 0;
};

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

}  // namespace platform
