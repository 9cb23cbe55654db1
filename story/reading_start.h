// Where a play-test or an exploration starts a reading: from the bookmark
// "inizio", the story as its author means it to start, when there is one;
// otherwise at paragraph 1 with every visit counter at 0 and the characters
// as chars.dat holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bookmark/bookmark.h"
#include "datafiles/records.h"
#include "platform/file_system.h"
#include "story/story_files.h"

namespace story {

enum class ReadingStart { Rewound, FromBookmark, Refused };

// The start bookmark's file, as reports name it.
std::string startBookmarkFile();

// main.adv as a fresh reading sees it: resume pointer 1, every visit 0.
std::vector<datafiles::Byte> rewoundAdventure(std::vector<datafiles::Byte> bytes);

// Puts the bookmark named `from` into the copies of the files (it must
// exist); without a name, the bookmark "inizio" when there is one, otherwise
// rewinds them. A bookmark that cannot be used refuses the start, with the
// problem in words: nothing is played from a state the author did not mean.
ReadingStart prepareReadingStart(platform::FileSystem& files, std::vector<datafiles::Byte>& adventure,
                                 std::vector<datafiles::Byte>& characters, std::string& problem,
                                 const std::optional<std::string>& from = std::nullopt);

// The same from a bookmark file already read (as StoryFiles holds the
// bookmark "inizio"): `bookmark` is nothing when there is no such file;
// `named` says the bookmark was asked for by name, so it must exist.
ReadingStart prepareReadingStart(const std::optional<LoadedFile>& bookmark, const std::string& name, bool named,
                                 std::vector<datafiles::Byte>& adventure, std::vector<datafiles::Byte>& characters,
                                 std::string& problem);

// The sentence that tells a report's reader where every reading starts.
std::string describeReadingStart(ReadingStart start, const std::optional<std::string>& from = std::nullopt);

// True when main.adv stands where a fresh reading starts: resume pointer 1
// and every visit 0.
bool isAtReadingStart(const std::vector<datafiles::Byte>& adventure);

// One value that the bookmark "inizio" holds otherwise than chars.dat.
struct CastDifference {
    std::string character;  // as chars.dat names it
    std::string value;      // as para.dat names it, or "valore N"
    std::int32_t inStart = 0;
    std::int32_t inCast = 0;
};

// While main.adv stands at the start of a reading, chars.dat holds the cast
// the author means the story to start with (an edited cast is written
// there): the values in which a usable bookmark "inizio" differs from it,
// since every reading made from the bookmark would quietly undo the edit.
// Nothing when there is no such bookmark or main.adv has been read on.
std::vector<CastDifference> startCastDifferences(const StoryFiles& files);

// The warning that names the differences (the first few) and says how to
// bring the bookmark to the cast.
std::string describeCastDifferences(const std::vector<CastDifference>& differences);

// The bookmark "inizio" brought to the cast a story now has: the values the
// characters have in `now` (chars.dat), and the paragraph and visits the old
// start bookmark holds, when there is one that fits `now`'s paragraph table;
// paragraph 1 and no visits otherwise.
bookmarks::Bookmark startFromCast(const bookmarks::StoryState& now, const std::optional<bookmarks::Bookmark>& old,
                                  std::int64_t created);

}  // namespace story
