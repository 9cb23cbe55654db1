// What files on disk do the same way on every system, over DiskFile.
#include "platform/files.h"

#include <cerrno>
#include <memory>
#include <utility>

namespace platform {

// Takes the handle and leaves kNoHandle in other, so only the new object holds it. The error codes
// are copied.
DiskFile::DiskFile(DiskFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, kNoHandle)),
      kindUnchecked_(other.kindUnchecked_),
      lastReadError_(other.lastReadError_),
      lastWriteError_(other.lastWriteError_) {}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
    if (this != &other) {
        // Closes this object's own handle before taking the other's, so it is not lost. The self
        // check keeps a self-move from closing the handle being kept.
        close();
        descriptor_ = std::exchange(other.descriptor_, kNoHandle);
        kindUnchecked_ = other.kindUnchecked_;
        lastReadError_ = other.lastReadError_;
        lastWriteError_ = other.lastWriteError_;
    }
    return *this;
}

DiskFile::~DiskFile() { close(); }

// DiskFile::open returns the file by value, and it is moved to the heap so callers hold it through
// OpenFile. On failure errorNumber is as DiskFile::open set it.
std::unique_ptr<OpenFile> DiskFileSystem::open(const std::string& path, OpenMode mode, int& errorNumber) {
    auto file = DiskFile::open(path, mode, errorNumber);
    if (!file) return nullptr;
    return std::make_unique<DiskFile>(std::move(*file));
}

// This and the methods below each forward to the per-system function of the same role, passing
// errorNumber through.
PathKind DiskFileSystem::kindOf(const std::string& path, bool followLink) { return pathKind(path, followLink); }

std::optional<std::vector<std::string>> DiskFileSystem::listFolder(const std::string& path, int& errorNumber) {
    return folderNames(path, errorNumber);
}

bool DiskFileSystem::rename(const std::string& from, const std::string& to, int& errorNumber) {
    return renameFile(from, to, errorNumber);
}

void DiskFileSystem::syncFolder(const std::string& folder) { syncFolderOnDisk(folder); }

bool DiskFileSystem::remove(const std::string& path, int& errorNumber) { return removePath(path, errorNumber); }

bool DiskFileSystem::makeFolder(const std::string& path, int& errorNumber) { return makeFolderOnDisk(path, errorNumber); }

bool DiskFileSystem::link(const std::string& existing, const std::string& newName) {
    return linkFile(existing, newName);
}

}  // namespace platform
