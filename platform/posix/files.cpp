/*
 * Implements DiskFile and the file helpers on POSIX descriptors. DiskFile::open turns each
 * OpenMode into open(2) flags. Every mode but ReadText goes through openRegularFile, which refuses
 * anything but a regular file at the open, while ReadText opens unchecked and leaves the kind to
 * the first readSomeAt, which asks kindError. readAt and writeAt loop over pread and pwrite until
 * the whole span is done, readSomeAt makes a single pread, and failures are kept as errno values
 * in lastReadError_ and lastWriteError_. The free functions wrap system calls; those with an
 * errorNumber argument store errno there when they fail.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace platform {

using datafiles::kNotRegularFile;

namespace {
// Opens a regular file with open(2) flags, without blocking; -1 with
// errorNumber set for anything else.
int openRegularFile(const std::string& path, int flags, int& errorNumber) {
    // Non-blocking, so that a named pipe or a device never holds the open;
    // anything but a regular file is then refused before a byte is read or
    // written. An existing file is checked before it could be emptied.
    const bool empties = (flags & O_TRUNC) != 0;
    int descriptor;
    do {
        // Retried only when a signal cuts the open short; with O_CREAT the 0666 is narrowed by the
        // process umask.
        descriptor = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // A non-blocking write-only open of a named pipe with no reader fails with ENXIO, so that
        // error is reported as no regular file.
        errorNumber = errno == ENXIO ? kNotRegularFile : errno;
        return -1;
    }
    struct stat status {};
    // If fstat itself fails, status stays zeroed, is no directory, and the file is reported as not
    // regular.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        errorNumber = S_ISDIR(status.st_mode) ? EISDIR : kNotRegularFile;
        ::close(descriptor);
        return -1;
    }
    // O_NONBLOCK stays: reads and writes of a regular file never wait for
    // it, and clearing it would cost two more system calls per paragraph.
    if (empties && ::ftruncate(descriptor, 0) != 0) {
        // The descriptor is closed on a failed truncate too, so no descriptor is left open on an
        // error.
        errorNumber = errno;
        ::close(descriptor);
        return -1;
    }
    errorNumber = 0;
    return descriptor;
}
}  // namespace

std::optional<DiskFile> DiskFile::open(const std::string& path, OpenMode mode, int& errorNumber) {
    // O_CLOEXEC keeps the descriptor out of any program this process executes.
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::ReadOnly: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::CreateOrEmpty: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case OpenMode::ReadText: {
            // No fstat here: readSomeAt's first call judges the kind, as OpenMode::ReadText lays
            // out.
            int descriptor;
            do {
                // Non-blocking, so that a named pipe or a device never holds the open.
                descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            } while (descriptor < 0 && errno == EINTR);
            if (descriptor < 0) {
                errorNumber = errno;
                return std::nullopt;
            }
            errorNumber = 0;
            return DiskFile(descriptor, true);
        }
    }
    const int descriptor = openRegularFile(path, flags, errorNumber);
    if (descriptor < 0) return std::nullopt;
    return DiskFile(descriptor, false);
}

void DiskFile::close() {
    if (descriptor_ >= 0) {
        ::close(static_cast<int>(descriptor_));
        descriptor_ = kNoHandle;
    }
}

std::size_t DiskFile::readAt(std::int64_t offset, std::span<Byte> out) {
    // Cleared first, so a short count with no error means the file ended.
    lastReadError_ = 0;
    if (offset < 0 || descriptor_ < 0) return 0;
    // pread may return fewer bytes than asked, so it is called until the span is full, the file
    // ends (0) or an error stops it. Example: a 100-byte buffer on a 60-byte file takes 60, then
    // 0, and returns 60 with lastReadError_ at 0.
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(static_cast<int>(descriptor_), out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) lastReadError_ = errno;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t DiskFile::readSomeAt(std::int64_t offset, std::span<Byte> out) {
    lastReadError_ = 0;
    if (offset < 0 || descriptor_ < 0) return 0;
    ssize_t got;
    // One pread, retried only on a signal: a regular file gives what it has, up to out.size().
    do {
        got = ::pread(static_cast<int>(descriptor_), out.data(), out.size(), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    // Set before the kind check, since kindError reads it to tell a pipe with nothing yet (EAGAIN)
    // from other failures.
    if (got < 0) lastReadError_ = errno;
    // The kind is judged only while kindUnchecked_ is set, and it is cleared at that first call; a
    // refusal reports 0 bytes with the refusing error.
    if (kindUnchecked_) {
        kindUnchecked_ = false;
        // Example: asking 4096 and getting 300 is a partial block and needs no fstat; getting 0 or
        // 4096 bytes, or a failure, calls fstat.
        if (const int refused = kindError(got, out.size())) {
            lastReadError_ = refused;
            return 0;
        }
    }
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

int DiskFile::kindError(std::int64_t got, std::size_t asked) {
    // A pipe or a terminal with nothing yet cannot be read without waiting.
    if (got < 0 && (lastReadError_ == EAGAIN || lastReadError_ == EWOULDBLOCK)) return kNotRegularFile;
    // A partial block: a regular file that ends there.
    if (got > 0 && static_cast<std::size_t>(got) < asked) return 0;
    // Empty, full or failing: a regular file, or a directory, a pipe with no
    // writer, a device.
    struct stat status {};
    // A failing fstat reports its own errno as the read's error.
    if (::fstat(static_cast<int>(descriptor_), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : kNotRegularFile;
}

bool DiskFile::writeAt(std::int64_t offset, std::span<const Byte> data) {
    if (offset < 0 || descriptor_ < 0) return false;
    // pwrite may write less than asked, so it loops; a return of 0 is taken as EIO so the loop
    // cannot spin.
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::pwrite(static_cast<int>(descriptor_), data.data() + done, data.size() - done,
                                     static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            lastWriteError_ = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::int64_t DiskFile::size() {
    struct stat status {};
    // 0 both for an empty file and when the size cannot be read.
    if (descriptor_ < 0 || ::fstat(static_cast<int>(descriptor_), &status) != 0) return 0;
    return static_cast<std::int64_t>(status.st_size);
}

bool DiskFile::sync() {
    if (descriptor_ < 0) return false;
    // A failed fsync is kept as a write error.
    if (::fsync(static_cast<int>(descriptor_)) == 0) return true;
    lastWriteError_ = errno;
    return false;
}

bool linkFile(const std::string& existing, const std::string& newName) {
    return ::link(existing.c_str(), newName.c_str()) == 0;
}

PathKind pathKind(const std::string& path, bool followLink) {
    struct stat status {};
    // Without following, lstat reports a symbolic link itself, which falls to Other below.
    const int result = followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (result != 0) return PathKind::Missing;
    if (S_ISREG(status.st_mode)) return PathKind::File;
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

std::optional<std::vector<std::string>> folderNames(const std::string& path, int& errorNumber) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        errorNumber = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returning null ends the loop whether the folder ended or reading failed; names come
    // in readdir's order, without . and ..
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

bool removePath(const std::string& path, int& errorNumber) {
    // unlink on a folder fails with EISDIR on Linux and EPERM under POSIX, so only those errors go
    // on to rmdir. errno then comes from whichever call failed last, e.g. ENOTEMPTY for a folder
    // with entries.
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == EISDIR || errno == EPERM) {
        if (::rmdir(path.c_str()) == 0) return true;
    }
    errorNumber = errno;
    return false;
}

bool makeFolderOnDisk(const std::string& path, int& errorNumber) {
    // 0777 is narrowed by the process umask.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    errorNumber = errno;
    return false;
}

std::string currentFolder() {
    char path[4096];
    // Empty when getcwd fails, e.g. for a path longer than the 4096-byte buffer.
    return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

bool renameFile(const std::string& from, const std::string& to, int& errorNumber) {
    // rename replaces an existing target in one step.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        errorNumber = errno;
        return false;
    }
    return true;
}

void syncFolderOnDisk(const std::string& folder) {
    // fsync on the folder's own descriptor makes the entries created, renamed or removed in it
    // durable. A folder that cannot be opened is skipped without a word, and the fsync result is
    // not checked.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}  // namespace platform
