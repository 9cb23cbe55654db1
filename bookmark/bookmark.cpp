/*
 * Writes and reads bookmark text, checks a bookmark against a story's shape, and carries the start
 * bookmark over to a new paragraph table. encodeBookmark builds the keyed lines and ends them with
 * a checksum line over every byte before it. decodeBookmark checks the first line, finds and
 * verifies that checksum line, then hands the body to parseBody, which reads each key in a fixed
 * order through LineReader. readStoryState gathers the shape and reading state from the data
 * files' bytes, and StoryShape::fingerprint hashes that shape so that readBookmark and carryOver
 * can compare it with the fingerprint a bookmark stores.
 */
#include "bookmark/bookmark.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include "common/fnv1a.h"

namespace bookmarks {

using datafiles::Byte;

namespace {

// The whole first line of a bookmark of this version. kFormatPrefix is the part every version
// shares, so decodeBookmark can tell "not a bookmark" apart from "unknown version".
constexpr std::string_view kFormatLine = "segnalibro talewise 1";
constexpr std::string_view kFormatPrefix = "segnalibro talewise ";
constexpr std::string_view kChecksumKey = "controllo ";
// parseHex accepts a checksum or fingerprint only when it is exactly this many hex digits long.
constexpr std::size_t kHexDigits = 16;

// The fingerprint's hash over texts and numbers: a text with its length
// before it, so that no two lists of texts give the same bytes.
class Fnv1a : public common::Fnv1a {
public:
    // The length goes first, so ("ab", "c") hashes "2;ab1;c" while ("a", "bc") hashes "1;a2;bc".
    void addText(std::string_view text) {
        addNumber(static_cast<std::int64_t>(text.size()));
        add(text);
    }
    // The ";" keeps neighbouring numbers apart: 12 then 3 gives "12;3;", and 1 then 23 gives
    // "1;23;".
    void addNumber(std::int64_t number) { add(std::to_string(number) + ";"); }
};

// Hashes the raw bytes with no length prefix, the same way for encodeBookmark and decodeBookmark,
// so the two always agree.
std::uint64_t checksumOf(std::string_view text) {
    Fnv1a hash;
    hash.add(text);
    return hash.value();
}

std::string hexOf(std::uint64_t value) { return common::Fnv1a::hexOf(value); }

// from_chars must consume all 16 characters. A "0x" prefix stops the parse at 'x', and a minus
// sign is refused for an unsigned type, so both fail here.
std::optional<std::uint64_t> parseHex(std::string_view text) {
    if (text.size() != kHexDigits) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A whole number in decimal: an optional minus sign, then digits only.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    // An empty word fails here, and so does a leading '+'. A trailing byte fails at the end check,
    // and a number beyond Number's range fails because from_chars reports an error.
    if (text.empty() || text.front() == '+') return std::nullopt;
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at every single space and keeps empty words: "a  b" gives "a", "", "b", and "" gives one
// empty word. The loop runs while start <= size, so the word after the last space is kept ("a "
// gives "a", ""), and the result is never empty.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Reads the lines of a bookmark, one after the other, each with its key.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The words of the next line after its key, or nothing when the next
    // line does not begin with that key.
    std::optional<std::vector<std::string_view>> next(std::string_view key) {
        // A line counts only if it ends in '\n'. The line is consumed and counted even when its
        // key is wrong, so the error message names that line.
        const std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        ++line_;
        std::vector<std::string_view> words = splitWords(line);
        // front() is always there, because splitWords returns at least one word.
        if (words.front() != key) return std::nullopt;
        words.erase(words.begin());
        return words;
    }
    int line() const { return line_; }
    // True only when every byte has been read up to and including a final '\n'.
    bool atEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 0;
};

// Expects impronta, creato, ripresa, visite, personaggi, and then one valori line per character,
// in that order. A line that is missing, malformed or out of order sets problem, with its line
// number, and gives nothing.
std::optional<Bookmark> parseBody(std::string_view body, std::string& problem) {
    LineReader lines(body);
    Bookmark bookmark;
    // Returns nullopt_t, which converts to an empty optional<Bookmark>. lines.line() is the line
    // just read.
    const auto fail = [&](const std::string& what) {
        problem = "riga " + std::to_string(lines.line()) + ": " + what;
        return std::nullopt;
    };
    lines.next("segnalibro");  // checked before the body is parsed
    const auto fingerprint = lines.next("impronta");
    if (!fingerprint || fingerprint->size() != 1) return fail("manca l'impronta della storia");
    const auto fingerprintValue = parseHex((*fingerprint)[0]);
    if (!fingerprintValue) return fail("impronta non valida");
    bookmark.fingerprint = *fingerprintValue;

    const auto created = lines.next("creato");
    if (!created || created->size() != 1 || !parseNumber<std::int64_t>((*created)[0])) {
        return fail("manca la data");
    }
    bookmark.created = *parseNumber<std::int64_t>((*created)[0]);

    const auto resume = lines.next("ripresa");
    if (!resume || resume->size() != 1 || !parseNumber<std::int32_t>((*resume)[0])) {
        return fail("manca il punto di ripresa");
    }
    bookmark.state.resumePointer = *parseNumber<std::int32_t>((*resume)[0]);

    const auto visits = lines.next("visite");
    if (!visits || visits->empty()) return fail("mancano le visite");
    const auto paragraphs = parseNumber<std::int32_t>((*visits)[0]);
    // The first number is the count and must match the words after it: "visite 3 2 0 1" has count
    // 3 and three visit counts. A negative count is refused before the cast to size_t.
    if (!paragraphs || *paragraphs < 0 || static_cast<std::size_t>(*paragraphs) != visits->size() - 1) {
        return fail("il numero delle visite non è quello dei paragrafi");
    }
    for (std::size_t i = 1; i < visits->size(); ++i) {
        const auto count = parseNumber<std::int32_t>((*visits)[i]);
        if (!count) return fail("visite non valide");
        bookmark.state.visits.push_back(*count);
    }

    const auto characterLine = lines.next("personaggi");
    if (!characterLine || characterLine->size() != 1) return fail("manca il numero dei personaggi");
    const auto characters = parseNumber<std::int32_t>((*characterLine)[0]);
    if (!characters || *characters < 0) return fail("numero dei personaggi non valido");
    // Characters are numbered from 1, and each valori line must carry its own number first, so the
    // second one must begin "valori 2", followed by exactly tuple_size_v<Values> values.
    for (std::int32_t n = 1; n <= *characters; ++n) {
        const auto values = lines.next("valori");
        if (!values || values->size() != 1 + std::tuple_size_v<Values>) {
            return fail("mancano i valori del personaggio " + std::to_string(n));
        }
        if (parseNumber<std::int32_t>((*values)[0]) != n) return fail("personaggio fuori posto");
        Values row{};
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto value = parseNumber<std::int32_t>((*values)[i + 1]);
            if (!value) return fail("valore non valido");
            row[i] = *value;
        }
        bookmark.state.values.push_back(row);
    }
    // The body stops before the checksum line, so any line left over here is an extra one.
    if (!lines.atEnd()) return fail("righe in più");
    return bookmark;
}

}  // namespace

