// What files on disk do the same way on every system, over DiskFile.
#include "platform/files.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

namespace platform {

DiskFile::DiskFile(DiskFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, kNoHandle)),
      kindUnchecked_(other.kindUnchecked_),
      lastReadError_(other.lastReadError_),
      lastWriteError_(other.lastWriteError_) {}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, kNoHandle);
        kindUnchecked_ = other.kindUnchecked_;
        lastReadError_ = other.lastReadError_;
        lastWriteError_ = other.lastWriteError_;
    }
    return *this;
}

DiskFile::~DiskFile() { close(); }

namespace {
// Names are UTF-8 on every system; a path carries them so.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string textOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}
}  // namespace

std::unique_ptr<OpenFile> DiskFileSystem::open(const std::string& path, OpenMode mode, int& errorNumber) {
    auto file = DiskFile::open(path, mode, errorNumber);
    if (!file) return nullptr;
    return std::make_unique<DiskFile>(std::move(*file));
}

PathKind DiskFileSystem::kindOf(const std::string& path, bool followLink) {
    std::error_code error;
    const auto status = followLink ? std::filesystem::status(pathOf(path), error)
                                   : std::filesystem::symlink_status(pathOf(path), error);
    if (error || !std::filesystem::exists(status)) return PathKind::Missing;
    if (std::filesystem::is_regular_file(status)) return PathKind::File;
    if (std::filesystem::is_directory(status)) return PathKind::Folder;
    return PathKind::Other;
}

std::optional<std::vector<std::string>> DiskFileSystem::listFolder(const std::string& path, int& errorNumber) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf(path), error)) {
        names.push_back(textOf(entry.path().filename()));
    }
    if (error) {
        errorNumber = error.value();
        return std::nullopt;
    }
    return names;
}

bool DiskFileSystem::rename(const std::string& from, const std::string& to, int& errorNumber) {
    return renameFile(from, to, errorNumber);
}

void DiskFileSystem::syncFolder(const std::string& folder) { syncFolderOnDisk(folder); }

bool DiskFileSystem::remove(const std::string& path, int& errorNumber) {
    std::error_code error;
    if (std::filesystem::remove(pathOf(path), error)) return true;
    errorNumber = error ? error.value() : ENOENT;
    return false;
}

bool DiskFileSystem::makeFolder(const std::string& path, int& errorNumber) {
    std::error_code error;
    if (std::filesystem::create_directory(pathOf(path), error)) return true;
    errorNumber = error ? error.value() : EEXIST;
    return false;
}

bool DiskFileSystem::link(const std::string& existing, const std::string& newName) {
    return linkFile(existing, newName);
}

std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return {};
    const std::u8string utf8 = here.generic_u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace platform
