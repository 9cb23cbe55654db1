/*
 * Lists, loads, saves and removes a story's bookmarks in segnalibri/ beside its data files, all
 * through the platform::FileSystem given to BookmarkStore. save makes the folder if needed,
 * encodes the bookmark, and replaces the file through a temporary name with a leading dot, which
 * names() leaves out because isValidBookmarkName refuses such names.
 */
#include "bookmark/bookmark_store.h"

#include <algorithm>
#include <cerrno>
#include <span>

namespace bookmarks {

using datafiles::Byte;

std::optional<Bookmark> loadBookmark(platform::FileSystem& files, const std::string& path, const StoryShape& shape,
                                     std::string& problem) {
    int errorNumber = 0;
    auto file = files.open(path, platform::OpenMode::ReadOnly, errorNumber);
    if (!file) {
        problem = errorNumber == ENOENT ? "non esiste" : "non si può leggere (" + datafiles::describeOpenError(errorNumber) + ")";
        return std::nullopt;
    }
    if (file->size() > kMaxBookmarkFileSize) {
        problem = "è troppo grande per essere un segnalibro";
        return std::nullopt;
    }
    const std::vector<Byte> bytes = datafiles::readAll(*file);
    return readBookmark(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), shape, problem);
}

}  // namespace bookmarks

namespace bookmarks {

std::vector<std::string> BookmarkStore::names() const {
    std::vector<std::string> names;
    int errorNumber = 0;
    const std::string extension = kBookmarkExtension;
    // If the folder cannot be listed, for instance when there is none yet, names() gives an empty
    // list rather than an error.
    for (const std::string& file : files_.listFolder(folder(), errorNumber).value_or(std::vector<std::string>{})) {
        if (!file.ends_with(extension)) continue;
        // "inizio.segnalibro" gives "inizio". A temporary such as ".inizio.segnalibro.tmp" does
        // not end with the extension and is skipped.
        const std::string name = file.substr(0, file.size() - extension.size());
        if (isValidBookmarkName(name)) names.push_back(name);
    }
    // Sorted by byte value.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Bookmark> BookmarkStore::load(std::string_view name, const StoryShape& shape,
                                            std::string& problem) const {
    return loadBookmark(files_, bookmarkPath(storyFolder_, name), shape, problem);
}

// The name is used as given; callers check it with isValidBookmarkName.
SaveFailure BookmarkStore::save(std::string_view name, const Bookmark& bookmark, int& errorNumber) {
    // A failed makeFolder is only accepted when the folder already exists. A file of that name in
    // the way counts as FolderNotMade.
    if (!files_.makeFolder(folder(), errorNumber) &&
        (errorNumber != EEXIST || files_.kindOf(folder()) != platform::PathKind::Folder)) {
        return SaveFailure::FolderNotMade;
    }
    const std::string text = encodeBookmark(bookmark);
    // The temporary name begins with a dot, which no bookmark's name does.
    const std::string temporary = folder() + "/." + std::string(name) + kBookmarkExtension + ".tmp";
    const std::span<const Byte> bytes(reinterpret_cast<const Byte*>(text.data()), text.size());
    if (platform::replaceWholeFile(files_, bookmarkPath(storyFolder_, name), temporary, bytes, errorNumber) !=
        platform::Replaced::Done) {
        return SaveFailure::NotWritten;
    }
    return SaveFailure::None;
}

bool BookmarkStore::remove(std::string_view name, int& errorNumber) {
    return files_.remove(bookmarkPath(storyFolder_, name), errorNumber);
}

}  // namespace bookmarks
