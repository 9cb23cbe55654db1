// The store of named bookmarks on a file system in memory: names in order
// without temporary or foreign files, a bookmark loaded only into its own
// story, saves that are whole or not made, and deletions.
#include <gtest/gtest.h>

#include <cerrno>

#include "bookmark/bookmark_store.h"
#include "platform/memory_file_system.h"

namespace {

using bookmarks::Bookmark;
using bookmarks::BookmarkStore;
using bookmarks::SaveFailure;

// The one story shape every bookmark here is made for and loaded against.
const bookmarks::StoryShape kShape{{"a.txt", "b.txt"}, {"Lia"}, {2}};

Bookmark bookmarkAt(std::int32_t paragraph) {
    Bookmark bookmark;
    bookmark.fingerprint = kShape.fingerprint();
    bookmark.created = 1765590000;
    bookmark.state.resumePointer = paragraph;
    // The second visit counter is 1 only for a bookmark at paragraph 2, so the states saved at 1
    // and at 2 differ.
    bookmark.state.visits = {1, paragraph == 2 ? 1 : 0};
    bookmark.state.values = {bookmarks::Values{}};
    return bookmark;
}

TEST(BookmarkStore, SavesListsLoadsAndDeletes) {
    platform::MemoryFileSystem files("/storia/dat");
    BookmarkStore store(files, ".");
    EXPECT_TRUE(store.names().empty());
    int errorNumber = 0;
    EXPECT_EQ(store.save("zeta", bookmarkAt(1), errorNumber), SaveFailure::None);
    EXPECT_EQ(store.save("àncora", bookmarkAt(2), errorNumber), SaveFailure::None);
    // Saving under an existing name replaces it, so "zeta" afterwards holds the paragraph 2 state.
    EXPECT_EQ(store.save("zeta", bookmarkAt(2), errorNumber), SaveFailure::None);
    files.putFile("segnalibri/.alfa.segnalibro.tmp", std::string_view("a metà"));
    files.putFile("segnalibri/note.txt", std::string_view("altro"));
    // A leftover temporary file and a non-bookmark file are left out. "zeta" sorts before "àncora"
    // because the UTF-8 lead byte of 'à' is above 'z'.
    EXPECT_EQ(store.names(), (std::vector<std::string>{"zeta", "àncora"}));

    std::string problem;
    const auto zeta = store.load("zeta", kShape, problem);
    ASSERT_TRUE(zeta) << problem;
    EXPECT_EQ(zeta->state, bookmarkAt(2).state);
    const bookmarks::StoryShape another{{"a.txt"}, {"Lia"}, {2}};
    // The same bookmark is refused by a story of another shape, with a reason.
    EXPECT_FALSE(store.load("zeta", another, problem));
    EXPECT_FALSE(problem.empty());

    EXPECT_TRUE(store.remove("zeta", errorNumber));
    // A second removal fails with ENOENT, and loading the removed name then reports "non esiste".
    EXPECT_FALSE(store.remove("zeta", errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_FALSE(store.load("zeta", kShape, problem));
    EXPECT_EQ(problem, "non esiste");
}

TEST(BookmarkStore, ASaveThatCannotBeMadeChangesNothing) {
    platform::MemoryFileSystem files("/storia/dat");
    // A plain file where the bookmark folder would go makes folder creation fail with EEXIST.
    files.putFile("segnalibri", std::string_view("un file, non una cartella"));
    int errorNumber = 0;
    EXPECT_EQ(BookmarkStore(files, ".").save("uno", bookmarkAt(1), errorNumber), SaveFailure::FolderNotMade);
    EXPECT_EQ(errorNumber, EEXIST);

    platform::MemoryFileSystem full("/storia/dat");
    BookmarkStore store(full, ".");
    ASSERT_EQ(store.save("uno", bookmarkAt(1), errorNumber), SaveFailure::None);
    const auto before = full.files();
    // With every write failing with ENOSPC, the second save is reported as not written and the
    // file system is byte for byte as before, so the earlier bookmark survives.
    full.failWrites(ENOSPC);
    EXPECT_EQ(store.save("uno", bookmarkAt(2), errorNumber), SaveFailure::NotWritten);
    EXPECT_EQ(errorNumber, ENOSPC);
    EXPECT_EQ(full.files(), before);
}

}  // namespace
