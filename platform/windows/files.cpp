// Files on disk on Windows: opened in binary (no translation of any byte),
// read and written at positions with the Win32 API, 64-bit sizes.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

using datafiles::kNotRegularFile;

namespace {

// DiskFile::Handle holds the HANDLE value; reinterpret_cast turns it back for the Win32 calls.
HANDLE handleOf(DiskFile::Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// A UTF-8 path as Windows takes it.
std::wstring widePath(const std::string& path) {
    // With length -1 the first call measures, counting the terminating null: a/b gives 4, so the
    // string holds 3 characters and the second call writes its null into the slot past them. An
    // empty or unconvertible path gives an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), size);
    return wide;
}

// The C library's number for a Win32 error, as the messages know them.
int errorNumberOf(DWORD error) {
    // Any error not listed becomes EIO.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        default: return EIO;
    }
}

// False also when the attributes cannot be read, e.g. for a missing path.
bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED position{};
    // Splits a 64-bit offset into low and high halves: 0x100000010 gives Offset 0x10 and
    // OffsetHigh 1. The OVERLAPPED passed to ReadFile or WriteFile sets where that call reads or
    // writes.
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

}  // namespace

std::optional<DiskFile> DiskFile::open(const std::string& path, OpenMode mode, int& errorNumber) {
    // Checked before CreateFileW, so a folder reports EISDIR rather than the error CreateFileW
    // would give for it.
    if (isDirectory(path)) {
        errorNumber = EISDIR;
        return std::nullopt;
    }
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case OpenMode::ReadOnly:
        // ReadText opens as ReadOnly does: the kind is checked at the open by GetFileType below,
        // so kindError has nothing left to decide.
        case OpenMode::ReadText: break;
        case OpenMode::ReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
        case OpenMode::CreateOrEmpty:
            // Opened, or created, first: an existing file is emptied only
            // once it is known to be a file.
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
    }
    // The share flags let other handles read, write, rename or delete the file while this one is
    // open.
    const HANDLE handle = CreateFileW(widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errorNumber = errorNumberOf(GetLastError());
        return std::nullopt;
    }
    // Pipes, consoles and devices are no data files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errorNumber = kNotRegularFile;
        return std::nullopt;
    }
    // A freshly opened handle stands at position 0, so SetEndOfFile cuts the file to empty; a
    // newly created file is already empty.
    if (mode == OpenMode::CreateOrEmpty && !SetEndOfFile(handle)) {
        errorNumber = errorNumberOf(GetLastError());
        CloseHandle(handle);
        return std::nullopt;
    }
    errorNumber = 0;
    return DiskFile(reinterpret_cast<Handle>(handle), false);
}

void DiskFile::close() {
    if (descriptor_ != kNoHandle) {
        CloseHandle(handleOf(descriptor_));
        descriptor_ = kNoHandle;
    }
}

std::size_t DiskFile::readSomeAt(std::int64_t offset, std::span<Byte> out) {
    lastReadError_ = 0;
    if (offset < 0 || descriptor_ == kNoHandle) return 0;
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    // One ReadFile at the given position; reading at or past the end fails with ERROR_HANDLE_EOF,
    // which is reported as 0 bytes and no error.
    if (!ReadFile(handleOf(descriptor_), out.data(), static_cast<DWORD>(out.size()), &got, &position)) {
        const DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF) lastReadError_ = errorNumberOf(error);
        return 0;
    }
    return got;
}

std::size_t DiskFile::readAt(std::int64_t offset, std::span<Byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // Called until the span is full or a call returns 0, at the end or on an error that
        // readSomeAt has recorded.
        const std::size_t got = readSomeAt(offset + static_cast<std::int64_t>(done), out.subspan(done));
        if (got == 0) break;
        done += got;
    }
    return done;
}

// The kind was settled at the open, so the first read never refuses a file.
int DiskFile::kindError(std::int64_t, std::size_t) { return 0; }

bool DiskFile::writeAt(std::int64_t offset, std::span<const Byte> data) {
    if (offset < 0 || descriptor_ == kNoHandle) return false;
    std::size_t done = 0;
    // WriteFile may write less than asked, so the loop goes on from where the last call stopped.
    while (done < data.size()) {
        OVERLAPPED position = at(offset + static_cast<std::int64_t>(done));
        DWORD put = 0;
        if (!WriteFile(handleOf(descriptor_), data.data() + done, static_cast<DWORD>(data.size() - done), &put,
                       &position) ||
            put == 0) {
            lastWriteError_ = errorNumberOf(GetLastError());
            return false;
        }
        done += put;
    }
    return true;
}

std::int64_t DiskFile::size() {
    LARGE_INTEGER size{};
    // 0 both for an empty file and when the size cannot be read; the size is 64-bit, so files over
    // 4 GiB are reported whole.
    if (descriptor_ == kNoHandle || !GetFileSizeEx(handleOf(descriptor_), &size)) return 0;
    return size.QuadPart;
}

bool DiskFile::sync() {
    if (descriptor_ == kNoHandle) return false;
    // FlushFileBuffers writes the file's buffered data through to the disk.
    if (FlushFileBuffers(handleOf(descriptor_))) return true;
    lastWriteError_ = errorNumberOf(GetLastError());
    return false;
}

bool linkFile(const std::string& existing, const std::string& newName) {
    // CreateHardLinkW takes the new name first and the existing file second.
    return CreateHardLinkW(widePath(newName).c_str(), widePath(existing).c_str(), nullptr) != 0;
}

// A UTF-16 name as the programs take it, in UTF-8.
std::string utf8Of(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

// Windows follows no link here: a reparse point is told as what it points
// to, which is what the programs need of it.
PathKind pathKind(const std::string& path, bool) {
    const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    // Devices count as Other; anything else that is no folder counts as a file.
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Other;
    return PathKind::File;
}

std::optional<std::vector<std::string>> folderNames(const std::string& path, int& errorNumber) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(widePath(path + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        errorNumber = errorNumberOf(GetLastError());
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::string name = utf8Of(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool removePath(const std::string& path, int& errorNumber) {
    const std::wstring wide = widePath(path);
    // The attributes choose the call, since DeleteFileW does not remove folders; a missing path
    // fails in DeleteFileW and reports ENOENT.
    if (isDirectory(path) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) return true;
    errorNumber = errorNumberOf(GetLastError());
    return false;
}

bool makeFolderOnDisk(const std::string& path, int& errorNumber) {
    // An existing path fails with ERROR_ALREADY_EXISTS, reported as EEXIST.
    if (CreateDirectoryW(widePath(path).c_str(), nullptr)) return true;
    errorNumber = errorNumberOf(GetLastError());
    return false;
}

std::string currentFolder() {
    // The first call gives the size with the terminating null, the second fills the string; utf8Of
    // stops at that null.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring wide(size, L'\0');
    if (GetCurrentDirectoryW(size, wide.data()) == 0) return {};
    std::string path = utf8Of(wide.c_str());
    // Backslashes become forward slashes, so C:\data reads as C:/data.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// MOVEFILE_WRITE_THROUGH returns once the rename is on the disk: the
// folder needs no sync of its own.
bool renameFile(const std::string& from, const std::string& to, int& errorNumber) {
    // MOVEFILE_REPLACE_EXISTING lets the rename replace an existing target.
    if (!MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        errorNumber = errorNumberOf(GetLastError());
        return false;
    }
    return true;
}

// Nothing to do here: renameFile already waits for the disk.
void syncFolderOnDisk(const std::string&) {}

}  // namespace platform
