/*
 * Builds the binary story files the tests need (main.adv, chars.dat and para.dat) from plain
 * descriptions, and writes them to disk, to a list of name and byte pairs, or to in-memory
 * StoryFiles. Each file is a FileHeader with a count and a version string, followed by fixed-size
 * records encoded by the datafiles types. main.adv also carries a four-byte resume pointer between
 * its header and its paragraph entries. writeStory, storyFileBytes and storyInMemory lay out the
 * same set of files from a StoryText, with every paragraph's visits at 0. TempDir gives a test a
 * fresh directory and removes it, contents included, when it goes out of scope.
 */
#include "story_builder.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

using datafiles::CharacterRecord;
using datafiles::FileHeader;
using datafiles::ParagraphEntry;
using datafiles::ParameterName;

// Generic over any byte range with begin and end, here both arrays and vectors.
static void append(Bytes& out, const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes headerBytes(std::int32_t count, const std::string& version) {
    Bytes out;
    append(out, FileHeader::make(count, version).encode());
    return out;
}

Bytes adventureBytes(const std::vector<Paragraph>& paragraphs, std::int32_t resumePointer,
                     const std::string& version) {
    // The header's count is the number of entries that follow; the version string is the caller's.
    Bytes out = headerBytes(static_cast<std::int32_t>(paragraphs.size()), version);
    // Four-byte resume pointer between the header and the first entry, encoded by storeInt32.
    std::array<unsigned char, 4> pointer{};
    datafiles::storeInt32(pointer, resumePointer);
    append(out, pointer);
    for (const Paragraph& paragraph : paragraphs) {
        ParagraphEntry entry;
        // Names longer than the entry's field are cut to fit; the field's unused bytes keep the
        // value the ParagraphEntry constructor gives them.
        std::copy_n(paragraph.fileName.begin(),
                    std::min(paragraph.fileName.size(), ParagraphEntry::kFileNameSize),
                    entry.fileName.begin());
        entry.visits = paragraph.visits;
        append(out, entry.encode());
    }
    return out;
}

Bytes characterRecordBytes(const Character& character) {
    CharacterRecord record;
    // At most kNameSize - 1 bytes are copied, so the last byte of the name field is never written
    // by the copy.
    std::copy_n(character.name.begin(),
                std::min(character.name.size(), CharacterRecord::kNameSize - 1),
                record.name.begin());
    // A negative valueCount means "as many as given"; withTenValues sets it above the number of
    // values given.
    record.valueCount = character.valueCount >= 0
                            ? character.valueCount
                            : static_cast<std::int32_t>(character.values.size());
    // Values past kValueSlots are dropped; slots past the given values keep the record's defaults.
    for (std::size_t k = 0; k < character.values.size() && k < CharacterRecord::kValueSlots; ++k) {
        record.values[k] = character.values[k];
    }
    Bytes out;
    append(out, record.encode());
    return out;
}

Bytes characterFileBytes(const std::vector<Character>& characters) {
    // chars.dat and para.dat use fixed versions, ".0002" and ".0003"; only main.adv takes one from
    // the caller.
    Bytes out = headerBytes(static_cast<std::int32_t>(characters.size()), ".0002");
    for (const Character& character : characters) append(out, characterRecordBytes(character));
    return out;
}

Bytes parameterFileBytes(const std::vector<std::string>& words) {
    Bytes out = headerBytes(static_cast<std::int32_t>(words.size()), ".0003");
    // Each word becomes a fixed-size slot, so the file is the header followed by count slots.
    for (const std::string& word : words) append(out, ParameterName::fromWord(word).slot);
    return out;
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Example: with 8 bytes, offset 4 reads the last four, while offset 5 needs bytes up to 9 and
// throws.
std::int32_t int32At(const Bytes& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) throw std::out_of_range("int32At past the end");
    return datafiles::loadInt32(std::span(bytes).subspan(offset, 4));
}

TempDir::TempDir() {
    // Shared by every TempDir in the process; the pid keeps separate test processes apart.
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("story-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter++));
        // create_directory returns false when the path already exists, so the loop moves on to the
        // next number until it makes a new one.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    // The owner's permissions are added back first, so a test that took them away from the
    // directory does not block its removal; errors are swallowed so the destructor never throws.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    // Truncates any existing file; a failed open also leaves the stream failed, so the single
    // check covers both open and write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, toBytes(text));
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened throws instead of reading as
    // empty.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Paragraph files are written under their own names, and main.adv lists them in the same order
// with visits at 0.
void writeStory(const std::filesystem::path& directory, const StoryText& story) {
    std::vector<Paragraph> entries;
    for (const auto& [name, text] : story.paragraphTexts) {
        entries.push_back({name, 0});
        writeFile(directory / name, text);
    }
    writeFile(directory / "main.adv", adventureBytes(entries, story.resumePointer, story.version));
    writeFile(directory / "chars.dat", characterFileBytes(story.characters));
    writeFile(directory / "para.dat", parameterFileBytes(story.parameters));
}

// Same files as writeStory, returned as paragraphs in order followed by main.adv, chars.dat and
// para.dat.
std::vector<std::pair<std::string, Bytes>> storyFileBytes(const StoryText& story) {
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<Paragraph> entries;
    for (const auto& [name, text] : story.paragraphTexts) {
        entries.push_back({name, 0});
        files.emplace_back(name, toBytes(text));
    }
    files.emplace_back("main.adv", adventureBytes(entries, story.resumePointer, story.version));
    files.emplace_back("chars.dat", characterFileBytes(story.characters));
    files.emplace_back("para.dat", parameterFileBytes(story.parameters));
    return files;
}

story::StoryFiles storyInMemory(const StoryText& story) {
    story::StoryFiles files;
    std::vector<Paragraph> entries;
    for (const auto& [name, text] : story.paragraphTexts) {
        entries.push_back({name, 0});
        // Keyed by name: if two paragraphs share a name the later text wins, while main.adv still
        // lists both entries. The 0 is the read error number of a successful read.
        files.paragraphs[name] = {toBytes(text), 0};
    }
    files.adventure = {adventureBytes(entries, story.resumePointer, story.version), 0};
    files.characters = {characterFileBytes(story.characters), 0};
    files.parameters = {parameterFileBytes(story.parameters), 0};
    return files;
}

}  // namespace testing_support
