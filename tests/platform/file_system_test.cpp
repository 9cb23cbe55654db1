// The file system seam: a whole file replaced safely (in the order that
// survives a crash, and nothing left behind when a step fails), on disk and
// in memory; a file recreated over a longer one; paths in memory; the bytes
// that clear a terminal.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/memory_file_system.h"
#include "platform/streams.h"
#include "story_builder.h"

using namespace testing_support;

namespace {

// Views the string's characters as platform bytes without copying. The span is valid only while
// that string lives, which for a temporary made from a literal means until the end of the call it
// is passed to.
std::span<const platform::Byte> bytesOf(const std::string& text) {
    return {reinterpret_cast<const platform::Byte*>(text.data()), text.size()};
}

// Paths in the log are made absolute from "/storia", so the expected order reads: temporary
// created, written and synced, renamed over the target, and only then the folder synced. The
// target ends up holding the new bytes.
TEST(ReplaceWholeFile, SyncsTheNewBytesBeforeTheRenameAndTheFolderAfter) {
    platform::MemoryFileSystem files("/storia");
    files.putFile("pagina", std::string_view("vecchia"));
    int errorNumber = 0;
    EXPECT_EQ(platform::replaceWholeFile(files, "pagina", ".pagina.tmp", bytesOf("nuova"), errorNumber),
              platform::Replaced::Done);
    EXPECT_EQ(files.log(), (std::vector<std::string>{"crea /storia/.pagina.tmp", "scrivi /storia/.pagina.tmp",
                                                     "sync /storia/.pagina.tmp",
                                                     "rinomina /storia/.pagina.tmp /storia/pagina", "sync /storia/"}));
    EXPECT_EQ(files.fileBytes("pagina"), toBytes("nuova"));
}

TEST(ReplaceWholeFile, AFailedStepLeavesTheOldFileAndNoTemporary) {
    // Each case makes one step fail in a fresh tree: a write error, a refusal from the callback
    // before the rename, or a rename error. A zero sits where that step is not made to fail, and
    // the nonzero code is the one errorNumber must come back holding.
    struct Case {
        const char* name;
        int failingWrites;
        int failingRenames;
        bool refuseBeforeRename;
        platform::Replaced outcome;
        int errorNumber;
    };
    const Case cases[] = {
        {"WriteFails", ENOSPC, 0, false, platform::Replaced::NotWritten, ENOSPC},
        {"PreparationRefused", 0, 0, true, platform::Replaced::NotPrepared, 0},
        {"RenameFails", 0, EACCES, false, platform::Replaced::NotRenamed, EACCES},
    };
    for (const Case& c : cases) {
        platform::MemoryFileSystem files("/storia");
        files.putFile("pagina", std::string_view("vecchia"));
        files.failWrites(c.failingWrites);
        files.failRenames(c.failingRenames);
        // Started at -1 so each case proves the call set errorNumber, including to 0 when the
        // replacement is refused.
        int errorNumber = -1;
        EXPECT_EQ(platform::replaceWholeFile(files, "pagina", ".pagina.tmp", bytesOf("nuova"), errorNumber,
                                             [&] { return !c.refuseBeforeRename; }),
                  c.outcome)
            << c.name;
        EXPECT_EQ(errorNumber, c.errorNumber) << c.name;
        // Whichever step fails, the old bytes remain and the temporary is gone.
        EXPECT_EQ(files.fileBytes("pagina"), toBytes("vecchia")) << c.name;
        EXPECT_EQ(files.kindOf(".pagina.tmp"), platform::PathKind::Missing) << c.name;
    }
}

// A folder at the target lets the temporary be written but not renamed over it, so the result is
// NotRenamed with a nonzero errno. The second call reuses the same temporary name, which shows
// nothing was left behind to block it.
TEST(ReplaceWholeFile, OnDiskOverAFolderFailsAndLeavesNoTemporary) {
    TempDir dir;
    std::filesystem::create_directory(dir / "pagina");
    platform::DiskFileSystem files;
    const std::string path = (dir / "pagina").string();
    const std::string temporary = (dir / ".pagina.tmp").string();
    int errorNumber = 0;
    EXPECT_EQ(platform::replaceWholeFile(files, path, temporary, bytesOf("nuova"), errorNumber),
              platform::Replaced::NotRenamed);
    EXPECT_NE(errorNumber, 0);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(platform::replaceWholeFile(files, (dir / "nuova").string(), temporary, bytesOf("testo"), errorNumber),
              platform::Replaced::Done);
    EXPECT_EQ(readFile(dir / "nuova"), toBytes("testo"));
}

// A data file made anew over a longer one keeps none of its old bytes.
TEST(DiskFileSystem, CreateOrEmptyDropsTheOldBytes) {
    // The 500 bytes of 'x' must be cut to nothing on opening, so writing eight bytes at offset 0
    // leaves exactly those eight. Without the truncation, 492 old bytes would follow them.
    TempDir dir;
    writeFile(dir / "chars.dat", std::string(500, 'x'));
    platform::DiskFileSystem files;
    int errorNumber = 0;
    auto file = files.open((dir / "chars.dat").string(), platform::OpenMode::CreateOrEmpty, errorNumber);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 0);
    ASSERT_TRUE(file->writeAt(0, bytesOf("Talewise")));
    // Dropping the handle closes the file before it is read back from disk.
    file.reset();
    EXPECT_EQ(readFile(dir / "chars.dat"), toBytes("Talewise"));
}

