/*
 * Converts between a plain-text cast, one "Name: value value ..." line per character, and the
 * bytes of chars.dat. parseCastText checks each line and returns the characters in order, or
 * nothing plus a problem naming the line. characterFileOf turns that list into a header and one
 * fixed-size record per character. castTextOf reads records back into text whose first line is a
 * '#' comment listing the value names, which parseCastText skips.
 */
#include "tools/cast_text.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "datafiles/storage.h"

namespace tools {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines ending in "\r\n" parse like
// lines ending in "\n". A blank-only text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<std::vector<CastLine>> parseCastText(std::string_view text, std::size_t namedValues,
                                                   std::string& problem) {
    std::vector<CastLine> cast;
    std::set<std::string> names;
    std::size_t lineNumber = 0;
    // end is clamped to the text's size so a last line without '\n' is still read; start then
    // passes the size and ends the loop. For "A: 1\nB: 2" the lines are "A: 1" and "B: 2".
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // Skipped blank and '#' lines still count, so the number in a problem matches the line in
        // the author's text.
        if (line.empty() || line.front() == '#') continue;
        const auto fail = [&](const std::string& what) {
            problem = "riga " + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        };
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return fail("manca ':' dopo il nome (Nome: valore valore ...)");
        CastLine character{std::string(trimmed(line.substr(0, colon))), {}};
        if (character.name.empty()) return fail("il nome è vuoto");
        // At most kNameSize - 1 bytes are accepted, one less than the record's name field.
        if (character.name.size() >= datafiles::CharacterRecord::kNameSize) {
            return fail("il nome \"" + character.name + "\" supera i " +
                        std::to_string(datafiles::CharacterRecord::kNameSize - 1) + " byte di chars.dat");
        }
        // Names are compared byte for byte, so "Eroe" and "eroe" are two different characters, but
        // a second "Eroe" fails.
        if (!names.insert(character.name).second) return fail("il personaggio \"" + character.name + "\" c'è già");
        std::string_view values = line.substr(colon + 1);
        for (;;) {
            values = trimmed(values);
            if (values.empty()) break;
            const std::size_t blank = std::min(values.find_first_of(" \t"), values.size());
            const std::string_view word = values.substr(0, blank);
            std::int32_t value = 0;
            // The whole word must parse: "5x" and "+5" fail, "-3" is accepted, and a number
            // outside the int32 range fails through from_chars' error.
            const auto [at, error] = std::from_chars(word.data(), word.data() + word.size(), value);
            if (error != std::errc() || at != word.data() + word.size()) {
                return fail(std::string("\"").append(word).append("\" non è un numero intero"));
            }
            character.values.push_back(value);
            values = values.substr(blank);
        }
        // Fewer values than para.dat names are accepted; only more fail.
        if (character.values.size() > namedValues) {
            return fail("\"" + character.name + "\" ha " + std::to_string(character.values.size()) +
                        " valori, ma para.dat ne nomina " + std::to_string(namedValues));
        }
        cast.push_back(std::move(character));
    }
    return cast;
}

std::vector<datafiles::Byte> characterFileOf(const std::vector<CastLine>& cast, std::size_t namedValues) {
    const auto header =
        datafiles::FileHeader::make(static_cast<std::int32_t>(cast.size()), datafiles::kCharacterFileVersion).encode();
    std::vector<datafiles::Byte> bytes(header.begin(), header.end());
    for (const CastLine& character : cast) {
        datafiles::CharacterRecord record;
        std::copy(character.name.begin(), character.name.end(), record.name.begin());
        // Every record gets the count of named values, however many values its line gave.
        record.valueCount = static_cast<std::int32_t>(namedValues);
        std::copy(character.values.begin(), character.values.end(), record.values.begin());
        const auto encoded = record.encode();
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

std::string castTextOf(const std::vector<datafiles::Byte>& characters, const std::vector<std::string>& valueNames) {
    std::string text = "# Nome:";
    for (const std::string& name : valueNames) text.append(" ").append(name);
    text += "\n";
    datafiles::MemoryFile file(characters);
    // Records are read from n = 1 until readRecord fails, so the loop ends at the end of the
    // bytes, not at the header's count.
    for (std::int32_t n = 1;; ++n) {
        datafiles::CharacterRecord::Bytes bytes{};
        if (!datafiles::readRecord(file, datafiles::characterOffset(n), bytes)) break;
        const auto record = datafiles::CharacterRecord::decode(bytes);
        text += record.nameText() + ":";
        // Each line shows as many values as there are names, capped at the record's slot count.
        const std::size_t count = std::min(valueNames.size(), datafiles::CharacterRecord::kValueSlots);
        for (std::size_t v = 0; v < count; ++v) text.append(" ").append(std::to_string(record.values[v]));
        text += "\n";
    }
    return text;
}

}  // namespace tools
