// Where a play-test or an exploration starts a reading: from the bookmark
// "inizio", the story as its author means it to start, when there is one;
// otherwise at paragraph 1 with every visit counter at 0 and the characters
// as chars.dat holds them.
#pragma once

#include <string>
#include <vector>

#include "datafiles/records.h"
#include "platform/file_system.h"

namespace story {

enum class ReadingStart { Rewound, FromBookmark, Refused };

// The start bookmark's file, as reports name it.
std::string startBookmarkFile();

// main.adv as a fresh reading sees it: resume pointer 1, every visit 0.
std::vector<datafiles::Byte> rewoundAdventure(std::vector<datafiles::Byte> bytes);

// Puts the bookmark "inizio" into the copies of the files when there is one,
// otherwise rewinds them. A start bookmark that cannot be used refuses the
// start, with the problem in words: nothing is played from a state the
// author did not mean.
ReadingStart prepareReadingStart(platform::FileSystem& files, std::vector<datafiles::Byte>& adventure,
                                 std::vector<datafiles::Byte>& characters, std::string& problem);

// The sentence that tells a report's reader where every reading starts.
std::string describeReadingStart(ReadingStart start);

}  // namespace story
