#include "story/reading_start.h"

#include "datafiles/storage.h"
#include "bookmark/bookmark.h"
#include "story/story_files.h"

namespace story {

using datafiles::Byte;

std::string startBookmarkFile() { return kStartBookmarkFile; }

std::vector<Byte> rewoundAdventure(std::vector<Byte> bytes) {
    if (bytes.size() < datafiles::kResumePointerOffset + datafiles::kResumePointerSize) return bytes;
    datafiles::storeInt32(std::span(bytes).subspan(datafiles::kResumePointerOffset, 4), 1);
    for (std::int64_t n = 1; datafiles::entryOffset(n + 1) <= static_cast<std::int64_t>(bytes.size()); ++n) {
        const auto at = static_cast<std::size_t>(datafiles::entryOffset(n)) + datafiles::ParagraphEntry::kVisitsOffset;
        datafiles::storeInt32(std::span(bytes).subspan(at, 4), 0);
    }
    return bytes;
}

ReadingStart prepareReadingStart(platform::FileSystem& files, std::vector<Byte>& adventure,
                                 std::vector<Byte>& characters, std::string& problem) {
    if (files.kindOf(startBookmarkFile(), false) == platform::PathKind::Missing) {
        adventure = rewoundAdventure(std::move(adventure));
        return ReadingStart::Rewound;
    }
    std::string why;
    const auto story = bookmarks::readStoryState(adventure, characters, why);
    const auto start = story ? bookmarks::loadBookmark(files, startBookmarkFile(), story->shape, why) : std::nullopt;
    if (!start) {
        problem = std::string("il segnalibro \"") + bookmarks::kStartBookmark + "\" " + why +
                  ": nessuna lettura fatta (" + bookmarks::kNewStartAdvice + ")";
        return ReadingStart::Refused;
    }
    datafiles::MemoryFile adventureCopy(std::move(adventure));
    datafiles::MemoryFile charactersCopy(std::move(characters));
    bookmarks::writeReadingState(start->state, adventureCopy, charactersCopy);
    adventure = std::move(adventureCopy.bytes());
    characters = std::move(charactersCopy.bytes());
    return ReadingStart::FromBookmark;
}

std::string describeReadingStart(ReadingStart start) {
    if (start == ReadingStart::FromBookmark) {
        return std::string("Ogni lettura comincia dal segnalibro ") + bookmarks::kStartBookmark + " (" + startBookmarkFile() + ").";
    }
    return "Ogni lettura comincia dal paragrafo 1, con le visite a zero e i personaggi come li tiene chars.dat.";
}

}  // namespace story
