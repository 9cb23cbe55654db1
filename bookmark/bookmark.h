// Bookmarks: the reader's state in a story (what a reading changes in
// main.adv and chars.dat) kept in a small text file, with the shape of the
// story it belongs to, so that it is never loaded into another story.
//
// A bookmark file, lines ending in "\n":
//   segnalibro talewise 1            format and version
//   impronta 0123456789abcdef        fingerprint of the story's shape
//   creato 1765590000                when it was made, seconds since 1970 (UTC)
//   ripresa 3                        the resume pointer
//   visite 3 2 0 1                   the number of paragraphs, then each one's visits
//   personaggi 2                     the number of characters
//   valori 1 5 3 0 ... (30 numbers)  one line per character: its number, its 30 values
//   controllo 0123456789abcdef       FNV-1a 64 of every byte before this line
// The shape is the paragraph table's file names, and each character's name
// and value count; the fingerprint is FNV-1a 64 over them.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/records.h"
#include "datafiles/storage.h"
#include "narrator/reading_state.h"
#include "platform/file_system.h"

namespace bookmarks {

using narrator::ReadingState;
using narrator::Values;
using narrator::writeReadingState;

// What a bookmark must agree with: the story's paragraphs and characters.
struct StoryShape {
    std::vector<std::string> fileNames;       // the paragraph table, in order
    std::vector<std::string> characterNames;  // the cast, in order
    std::vector<std::int32_t> valueCounts;
    std::uint64_t fingerprint() const;
};

// A story as main.adv and chars.dat hold it (whole entries and records only).
struct StoryState {
    StoryShape shape;
    ReadingState reading;
};

// Reads a story from the bytes of main.adv and chars.dat; nothing, with the
// reason, when either lacks the magic or main.adv ends before its resume
// pointer.
std::optional<StoryState> readStoryState(const std::vector<datafiles::Byte>& adventure,
                                         const std::vector<datafiles::Byte>& characters,
                                         std::string& problem);

struct Bookmark {
    std::uint64_t fingerprint = 0;
    std::int64_t created = 0;
    ReadingState state;
};

std::string encodeBookmark(const Bookmark& bookmark);
// Nothing, with the reason, for a file that is not a whole, intact bookmark
// of a known version.
std::optional<Bookmark> decodeBookmark(std::string_view text, std::string& problem);

// Where bookmarks live, beside the data files.
inline constexpr const char* kBookmarkFolder = "segnalibri";
inline constexpr const char* kBookmarkExtension = ".segnalibro";
// The bookmark that holds the story as its author means it to start.
inline constexpr const char* kStartBookmark = "inizio";
// How an author makes the start bookmark anew, said wherever one is refused.
inline constexpr const char* kNewStartAdvice =
    "per farne uno nuovo: riavvolgi la storia con visitreset, rimetti i valori di partenza dei personaggi "
    "con castedit, poi segnalibro salva inizio";

// The start bookmark carried over to a new paragraph table (componi): each
// paragraph keeps its visits by file name, one that is new or renamed starts
// at 0, one that is gone drops out, and the resume pointer follows its file
// (to paragraph 1 when that is gone); the characters' values stay. Nothing
// when the bookmark does not fit the old table.
// Files renamed on the way (old name to new) keep their visits.
std::optional<Bookmark> carryOver(const Bookmark& start, const StoryShape& oldShape, const StoryShape& newShape,
                                  const std::map<std::string, std::string>& renamed = {});
inline constexpr std::size_t kMaxBookmarkNameLength = 64;
// Larger files are not bookmarks: they are refused before being read.
inline constexpr std::int64_t kMaxBookmarkFileSize = 64 << 20;

// A name is usable when it is not empty, not too long, does not begin with a
// dot, and holds no path separator and no control character.
bool isValidBookmarkName(std::string_view name);
std::string bookmarkPath(const std::string& directory, std::string_view name);

// Reads a bookmark's text and checks it against the story's shape; nothing,
// with the reason, when it is damaged or made for another shape.
std::optional<Bookmark> readBookmark(std::string_view text, const StoryShape& shape, std::string& problem);

// Loads a bookmark file and checks it against the story's shape; nothing,
// with the reason, when it is missing, damaged or made for another shape.
std::optional<Bookmark> loadBookmark(platform::FileSystem& files, const std::string& path, const StoryShape& shape,
                                     std::string& problem);

}  // namespace bookmarks
