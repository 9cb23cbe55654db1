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
#include "platform/file_system.h"
#include "platform/open_mode.h"

namespace platform {

using datafiles::Byte;


class DiskFile final : public OpenFile {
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
    bool sync() override;
    int lastWriteError() const override { return lastWriteError_; }
    void close();

private:
    DiskFile(Handle handle, bool kindUnchecked) : descriptor_(handle), kindUnchecked_(kindUnchecked) {}
    // After a first read that may have met a directory, a pipe or a device:
    // the error that refuses it, 0 for a regular file.
    int kindError(std::int64_t got, std::size_t asked);
    Handle descriptor_ = kNoHandle;
    bool kindUnchecked_ = false;
    int lastReadError_ = 0;
    int lastWriteError_ = 0;
};

// The files and folders on disk; relative paths from the current folder,
// names in UTF-8 on every system.
class DiskFileSystem final : public FileSystem {
public:
    std::unique_ptr<OpenFile> open(const std::string& path, OpenMode mode, int& errorNumber) override;
    PathKind kindOf(const std::string& path, bool followLink = true) override;
    std::optional<std::vector<std::string>> listFolder(const std::string& path, int& errorNumber) override;
    bool rename(const std::string& from, const std::string& to, int& errorNumber) override;
    void syncFolder(const std::string& folder) override;
    bool remove(const std::string& path, int& errorNumber) override;
    bool makeFolder(const std::string& path, int& errorNumber) override;
    bool link(const std::string& existing, const std::string& newName) override;
};

// What each system does its own way, behind DiskFileSystem.
PathKind pathKind(const std::string& path, bool followLink);
std::optional<std::vector<std::string>> folderNames(const std::string& path, int& errorNumber);
bool renameFile(const std::string& from, const std::string& to, int& errorNumber);
void syncFolderOnDisk(const std::string& folder);
bool removePath(const std::string& path, int& errorNumber);
bool makeFolderOnDisk(const std::string& path, int& errorNumber);
bool linkFile(const std::string& existing, const std::string& newName);

// The current folder's absolute path, with "/" between names; empty when
// the system does not say.
std::string currentFolder();

}  // namespace platform