// Each list's count is hashed before its items, so moving a name from one list to the other
// changes the hash. valueCounts is indexed alongside characterNames and must be at least as long.
std::uint64_t StoryShape::fingerprint() const {
    Fnv1a hash;
    hash.addNumber(static_cast<std::int64_t>(fileNames.size()));
    for (const std::string& name : fileNames) hash.addText(name);
    hash.addNumber(static_cast<std::int64_t>(characterNames.size()));
    for (std::size_t i = 0; i < characterNames.size(); ++i) {
        hash.addText(characterNames[i]);
        hash.addNumber(valueCounts[i]);
    }
    return hash.value();
}

// Checks both magics and that main.adv reaches past the resume pointer, then reads the reading
// state. Paragraph entries and then character records are read from number 1 onward until
// readRecord returns false.
std::optional<StoryState> readStoryState(const std::vector<Byte>& adventure, const std::vector<Byte>& characters,
                                         std::string& problem) {
    if (!datafiles::hasMagic(adventure)) {
        problem = "main.adv non comincia con \"Talewise\"";
        return std::nullopt;
    }
    if (!datafiles::hasMagic(characters)) {
        problem = "chars.dat non comincia con \"Talewise\"";
        return std::nullopt;
    }
    // The byte just past the resume pointer. main.adv must be at least this long before the
    // reading state is read from it.
    const auto resumeEnd = static_cast<std::size_t>(datafiles::kResumePointerOffset + datafiles::kResumePointerSize);
    if (adventure.size() < resumeEnd) {
        problem = "main.adv finisce prima del punto di ripresa";
        return std::nullopt;
    }
    StoryState story;
    datafiles::MemoryFile adventureFile(adventure);
    datafiles::MemoryFile characterFile(characters);
    story.reading = narrator::readReadingState(adventureFile, characterFile);
    for (std::int64_t n = 1;; ++n) {
        datafiles::ParagraphEntry::Bytes bytes{};
        if (!datafiles::readRecord(adventureFile, datafiles::entryOffset(n), bytes)) break;
        story.shape.fileNames.push_back(datafiles::ParagraphEntry::decode(bytes).fileNameText());
    }
    for (std::int64_t n = 1;; ++n) {
        datafiles::CharacterRecord::Bytes bytes{};
        if (!datafiles::readRecord(characterFile, datafiles::characterOffset(n), bytes)) break;
        const auto record = datafiles::CharacterRecord::decode(bytes);
        story.shape.characterNames.push_back(record.nameText());
        story.shape.valueCounts.push_back(record.valueCount);
    }
    return story;
}

