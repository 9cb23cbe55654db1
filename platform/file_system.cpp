// What every file system does the same way, over its interface.
#include "platform/file_system.h"

#include <cerrno>

namespace platform {

// "a/b/c" gives "a/b", "/x" gives "/", and a bare "x" gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// When open fails, errorNumber keeps what open set. A read error found after reading replaces it.
std::optional<std::vector<Byte>> readWholeFile(FileSystem& files, const std::string& path, int& errorNumber) {
    auto file = files.open(path, OpenMode::ReadOnly, errorNumber);
    if (!file) return std::nullopt;
    std::vector<Byte> bytes = datafiles::readAll(*file);
    if (file->lastReadError() != 0) {
        errorNumber = file->lastReadError();
        return std::nullopt;
    }
    return bytes;
}

// CreateOrEmpty empties an existing file first, so a shorter write leaves none of the old bytes
// behind.
bool writeWholeFileSynced(FileSystem& files, const std::string& path, std::span<const Byte> bytes,
                          int& errorNumber) {
    auto file = files.open(path, OpenMode::CreateOrEmpty, errorNumber);
    if (!file) return false;
    if (!file->writeAt(0, bytes) || !file->sync()) {
        // When the file records no write error, EIO still gives the caller a reason.
        errorNumber = file->lastWriteError() != 0 ? file->lastWriteError() : EIO;
        return false;
    }
    return true;
}

// Steps run in order: write and sync the temporary file, then beforeRename, then rename. The first
// failing step decides the outcome.
Replaced replaceWholeFile(FileSystem& files, const std::string& path, const std::string& temporary,
                          std::span<const Byte> bytes, int& errorNumber,
                          const std::function<bool()>& beforeRename) {
    Replaced outcome = Replaced::Done;
    if (!writeWholeFileSynced(files, temporary, bytes, errorNumber)) {
        outcome = Replaced::NotWritten;
    } else if (beforeRename && !beforeRename()) {
        // Zero tells the caller the refusal came from beforeRename, not from the system.
        errorNumber = 0;
        outcome = Replaced::NotPrepared;
    } else if (!files.rename(temporary, path, errorNumber)) {
        outcome = Replaced::NotRenamed;
    }
    if (outcome != Replaced::Done) {
        // A failure to remove the temporary file is ignored, so errorNumber keeps the first
        // failure's reason.
        int ignored = 0;
        files.remove(temporary, ignored);
        return outcome;
    }
    // The folder is synced so the rename itself lasts. Any failure here is not reported.
    files.syncFolder(folderOf(path));
    return Replaced::Done;
}

}  // namespace platform
