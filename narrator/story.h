// The files of one story as the interpreter sees them: the three data files
// and the paragraph text files named in the paragraph table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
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

// Paragraph files held in memory (the explorer, the play-tester, the web
// page, tests). A paragraph is opened at every entry, so names are found in
// an open-addressing table of their own rather than through a map's nodes.
class MemoryParagraphs final : public ParagraphLibrary {
public:
    // A later add of the same name replaces the text.
    void add(const std::string& name, std::vector<unsigned char> bytes);
    // A file that exists but could not be read, and why: opening it fails
    // with that reason rather than as a missing file (unless it is added
    // with its text).
    void addUnreadable(const std::string& name, int errorNumber);
    bool open(std::string_view name, ParagraphText& text, int& errorNumber) override;

private:
    struct File {
        std::string name;
        bool readable = false;
        std::vector<unsigned char> bytes;
        int errorNumber = 0;
    };
    static std::uint64_t hashOf(std::string_view name);
    File* find(std::string_view name);
    File& fileNamed(const std::string& name);
    void growTable();

    std::vector<File> files_;
    std::vector<std::uint32_t> slots_;  // a file's place plus one; 0 is free
};

struct Story {
    datafiles::Storage& adventure;   // main.adv
    datafiles::Storage& characters;  // chars.dat
    datafiles::Storage& parameters;  // para.dat
    ParagraphLibrary& paragraphs;
};

}  // namespace narrator