// One line: its key, then each number after a space.
template <typename Numbers>
void appendLine(std::string& text, std::string_view key, const Numbers& numbers) {
    text += key;
    for (const auto number : numbers) {
        text += ' ';
        text += std::to_string(number);
    }
    text += '\n';
}

// Each line is written with appendLine. The visits line gets its count put in front, and each
// values line gets its 1-based character number. The checksum covers all of the text so far,
// including its last '\n', which is exactly the body that decodeBookmark checks again.
std::string encodeBookmark(const Bookmark& bookmark) {
    const ReadingState& state = bookmark.state;
    std::string text(kFormatLine);
    text += "\nimpronta ";
    text += hexOf(bookmark.fingerprint);
    text += '\n';
    appendLine(text, "creato", std::array{bookmark.created});
    appendLine(text, "ripresa", std::array{state.resumePointer});
    std::vector<std::int64_t> visits{static_cast<std::int64_t>(state.visits.size())};
    visits.insert(visits.end(), state.visits.begin(), state.visits.end());
    appendLine(text, "visite", visits);
    appendLine(text, "personaggi", std::array{state.values.size()});
    for (std::size_t i = 0; i < state.values.size(); ++i) {
        std::vector<std::int64_t> values{static_cast<std::int64_t>(i + 1)};
        values.insert(values.end(), state.values[i].begin(), state.values[i].end());
        appendLine(text, "valori", values);
    }
    const std::string checksum = hexOf(checksumOf(text));
    text += kChecksumKey;
    text += checksum;
    text += '\n';
    return text;
}

// Checks come in order: the prefix, the exact version line, the trailing checksum line, and the
// checksum itself. Only then is the body parsed.
std::optional<Bookmark> decodeBookmark(std::string_view text, std::string& problem) {
    if (!text.starts_with(kFormatPrefix)) {
        problem = "non è un segnalibro";
        return std::nullopt;
    }
    const std::size_t firstLineEnd = text.find('\n');
    // With no '\n' at all, firstLineEnd is npos and the whole text is compared. The message quotes
    // at most 40 characters of it.
    if (text.substr(0, firstLineEnd) != kFormatLine) {
        problem = "versione del formato non conosciuta (" +
                  std::string(text.substr(0, std::min(firstLineEnd, std::size_t{40}))) + ")";
        return std::nullopt;
    }
    // The checksum line is the last one; the file must end with its line end.
    const std::size_t lastLine = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
    if (!text.ends_with('\n') || lastLine == std::string_view::npos ||
        !text.substr(lastLine + 1).starts_with(kChecksumKey)) {
        problem = "è troncato: manca la riga di controllo finale";
        return std::nullopt;
    }
    // body keeps its last '\n'. stated is the hex digits plus the final '\n', which is dropped
    // before parseHex.
    const std::string_view body = text.substr(0, lastLine + 1);
    const std::string_view stated = text.substr(lastLine + 1 + kChecksumKey.size());
    const auto checksum = parseHex(stated.substr(0, stated.size() - 1));
    if (!checksum || *checksum != checksumOf(body)) {
        problem = "il contenuto non corrisponde alla riga di controllo";
        return std::nullopt;
    }
    return parseBody(body, problem);
}

