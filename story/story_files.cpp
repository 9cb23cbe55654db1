/*
 * Loads a story folder from a FileSystem into a StoryFiles value and reads names out of its data
 * files. loadStory reads main.adv, chars.dat and para.dat, the start bookmark when present, each
 * paragraph file named in main.adv's paragraph table (once per name), and then records numbered
 * .txt files in the folder that the table does not name. The name helpers decode fixed-size
 * records from in-memory bytes until a record cannot be read whole. StoryFiles' lookups never
 * fail: paragraph() hands back a shared missing-file value.
 */
#include "story/story_files.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace story {

const LoadedFile& StoryFiles::dataFile(const std::string& name) const {
    if (name == kAdventureFile) return adventure;
    if (name == kCharacterFile) return characters;
    // Any name other than main.adv or chars.dat, known or not, returns para.dat.
    return parameters;
}

const LoadedFile& StoryFiles::paragraph(const std::string& name) const {
    // One shared value with no bytes and ENOENT stands for every paragraph name that was not
    // loaded.
    static const LoadedFile kMissing{std::nullopt, ENOENT};
    const auto found = paragraphs.find(name);
    return found == paragraphs.end() ? kMissing : found->second;
}

std::vector<std::string> paragraphFileNames(const std::vector<Byte>& adventure) {
    std::vector<std::string> names;
    datafiles::MemoryFile file(adventure);
    for (std::int32_t n = 1;; ++n) {
        datafiles::ParagraphEntry::Bytes entry{};
        // Entries are read from 1 upward until one cannot be read whole; the table has no count of
        // its own here.
        if (!datafiles::readRecord(file, datafiles::entryOffset(n), entry)) break;
        names.push_back(datafiles::ParagraphEntry::decode(entry).fileNameText());
    }
    return names;
}

std::vector<std::string> characterNames(const std::vector<Byte>& characters) {
    std::vector<std::string> names;
    datafiles::MemoryFile file(characters);
    for (std::int32_t n = 1;; ++n) {
        datafiles::CharacterRecord::Bytes bytes{};
        if (!datafiles::readRecord(file, datafiles::characterOffset(n), bytes)) break;
        names.push_back(datafiles::CharacterRecord::decode(bytes).nameText());
    }
    return names;
}

std::vector<std::string> parameterNames(const std::vector<Byte>& parameters) {
    std::vector<std::string> names;
    datafiles::MemoryFile file(parameters);
    // The header count is capped at the number of value slots; a zero or negative count gives no
    // names, and a short file stops at the last whole slot.
    const std::int32_t count = std::min<std::int32_t>(datafiles::readHeader(file).count,
                                                      datafiles::CharacterRecord::kValueSlots);
    for (std::int32_t p = 0; p < count; ++p) {
        datafiles::ParameterName name;
        if (!datafiles::readRecord(file, datafiles::parameterOffset(p), name.slot)) break;
        names.push_back(name.word());
    }
    return names;
}

std::optional<std::int32_t> numberInFileName(const std::string& name) {
    constexpr std::string_view kExtension = ".txt";
    constexpr std::size_t kMostDigits = 3;
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // The size test comes before `name[digits]`, so that index is always inside the string.
    // Traces: "07-bosco.txt" has 2 digits followed by '-', giving 7; "07.txt" is exactly digits
    // plus ".txt", giving 7; "1234.txt" has too many digits; "07x.txt" has neither '-' nor the
    // bare extension.
    if (digits == 0 || digits > kMostDigits || name.size() < digits + kExtension.size() || !name.ends_with(kExtension) ||
        (name[digits] != '-' && name.size() != digits + kExtension.size())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::stoi(name.substr(0, digits)));
}

std::string resolveStoryPath(const std::string& folder, const std::string& name) {
    // Only a leading '/' counts as absolute; an empty name gives the folder followed by "/".
    if (!name.empty() && name.front() == '/') return name;
    return folder + "/" + name;
}

namespace {
LoadedFile load(platform::FileSystem& files, const std::string& path) {
    LoadedFile file;
    file.bytes = platform::readWholeFile(files, path, file.errorNumber);
    return file;
}
}  // namespace

StoryFiles loadStory(platform::FileSystem& files, const std::string& folder) {
    StoryFiles story;
    story.adventure = load(files, resolveStoryPath(folder, kAdventureFile));
    story.characters = load(files, resolveStoryPath(folder, kCharacterFile));
    story.parameters = load(files, resolveStoryPath(folder, kParameterFile));
    const std::string start = resolveStoryPath(folder, kStartBookmarkFile);
    // startBookmark stays empty only when the path is missing; a present but unreadable file is
    // kept as a LoadedFile with no bytes and its errno.
    if (files.kindOf(start, false) != platform::PathKind::Missing) story.startBookmark = load(files, start);
    // Paragraph files are loaded only when main.adv was read and carries its magic bytes, so a
    // foreign file is not read as a paragraph table.
    if (story.adventure.bytes && datafiles::hasMagic(*story.adventure.bytes)) {
        for (const std::string& name : paragraphFileNames(*story.adventure.bytes)) {
            if (story.paragraphs.count(name) == 0) story.paragraphs[name] = load(files, resolveStoryPath(folder, name));
        }
    }
    int errorNumber = 0;
    // When the folder cannot be listed, no unlisted files are recorded; for two names with the
    // same number, emplace keeps the first one listed.
    if (const auto listed = files.listFolder(folder, errorNumber)) {
        for (const std::string& name : *listed) {
            const auto number = numberInFileName(name);
            if (number && story.paragraphs.count(name) == 0) story.unlistedByNumber.emplace(*number, name);
        }
    }
    return story;
}

}  // namespace story
