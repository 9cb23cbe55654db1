// The file system as a program sees it: files opened at a path, and the few
// operations on paths the programs need (what lies there, a folder's names,
// rename, remove, make a folder, a second link). The disk gives one
// (DiskFileSystem), memory another (MemoryFileSystem, for tests and the
// browser). Reading a whole file and replacing one safely are written once,
// over the interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafiles/storage.h"
#include "platform/open_mode.h"

namespace platform {

using datafiles::Byte;

// A file opened through a file system: positioned access, and a sync that
// waits until everything written is on the disk.
class OpenFile : public datafiles::Storage {
public:
    virtual bool sync() = 0;
    // Why the last write or sync failed (an errno value), 0 when none did.
    virtual int lastWriteError() const { return 0; }
};

enum class PathKind { Missing, File, Folder, Other };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens a regular file; nothing, with errorNumber (an errno value or
    // datafiles::kNotRegularFile), when it cannot be.
    virtual std::unique_ptr<OpenFile> open(const std::string& path, OpenMode mode, int& errorNumber) = 0;
    // What lies at path; a symbolic link is followed unless asked not to be.
    virtual PathKind kindOf(const std::string& path, bool followLink = true) = 0;
    // The names in a folder (not "." or ".."), in no particular order.
    virtual std::optional<std::vector<std::string>> listFolder(const std::string& path, int& errorNumber) = 0;
    // Renames a file in one step, over any file of the new name.
    virtual bool rename(const std::string& from, const std::string& to, int& errorNumber) = 0;
    // Waits until the folder's names (a rename into it) are on the disk.
    virtual void syncFolder(const std::string& folder) = 0;
    // Removes a file (or an empty folder).
    virtual bool remove(const std::string& path, int& errorNumber) = 0;
    // Makes a folder; false with EEXIST when something lies there already.
    virtual bool makeFolder(const std::string& path, int& errorNumber) = 0;
    // A second name for a file; false where the file system has none, or
    // the new name exists.
    virtual bool link(const std::string& existing, const std::string& newName) = 0;
};

// The folder a path lies in ("." for a bare name).
std::string folderOf(const std::string& path);

// Everything a regular file holds; nothing, with errorNumber, when it
// cannot be opened or read.
std::optional<std::vector<Byte>> readWholeFile(FileSystem& files, const std::string& path, int& errorNumber);

// Writes a whole file, created or emptied first, and syncs it; false with
// errorNumber when any step fails.
bool writeWholeFileSynced(FileSystem& files, const std::string& path, std::span<const Byte> bytes,
                          int& errorNumber);

// How a whole file's replacement went.
enum class Replaced { Done, NotWritten, NotPrepared, NotRenamed };

// Replaces a whole file so that it is always whole, the old bytes or the
// new: written to the temporary path beside it, synced, renamed over it,
// and the folder synced. A program that must do something first (keep the
// old file as a backup) does it in beforeRename, once the new bytes are
// safe. On failure the temporary file is removed, the old file is as it
// was, and errorNumber says why (0 when beforeRename refused).
Replaced replaceWholeFile(FileSystem& files, const std::string& path, const std::string& temporary,
                          std::span<const Byte> bytes, int& errorNumber,
                          const std::function<bool()>& beforeRename = {});

}  // namespace platform
