/*
 * Implements the storage helpers shared by every system and the file held in memory, whose vector
 * grows when a write goes past its end.
 */
#include "datafiles/storage.h"

#include <algorithm>
#include <cerrno>

namespace datafiles {

FileHeader readHeader(Storage& file) {
    FileHeader::Bytes bytes{};
    // The count read is not checked: fields that a short file cannot fill keep the zeroes of
    // bytes.
    file.readAt(0, bytes);
    return FileHeader::decode(bytes);
}

std::size_t MemoryFile::readAt(std::int64_t offset, std::span<Byte> out) {
    if (offset < 0 || offset >= size()) return 0;
    const auto start = static_cast<std::size_t>(offset);
    // Reads are clipped at the end: with 20 bytes, offset 17 and four bytes asked, three are read.
    const std::size_t count = std::min(out.size(), bytes_.size() - start);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), count, out.begin());
    return count;
}

bool MemoryFile::writeAt(std::int64_t offset, std::span<const Byte> data) {
    if (offset < 0) return false;
    const auto start = static_cast<std::size_t>(offset);
    // Writing four bytes at offset 30 into 20 bytes grows the vector to 34, with bytes 20 to 29
    // zero.
    if (start + data.size() > bytes_.size()) bytes_.resize(start + data.size(), 0);
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

std::string describeOpenError(int errorNumber) {
    switch (errorNumber) {
        case ENOENT: return "file o cartella inesistente";
        case EACCES:
        case EPERM: return "permesso negato";
        case EISDIR: return "è una cartella";
        case EROFS: return "file system di sola lettura";
        case ENOSPC: return "spazio esaurito sul disco";
        case ENOTDIR: return "percorso non valido";
        case ENAMETOOLONG: return "nome troppo lungo";
        case EEXIST: return "esiste già un file con quel nome";
        case EIO: return "errore di lettura o scrittura del disco";
        case kNotRegularFile: return "non è un file regolare";
        default: return "errore di sistema " + std::to_string(errorNumber);
    }
}

std::vector<Byte> readAll(Storage& file) {
    // A negative size reads nothing, and the vector is then cut to what readAt gave.
    std::vector<Byte> bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.size(), 0)));
    bytes.resize(file.readAt(0, bytes));
    return bytes;
}

}  // namespace datafiles
