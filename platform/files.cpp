// What files on disk do the same way on every system, over DiskFile.
#include "platform/files.h"

#include <cerrno>
#include <utility>

namespace platform {

DiskFile::DiskFile(DiskFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, kNoHandle)),
      kindUnchecked_(other.kindUnchecked_),
      lastReadError_(other.lastReadError_) {}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, kNoHandle);
        kindUnchecked_ = other.kindUnchecked_;
        lastReadError_ = other.lastReadError_;
    }
    return *this;
}

DiskFile::~DiskFile() { close(); }

std::optional<std::vector<Byte>> readWholeFile(const std::string& path) {
    int errorNumber = 0;
    return readWholeFile(path, errorNumber);
}

std::optional<std::vector<Byte>> readWholeFile(const std::string& path, int& errorNumber) {
    auto file = DiskFile::open(path, OpenMode::ReadOnly, errorNumber);
    if (!file) return std::nullopt;
    return readAll(*file);
}

bool writeWholeFileSynced(const std::string& path, std::span<const Byte> bytes, int& errorNumber) {
    auto file = DiskFile::open(path, OpenMode::CreateOrEmpty, errorNumber);
    if (!file) return false;
    if (!file->writeAt(0, bytes) || !file->sync()) {
        errorNumber = errno;
        return false;
    }
    return true;
}

}  // namespace platform
