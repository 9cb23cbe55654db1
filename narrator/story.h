// The files of one story as the interpreter sees them: the three data files
// and the paragraph text files named in the paragraph table.
#pragma once

#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "datafiles/storage.h"
#include "narrator/paragraph_text.h"

namespace narrator {

// Opens paragraph text files by the name stored in the paragraph table.
class ParagraphLibrary {
public:
    virtual ~ParagraphLibrary() = default;
    // Opens name into text; false (with errno) when there is no such file.
    virtual bool open(std::string_view name, ParagraphText& text, int& errorNumber) = 0;
    // Closes the file last opened, once text has let it go.
    virtual void close() {}
};

// Paragraph files held in memory (the fuzz target, the play-tester, tests).
class MemoryParagraphs final : public ParagraphLibrary {
public:
    void add(const std::string& name, std::vector<unsigned char> bytes) {
        files_[name] = std::move(bytes);
    }
    // A file that exists but could not be read, and why: opening it fails
    // with that reason rather than as a missing file.
    void addUnreadable(const std::string& name, int errorNumber) { unreadable_[name] = errorNumber; }
    bool open(std::string_view name, ParagraphText& text, int& errorNumber) override;

private:
    // Looked up by a view of the name, with no string made for it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    template <typename T>
    using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;
    ByName<std::vector<unsigned char>> files_;
    ByName<int> unreadable_;
};

struct Story {
    datafiles::Storage& adventure;   // main.adv
    datafiles::Storage& characters;  // chars.dat
    datafiles::Storage& parameters;  // para.dat
    ParagraphLibrary& paragraphs;
};

}  // namespace narrator
