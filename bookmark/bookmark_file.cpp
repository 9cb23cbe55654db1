// Loading a bookmark from its file.
#include <cerrno>

#include "bookmark/bookmark.h"

namespace bookmarks {

using datafiles::Byte;

std::optional<Bookmark> loadBookmark(platform::FileSystem& files, const std::string& path, const StoryShape& shape,
                                     std::string& problem) {
    int errorNumber = 0;
    auto file = files.open(path, platform::OpenMode::ReadOnly, errorNumber);
    if (!file) {
        // ENOENT gets its own short message; any other errno is described in words.
        problem = errorNumber == ENOENT ? "non esiste" : "non si può leggere (" + datafiles::describeOpenError(errorNumber) + ")";
        return std::nullopt;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file->size() > kMaxBookmarkFileSize) {
        problem = "è troppo grande per essere un segnalibro";
        return std::nullopt;
    }
    const std::vector<Byte> bytes = datafiles::readAll(*file);
    // The bytes are viewed as characters without copying; bytes lives until readBookmark returns.
    return readBookmark(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), shape, problem);
}

}  // namespace bookmarks
