/*
 * Decides where a play-test or exploration reading starts, and applies it to in-memory copies of
 * main.adv and chars.dat. With no start bookmark the adventure copy is rewound to paragraph 1 with
 * zeroed visits. A usable bookmark has its reading state written into both copies. A bookmark that
 * is missing when asked for by name, or that cannot be read or parsed, refuses the start and
 * leaves an Italian message in `problem`. Both prepareReadingStart overloads only sort the
 * bookmark into one of these cases and hand the outcome to startFrom, which does the writing or
 * the refusal. The remaining functions test for a fresh start, compare the start bookmark's values
 * with chars.dat, word the warning and rebuild that bookmark from the cast.
 */
#include "story/reading_start.h"

#include <algorithm>
#include <string_view>

#include "datafiles/storage.h"
#include "bookmark/bookmark.h"
#include "story/story_files.h"

namespace story {

using datafiles::Byte;

std::string startBookmarkFile() { return kStartBookmarkFile; }

namespace {
// A bookmark's file, from the story's folder.
std::string bookmarkFile(const std::string& name) {
    // The path is relative to the story folder: bookmark folder, the name, then the bookmark
    // extension.
    return std::string(bookmarks::kBookmarkFolder) + "/" + name + bookmarks::kBookmarkExtension;
}
}  // namespace

std::vector<Byte> rewoundAdventure(std::vector<Byte> bytes) {
    // A file too short to hold the resume pointer is returned untouched, so callers never see a
    // partial rewrite.
    if (bytes.size() < datafiles::kResumePointerOffset + datafiles::kResumePointerSize) return bytes;
    datafiles::storeInt32(std::span(bytes).subspan(datafiles::kResumePointerOffset, 4), 1);
    // Stops at the last entry whose end (the next entry's offset) still fits in the file, so a
    // trailing partial entry is left as it is; the parameter is a copy, so the caller's bytes
    // change only through the returned value.
    for (std::int64_t n = 1; datafiles::entryOffset(n + 1) <= static_cast<std::int64_t>(bytes.size()); ++n) {
        const auto at = static_cast<std::size_t>(datafiles::entryOffset(n)) + datafiles::ParagraphEntry::kVisitsOffset;
        datafiles::storeInt32(std::span(bytes).subspan(at, 4), 0);
    }
    return bytes;
}

namespace {

// The reading the bookmark holds, put into the copies of the files; or the
// refusal in words when there is none.
ReadingStart startFrom(const std::optional<bookmarks::Bookmark>& start, const std::string& name, bool named,
                       const std::string& why, std::vector<Byte>& adventure, std::vector<Byte>& characters,
                       std::string& problem) {
    if (!start) {
        // The advice is added only for the unnamed start bookmark; a bookmark asked for by name
        // gets just the reason, e.g. `il segnalibro "x" non esiste: nessuna lettura fatta`.
        problem = "il segnalibro \"" + name + "\" " + why + ": nessuna lettura fatta" +
                  (named ? std::string() : std::string(" (") + bookmarks::kNewStartAdvice + ")");
        return ReadingStart::Refused;
    }
    // The vectors are moved into MemoryFile wrappers so writeReadingState can edit them in place,
    // then moved back; between these steps `adventure` and `characters` are moved-from and must
    // not be read.
    datafiles::MemoryFile adventureCopy(std::move(adventure));
    datafiles::MemoryFile charactersCopy(std::move(characters));
    bookmarks::writeReadingState(start->state, adventureCopy, charactersCopy);
    adventure = std::move(adventureCopy.bytes());
    characters = std::move(charactersCopy.bytes());
    return ReadingStart::FromBookmark;
}

}  // namespace

ReadingStart prepareReadingStart(const std::optional<LoadedFile>& bookmark, const std::string& name, bool named,
                                 std::vector<Byte>& adventure, std::vector<Byte>& characters, std::string& problem) {
    // Only the unnamed case may fall back to a rewind when the file is absent; a named bookmark
    // that is absent goes on to be refused as "non esiste".
    if (!bookmark && !named) {
        adventure = rewoundAdventure(std::move(adventure));
        return ReadingStart::Rewound;
    }
    std::string why;
    std::optional<bookmarks::Bookmark> start;
    if (!bookmark) {
        why = "non esiste";
    } else if (!bookmark->bytes) {
        why = "non si può leggere (" + datafiles::describeOpenError(bookmark->errorNumber) + ")";
    } else if (const auto story = bookmarks::readStoryState(adventure, characters, why)) {
        const std::string_view text(reinterpret_cast<const char*>(bookmark->bytes->data()), bookmark->bytes->size());
        start = bookmarks::readBookmark(text, story->shape, why);
    }
    return startFrom(start, name, named, why, adventure, characters, problem);
}

ReadingStart prepareReadingStart(platform::FileSystem& files, std::vector<Byte>& adventure,
                                 std::vector<Byte>& characters, std::string& problem,
                                 const std::optional<std::string>& from) {
    const std::string name = from.value_or(bookmarks::kStartBookmark);
    const std::string path = bookmarkFile(name);
    // Only a missing start bookmark with no name rewinds; one that exists but is unreadable still
    // goes through loading and is refused.
    if (!from && files.kindOf(path, false) == platform::PathKind::Missing) {
        adventure = rewoundAdventure(std::move(adventure));
        return ReadingStart::Rewound;
    }
    std::string why;
    const auto story = bookmarks::readStoryState(adventure, characters, why);
    // loadBookmark is reached only when the story state was read; otherwise `why` already holds
    // that failure.
    const auto start = story ? bookmarks::loadBookmark(files, path, story->shape, why) : std::nullopt;
    return startFrom(start, name, from.has_value(), why, adventure, characters, problem);
}

std::string describeReadingStart(ReadingStart start, const std::optional<std::string>& from) {
    if (start == ReadingStart::FromBookmark) {
        const std::string name = from.value_or(bookmarks::kStartBookmark);
        return "Ogni lettura comincia dal segnalibro " + name + " (" +
               bookmarkFile(name) + ").";
    }
    // Both Rewound and Refused produce this sentence; only FromBookmark names the bookmark.
    return "Ogni lettura comincia dal paragrafo 1, con le visite a zero e i personaggi come li tiene chars.dat.";
}

bool isAtReadingStart(const std::vector<Byte>& adventure) {
    // Only the resume pointer and visits are needed, so an empty characters file is passed; an
    // adventure with no paragraph entries counts as at the start when its pointer is 1.
    datafiles::MemoryFile file(adventure);
    datafiles::MemoryFile noCharacters;
    const narrator::ReadingState reading = narrator::readReadingState(file, noCharacters);
    return reading.resumePointer == 1 &&
           std::all_of(reading.visits.begin(), reading.visits.end(), [](std::int32_t visits) { return visits == 0; });
}

std::vector<CastDifference> startCastDifferences(const StoryFiles& files) {
    // Each of the four files must have been read; any gap yields no differences rather than an
    // error.
    if (!files.startBookmark || !files.startBookmark->bytes || !files.adventure.bytes || !files.characters.bytes) {
        return {};
    }
    // Differences matter only while main.adv is at a fresh start, when chars.dat is taken as the
    // intended cast.
    if (!isAtReadingStart(*files.adventure.bytes)) return {};
    std::string problem;
    const auto now = bookmarks::readStoryState(*files.adventure.bytes, *files.characters.bytes, problem);
    if (!now) return {};
    const auto& bytes = *files.startBookmark->bytes;
    const auto start = bookmarks::readBookmark(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                               now->shape, problem);
    if (!start) return {};
    // Without para.dat the values are labelled by 0-based slot, e.g. slot 3 becomes "valore 3".
    const std::vector<std::string> valueNames =
        files.parameters.bytes ? parameterNames(*files.parameters.bytes) : std::vector<std::string>{};
    std::vector<CastDifference> differences;
    // Compares only the characters both sides have, every value slot of each, recording one entry
    // per slot whose start value differs from chars.dat.
    for (std::size_t c = 0; c < now->reading.values.size() && c < start->state.values.size(); ++c) {
        for (std::size_t v = 0; v < datafiles::CharacterRecord::kValueSlots; ++v) {
            const std::int32_t inStart = start->state.values[c][v];
            const std::int32_t inCast = now->reading.values[c][v];
            if (inStart == inCast) continue;
            differences.push_back({now->shape.characterNames[c],
                                   v < valueNames.size() ? valueNames[v] : "valore " + std::to_string(v), inStart,
                                   inCast});
        }
    }
    return differences;
}

std::string describeCastDifferences(const std::vector<CastDifference>& differences) {
    constexpr std::size_t kNamedAtMost = 5;
    std::string named;
    // At most five differences are spelled out; with 7 differences the text names five and ends
    // with " e altri 2". An empty list leaves the list part empty.
    for (std::size_t i = 0; i < differences.size() && i < kNamedAtMost; ++i) {
        const CastDifference& difference = differences[i];
        named += (i == 0 ? "" : ", ") + difference.character + " " + difference.value + " " +
                 std::to_string(difference.inStart) + " (chars.dat " + std::to_string(difference.inCast) + ")";
    }
    if (differences.size() > kNamedAtMost) {
        named += " e altri " + std::to_string(differences.size() - kNamedAtMost);
    }
    return std::string("il segnalibro \"") + bookmarks::kStartBookmark + "\" non ha i valori di chars.dat: " + named +
           "; main.adv è all'inizio di una lettura, ma ogni lettura parte dai valori del segnalibro (se quelli "
           "giusti sono in chars.dat: segnalibro inizio --dal-cast; se li ha cambiati una lettura: segnalibro "
           "carica inizio)";
}

bookmarks::Bookmark startFromCast(const bookmarks::StoryState& now, const std::optional<bookmarks::Bookmark>& old,
                                  std::int64_t created) {
    bookmarks::Bookmark start{now.shape.fingerprint(), created, now.reading};
    // The old pointer and visits are kept only when the old bookmark has as many visit counters as
    // main.adv now has paragraphs; the values always come from `now`.
    const bool fits = old && old->state.visits.size() == now.reading.visits.size();
    start.state.resumePointer = fits ? old->state.resumePointer : 1;
    start.state.visits = fits ? old->state.visits : std::vector<std::int32_t>(now.reading.visits.size(), 0);
    return start;
}

}  // namespace story