TEST(DiskFileSystem, KindsListingsAndFolders) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    platform::DiskFileSystem files;
    const std::string folder = (dir / "segnalibri").string();
    int errorNumber = 0;
    EXPECT_TRUE(files.makeFolder(folder, errorNumber));
    EXPECT_FALSE(files.makeFolder(folder, errorNumber));
    EXPECT_EQ(errorNumber, EEXIST);
    EXPECT_EQ(files.kindOf(folder), platform::PathKind::Folder);
    EXPECT_EQ(files.kindOf((dir / "a.txt").string()), platform::PathKind::File);
    EXPECT_EQ(files.kindOf((dir / "b.txt").string()), platform::PathKind::Missing);
    // The listing holds bare names in no order the test can rely on, hence the sort.
    auto names = files.listFolder(dir.path().string(), errorNumber);
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "segnalibri"}));
    EXPECT_TRUE(files.remove((dir / "a.txt").string(), errorNumber));
    EXPECT_FALSE(files.remove((dir / "a.txt").string(), errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
}

TEST(MemoryFileSystem, PathsResolveFromTheCurrentFolder) {
    // Relative paths resolve against "/storia/lavoro". "." and ".." collapse, and ".." at the root
    // stays there, so "/a/../../b" gives "/b". After putFile, "/storia/dat" reports as a Folder.
    // Opening reports ENOENT for a missing file and for a missing parent folder, and EISDIR for a
    // folder. Removing the non-empty "/storia" reports ENOTEMPTY.
    platform::MemoryFileSystem files("/storia/lavoro");
    files.putFile("../dat/chars.dat", std::string_view("c"));
    EXPECT_EQ(files.resolve("../dat/./chars.dat"), "/storia/dat/chars.dat");
    EXPECT_EQ(files.resolve("/a/../../b"), "/b");
    EXPECT_EQ(files.kindOf("/storia/dat"), platform::PathKind::Folder);
    int errorNumber = 0;
    EXPECT_FALSE(files.open("../dat/para.dat", platform::OpenMode::ReadOnly, errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_FALSE(files.open("../manca/para.dat", platform::OpenMode::CreateOrEmpty, errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_FALSE(files.open("../dat", platform::OpenMode::ReadOnly, errorNumber));
    EXPECT_EQ(errorNumber, EISDIR);
    EXPECT_FALSE(files.remove("..", errorNumber));
    EXPECT_EQ(errorNumber, ENOTEMPTY);
}

#ifndef _WIN32
// What clears a terminal: the cursor home after the whole screen is erased.
TEST(Streams, ClearScreenSequence) { EXPECT_EQ(platform::clearScreenSequence(), "\x1b[2J\x1b[H"); }
#endif

}  // namespace