// A leading dot is kept for save's temporary files. Bytes of 0x80 and above pass, so UTF-8 names
// are accepted.
bool isValidBookmarkName(std::string_view name) {
    if (name.empty() || name.size() > kMaxBookmarkNameLength || name.front() == '.') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// The name is not checked here; callers pass names that have been through isValidBookmarkName.
std::string bookmarkPath(const std::string& directory, std::string_view name) {
    return directory + "/" + kBookmarkFolder + "/" + std::string(name) + kBookmarkExtension;
}

// Refuses a bookmark that does not fit the old table, or any change to the characters. Otherwise
// visits start at zero at the new length, with the resume pointer at 1. Each new paragraph then
// takes the visits of the first old name that, after renaming, equals its own. Example: old {a, b,
// c} with resume 3 and new {c, a}: c's visits go to slot 0, a's to slot 1, b's are dropped, and
// the resume pointer becomes 1.
std::optional<Bookmark> carryOver(const Bookmark& start, const StoryShape& oldShape, const StoryShape& newShape,
                                  const std::map<std::string, std::string>& renamed) {
    if (start.fingerprint != oldShape.fingerprint() || start.state.visits.size() != oldShape.fileNames.size() ||
        oldShape.characterNames != newShape.characterNames || oldShape.valueCounts != newShape.valueCounts) {
        return std::nullopt;
    }
    Bookmark carried = start;
    carried.fingerprint = newShape.fingerprint();
    carried.state.visits.assign(newShape.fileNames.size(), 0);
    carried.state.resumePointer = 1;
    // The size check on start.state.visits above keeps oldIndex inside start.state.visits.
    for (std::size_t n = 0; n < newShape.fileNames.size(); ++n) {
        const auto old = std::find_if(oldShape.fileNames.begin(), oldShape.fileNames.end(), [&](const std::string& name) {
            const auto found = renamed.find(name);
            return (found == renamed.end() ? name : found->second) == newShape.fileNames[n];
        });
        if (old == oldShape.fileNames.end()) continue;
        const auto oldIndex = static_cast<std::size_t>(old - oldShape.fileNames.begin());
        carried.state.visits[n] = start.state.visits[oldIndex];
        if (static_cast<std::int64_t>(oldIndex) + 1 == start.state.resumePointer) {
            carried.state.resumePointer = static_cast<std::int32_t>(n + 1);
        }
    }
    return carried;
}

// A decoding problem is wrapped as damage. After that, the fingerprint and both counts must match
// the shape, and the message gives both sets of counts so the mismatch can be seen.
std::optional<Bookmark> readBookmark(std::string_view text, const StoryShape& shape, std::string& problem) {
    auto bookmark = decodeBookmark(text, problem);
    if (!bookmark) {
        problem = "è danneggiato (" + problem + ")";
        return std::nullopt;
    }
    if (bookmark->fingerprint != shape.fingerprint() ||
        bookmark->state.visits.size() != shape.fileNames.size() ||
        bookmark->state.values.size() != shape.characterNames.size()) {
        problem = "è di un'altra storia, o di questa prima che cambiassero i paragrafi o i personaggi "
                  "(segnalibro: " + std::to_string(bookmark->state.visits.size()) + " paragrafi, " +
                  std::to_string(bookmark->state.values.size()) + " personaggi; storia: " +
                  std::to_string(shape.fileNames.size()) + " paragrafi, " +
                  std::to_string(shape.characterNames.size()) + " personaggi)";
        return std::nullopt;
    }
    return bookmark;
}

}  // namespace bookmarks
