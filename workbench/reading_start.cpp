/*
 * Decides how each reading begins: from the bookmark named kStartBookmark when its file is
 * present, otherwise from paragraph 1 with every visit count at zero. prepareReadingStart rewrites
 * the caller's adventure and characters bytes in place and returns which of three outcomes
 * happened. Those outcomes are rewound, loaded from the bookmark, or refused with a printed
 * message and the bytes left as they were. describeReadingStart turns an outcome into the sentence
 * shown to the user. rewoundAdventure touches only the resume pointer and the visit fields.
 */
#include "workbench/reading_start.h"

#include <filesystem>

#include "console/program.h"
#include "datafiles/storage.h"
#include "workbench/bookmark.h"

namespace workbench {

using datafiles::Byte;

std::string startBookmarkFile() {
    return std::string(kBookmarkFolder) + "/" + kStartBookmark + kBookmarkExtension;
}

std::vector<Byte> rewoundAdventure(std::vector<Byte> bytes) {
    // A buffer too short to hold the resume pointer is handed back unchanged, with no visits
    // cleared.
    if (bytes.size() < datafiles::kResumePointerOffset + datafiles::kResumePointerSize) return bytes;
    datafiles::storeInt32(std::span(bytes).subspan(datafiles::kResumePointerOffset, 4), 1);
    // Entries are numbered from 1, and entry n is cleared only while entry n+1 would start at or
    // before the end of the buffer, so a partial trailing entry is never written into.
    for (std::int64_t n = 1; datafiles::entryOffset(n + 1) <= static_cast<std::int64_t>(bytes.size()); ++n) {
        const auto at = static_cast<std::size_t>(datafiles::entryOffset(n)) + datafiles::ParagraphEntry::kVisitsOffset;
        datafiles::storeInt32(std::span(bytes).subspan(at, 4), 0);
    }
    return bytes;
}

ReadingStart prepareReadingStart(const char* program, std::vector<Byte>& adventure, std::vector<Byte>& characters) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link that points nowhere still counts as present:
    // the bookmark is then tried and refused rather than silently skipped.
    if (!std::filesystem::exists(std::filesystem::symlink_status(startBookmarkFile(), ignored))) {
        adventure = rewoundAdventure(std::move(adventure));
        return ReadingStart::Rewound;
    }
    std::string problem;
    const auto story = readStoryState(adventure, characters, problem);
    // If the story itself cannot be read, loadBookmark is skipped and problem already holds
    // readStoryState's reason, so the message below covers both failures.
    const auto bookmark = story ? loadBookmark(startBookmarkFile(), story->shape, problem) : std::nullopt;
    if (!bookmark) {
        console::reportLine(program, std::string("il segnalibro \"") + kStartBookmark + "\" " + problem +
                                         ": nessuna lettura fatta");
        return ReadingStart::Refused;
    }
    // The bytes are moved into MemoryFile wrappers so writeReadingState can write them like files,
    // then moved back into the caller's vectors.
    datafiles::MemoryFile adventureCopy(std::move(adventure));
    datafiles::MemoryFile charactersCopy(std::move(characters));
    writeReadingState(bookmark->state, adventureCopy, charactersCopy);
    adventure = std::move(adventureCopy.bytes());
    characters = std::move(charactersCopy.bytes());
    return ReadingStart::FromBookmark;
}

std::string describeReadingStart(ReadingStart start) {
    if (start == ReadingStart::FromBookmark) {
        return std::string("Ogni lettura comincia dal segnalibro ") + kStartBookmark + " (" + startBookmarkFile() + ").";
    }
    return "Ogni lettura comincia dal paragrafo 1, con le visite a zero e i personaggi come li tiene chars.dat.";
}

}  // namespace workbench
