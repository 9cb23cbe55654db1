// The named bookmarks of a story: one file each in segnalibri/, beside the
// data files, on whatever file system the story lies on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookmark/bookmark.h"
#include "platform/file_system.h"

namespace bookmarks {

// Why a save did not happen.
enum class SaveFailure { None, FolderNotMade, NotWritten };

class BookmarkStore {
public:
    BookmarkStore(platform::FileSystem& files, std::string storyFolder)
        : files_(files), storyFolder_(std::move(storyFolder)) {}

    // The bookmarks' names, in order; temporary files and others are left out.
    std::vector<std::string> names() const;
    // The bookmark of that name, checked against the story's shape; nothing,
    // with the reason, when it is missing, damaged or of another story.
    std::optional<Bookmark> load(std::string_view name, const StoryShape& shape, std::string& problem) const;
    // Saves the bookmark whole: written beside, synced and renamed over the
    // old one, so the file is always the old bookmark or the new. On failure
    // errorNumber says why.
    SaveFailure save(std::string_view name, const Bookmark& bookmark, int& errorNumber);
    // Deletes the bookmark; false, with errorNumber (ENOENT: there is none).
    bool remove(std::string_view name, int& errorNumber);

private:
    std::string folder() const { return storyFolder_ + "/" + kBookmarkFolder; }

    platform::FileSystem& files_;
    std::string storyFolder_;
};

}  // namespace bookmarks
