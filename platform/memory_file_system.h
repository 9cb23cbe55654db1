// A file system held in memory: the programs run on it in tests, and so
// could a front end with no disk. Paths are resolved from a current folder,
// "." and ".." by their names alone; every change is also written to a log
// ("scrivi PATH", "sync PATH", "rinomina A B", ...), so a test can check the
// order in which a program makes its changes.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class MemoryFileSystem final : public FileSystem {
public:
    // Starts with the root and the current folder (and the folders above it).
    explicit MemoryFileSystem(const std::string& currentFolder = "/");

    std::unique_ptr<OpenFile> open(const std::string& path, OpenMode mode, int& errorNumber) override;
    PathKind kindOf(const std::string& path, bool followLink = true) override;
    std::optional<std::vector<std::string>> listFolder(const std::string& path, int& errorNumber) override;
    bool rename(const std::string& from, const std::string& to, int& errorNumber) override;
    void syncFolder(const std::string& folder) override;
    bool remove(const std::string& path, int& errorNumber) override;
    bool makeFolder(const std::string& path, int& errorNumber) override;
    bool link(const std::string& existing, const std::string& newName) override;

    // Puts a file (and the folders above it) in place.
    void putFile(const std::string& path, std::vector<Byte> bytes);
    void putFile(const std::string& path, std::string_view text);
    void putFolder(const std::string& path);
    // A file's bytes; nothing when no file lies there.
    std::optional<std::vector<Byte>> fileBytes(const std::string& path) const;
    // Every file, by its absolute path.
    std::map<std::string, std::vector<Byte>> files() const;

    // A write, a sync or a rename that fails with this error from now on
    // (0: none fails).
    void failWrites(int errorNumber) { failingWrites_ = errorNumber; }
    void failRenames(int errorNumber) { failingRenames_ = errorNumber; }

    const std::vector<std::string>& log() const { return log_; }
    // The absolute path a path names.
    std::string resolve(const std::string& path) const;

private:
    using Bytes = std::shared_ptr<std::vector<Byte>>;
    bool parentExists(const std::string& absolute) const;

    std::string currentFolder_;
    std::map<std::string, Bytes> files_;
    std::set<std::string> folders_;
    std::vector<std::string> log_;
    int failingWrites_ = 0;
    int failingRenames_ = 0;
};

}  // namespace platform
