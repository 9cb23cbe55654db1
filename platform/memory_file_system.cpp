/*
 * Keeps a whole file system in two containers: files_ maps an absolute path to a shared byte
 * vector, and folders_ holds every absolute folder path. Every path argument is first made
 * absolute by resolve against currentFolder_. open hands out MemoryOpenFile objects that share a
 * file's vector with the map, so a rename or removal leaves an open file's bytes alone, while link
 * makes two names share one vector. Each open file holds references to log_ and failingWrites_, so
 * the file system must outlive it and failWrites reaches files already open. The FileSystem
 * overrides log what they do; putFile and putFolder log nothing.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// A file open in memory: it keeps its bytes while it is open, as an open
// file on disk keeps its contents through a rename or a removal.
class MemoryOpenFile final : public OpenFile {
public:
    // bytes is shared with files_ and with every other handle on the same file or a linked name;
    // log and failingWrites are kept as references, not copies.
    MemoryOpenFile(std::shared_ptr<std::vector<Byte>> bytes, bool writable, std::string path,
                   std::vector<std::string>& log, const int& failingWrites)
        : bytes_(std::move(bytes)), writable_(writable), path_(std::move(path)), log_(log),
          failingWrites_(failingWrites) {}

    std::size_t readAt(std::int64_t offset, std::span<Byte> out) override {
        // An offset at or past the end reads nothing rather than failing.
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes_->size()) return 0;
        // Example: a 10-byte file, offset 8 and a 5-byte buffer give count = min(5, 2) = 2.
        const std::size_t count = std::min(out.size(), bytes_->size() - static_cast<std::size_t>(offset));
        std::copy_n(bytes_->begin() + offset, count, out.begin());
        return count;
    }
    bool writeAt(std::int64_t offset, std::span<const Byte> data) override {
        // A handle opened ReadOnly or ReadText refuses every write with EBADF.
        if (!writable_ || offset < 0) {
            lastWriteError_ = EBADF;
            return false;
        }
        // failingWrites_ is read at each call, so failWrites also takes effect on handles opened
        // before it.
        if (failingWrites_ != 0) {
            lastWriteError_ = failingWrites_;
            return false;
        }
        // A write past the end fills the gap with zeros: on a 4-byte file, 2 bytes at offset 6
        // resize it to 8 and leave bytes 4 and 5 zero.
        const auto end = static_cast<std::size_t>(offset) + data.size();
        if (bytes_->size() < end) bytes_->resize(end, 0);
        std::copy(data.begin(), data.end(), bytes_->begin() + offset);
        // Each successful write logs one line, however many bytes it carried.
        log_.push_back("scrivi " + path_);
        return true;
    }
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_->size()); }
    bool sync() override {
        // A sync fails with the same error as a write while failWrites is set.
        if (failingWrites_ != 0) {
            lastWriteError_ = failingWrites_;
            return false;
        }
        log_.push_back("sync " + path_);
        return true;
    }
    // Holds the last failure's error; a later success does not clear it.
    int lastWriteError() const override { return lastWriteError_; }

private:
    std::shared_ptr<std::vector<Byte>> bytes_;
    bool writable_;
    std::string path_;
    std::vector<std::string>& log_;
    const int& failingWrites_;
    int lastWriteError_ = 0;
};

}  // namespace

// currentFolder_ is set to the root before resolve runs, since resolve reads it: a relative
// argument is therefore taken from the root.
MemoryFileSystem::MemoryFileSystem(const std::string& currentFolder) : currentFolder_("/") {
    currentFolder_ = resolve(currentFolder);
    putFolder(currentFolder_);
}

std::string MemoryFileSystem::resolve(const std::string& path) const {
    std::vector<std::string> names;
    // A relative path is appended to the current folder, so an empty path names the current folder
    // itself.
    const std::string whole = !path.empty() && path.front() == '/' ? path : currentFolder_ + "/" + path;
    std::size_t start = 0;
    // The <= takes in the last name after the final slash, for which find gives npos and min turns
    // that into the string's end.
    while (start <= whole.size()) {
        const std::size_t slash = std::min(whole.find('/', start), whole.size());
        const std::string name = whole.substr(start, slash - start);
        // Example: current folder /a/b and path ../c/./d give the names a and b, then .. drops b,
        // c is added, . is skipped and d is added, giving /a/c/d. A .. at the root stays at the
        // root, and empty names from doubled or trailing slashes are skipped.
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = slash + 1;
    }
    std::string absolute;
    for (const std::string& name : names) absolute += "/" + name;
    // No names left means the root.
    return absolute.empty() ? "/" : absolute;
}

bool MemoryFileSystem::parentExists(const std::string& absolute) const {
    return folders_.count(folderOf(absolute)) != 0;
}

std::unique_ptr<OpenFile> MemoryFileSystem::open(const std::string& path, OpenMode mode, int& errorNumber) {
    const std::string absolute = resolve(path);
    // A folder is refused in every mode, before the file lookup.
    if (folders_.count(absolute) != 0) {
        errorNumber = EISDIR;
        return nullptr;
    }
    auto found = files_.find(absolute);
    if (mode == OpenMode::CreateOrEmpty) {
        // The parent must already exist: unlike putFile, open creates no folders.
        if (!parentExists(absolute)) {
            errorNumber = ENOENT;
            return nullptr;
        }
        if (found == files_.end()) {
            found = files_.emplace(absolute, std::make_shared<std::vector<Byte>>()).first;
        } else {
            // An existing file is emptied in place, so handles already open on it and names linked
            // to it see it empty too.
            found->second->clear();
        }
        log_.push_back("crea " + absolute);
    } else if (found == files_.end()) {
        errorNumber = ENOENT;
        return nullptr;
    }
    errorNumber = 0;
    // ReadOnly and ReadText both give a handle that only reads.
    const bool writable = mode == OpenMode::ReadWrite || mode == OpenMode::CreateOrEmpty;
    return std::make_unique<MemoryOpenFile>(found->second, writable, absolute, log_, failingWrites_);
}

// The follow-link flag is ignored: there are no symbolic links here, and linked names are plain
// files sharing bytes.
PathKind MemoryFileSystem::kindOf(const std::string& path, bool) {
    const std::string absolute = resolve(path);
    if (files_.count(absolute) != 0) return PathKind::File;
    if (folders_.count(absolute) != 0) return PathKind::Folder;
    return PathKind::Missing;
}

std::optional<std::vector<std::string>> MemoryFileSystem::listFolder(const std::string& path, int& errorNumber) {
    const std::string absolute = resolve(path);
    if (folders_.count(absolute) == 0) {
        // A path naming a file reports ENOTDIR; anything else that is no folder reports ENOENT.
        errorNumber = files_.count(absolute) != 0 ? ENOTDIR : ENOENT;
        return std::nullopt;
    }
    std::vector<std::string> names;
    const auto addIfInside = [&](const std::string& entry) {
        // Keeps only direct children, the entries whose folder is the listed one; entry !=
        // absolute keeps the root out of its own listing. Files come first, then folders, each in
        // the sorted order of its container.
        if (entry != absolute && folderOf(entry) == absolute) names.push_back(entry.substr(entry.rfind('/') + 1));
    };
    for (const auto& [entry, bytes] : files_) addIfInside(entry);
    for (const std::string& entry : folders_) addIfInside(entry);
    return names;
}

bool MemoryFileSystem::rename(const std::string& from, const std::string& to, int& errorNumber) {
    const std::string source = resolve(from);
    const std::string target = resolve(to);
    const auto found = files_.find(source);
    if (found == files_.end()) {
        // Only files are renamed: a folder source gives EISDIR.
        errorNumber = folders_.count(source) != 0 ? EISDIR : ENOENT;
        return false;
    }
    // failRenames is checked after the source, so a missing source still reports ENOENT.
    if (failingRenames_ != 0) {
        errorNumber = failingRenames_;
        return false;
    }
    if (folders_.count(target) != 0) {
        errorNumber = EISDIR;
        return false;
    }
    if (!parentExists(target)) {
        errorNumber = ENOENT;
        return false;
    }
    // The shared pointer is taken out before erase destroys the map entry holding it. An existing
    // target file is then replaced, while its old bytes live on in any handle still open on it.
    Bytes bytes = found->second;
    files_.erase(found);
    files_[target] = std::move(bytes);
    log_.push_back("rinomina " + source + " " + target);
    return true;
}

// Only records the folder sync, with a trailing slash marking a folder.
void MemoryFileSystem::syncFolder(const std::string& folder) { log_.push_back("sync " + resolve(folder) + "/"); }

bool MemoryFileSystem::remove(const std::string& path, int& errorNumber) {
    const std::string absolute = resolve(path);
    // A file is removed by name alone; open handles and linked names keep its bytes.
    if (files_.erase(absolute) != 0) {
        log_.push_back("cancella " + absolute);
        return true;
    }
    if (folders_.count(absolute) == 0) {
        errorNumber = ENOENT;
        return false;
    }
    int ignored = 0;
    // listFolder cannot fail here, since the folder was just found, so its result is dereferenced
    // directly.
    if (!listFolder(absolute, ignored)->empty()) {
        errorNumber = ENOTEMPTY;
        return false;
    }
    folders_.erase(absolute);
    log_.push_back("cancella " + absolute + "/");
    return true;
}

bool MemoryFileSystem::makeFolder(const std::string& path, int& errorNumber) {
    const std::string absolute = resolve(path);
    // Any existing file or folder at the path gives EEXIST.
    if (kindOf(absolute) != PathKind::Missing) {
        errorNumber = EEXIST;
        return false;
    }
    // Only one level is made: the parent must already exist.
    if (!parentExists(absolute)) {
        errorNumber = ENOENT;
        return false;
    }
    folders_.insert(absolute);
    log_.push_back("crea " + absolute + "/");
    return true;
}

bool MemoryFileSystem::link(const std::string& existing, const std::string& newName) {
    const std::string source = resolve(existing);
    const std::string target = resolve(newName);
    const auto found = files_.find(source);
    // Fails without an error number when the source is no file, the target name is taken or the
    // target's folder is missing.
    if (found == files_.end() || kindOf(target) != PathKind::Missing || !parentExists(target)) return false;
    // Both names then share one vector, so a write through either shows under both.
    files_[target] = found->second;
    log_.push_back("collega " + source + " " + target);
    return true;
}

void MemoryFileSystem::putFile(const std::string& path, std::vector<Byte> bytes) {
    const std::string absolute = resolve(path);
    // Folders above are created as needed, and a file already there gets a new vector, leaving
    // handles open on it with the old bytes.
    putFolder(folderOf(absolute));
    files_[absolute] = std::make_shared<std::vector<Byte>>(std::move(bytes));
}

void MemoryFileSystem::putFile(const std::string& path, std::string_view text) {
    putFile(path, std::vector<Byte>(text.begin(), text.end()));
}

void MemoryFileSystem::putFolder(const std::string& path) {
    // Walks up through folderOf, inserting each folder, and stops at the first insert that finds
    // the folder already there, or once the root is reached.
    for (std::string folder = resolve(path); folders_.insert(folder).second && folder != "/";) {
        folder = folderOf(folder);
    }
}

std::optional<std::vector<Byte>> MemoryFileSystem::fileBytes(const std::string& path) const {
    const auto found = files_.find(resolve(path));
    if (found == files_.end()) return std::nullopt;
    // Returns a copy, so later writes through open handles do not change it.
    return *found->second;
}

std::map<std::string, std::vector<Byte>> MemoryFileSystem::files() const {
    std::map<std::string, std::vector<Byte>> all;
    // A snapshot: each file's bytes are copied.
    for (const auto& [path, bytes] : files_) all[path] = *bytes;
    return all;
}

}  // namespace platform
