// Paragraph files on disk, named relative to the current directory (an
// absolute name stays absolute), for the programs that play from files.
#pragma once

#include <optional>
#include <string>

#include "narrator/story.h"
#include "platform/files.h"

namespace narrator {

class DiskParagraphs final : public ParagraphLibrary {
public:
    bool open(const std::string& name, ParagraphText& text, int& errorNumber) override {
        close();
        file_ = platform::DiskFile::open(name, platform::OpenMode::ReadText, errorNumber);
        if (!file_) return false;
        if (text.open(*file_, errorNumber)) return true;
        close();
        return false;
    }
    void close() override { file_.reset(); }

private:
    std::optional<platform::DiskFile> file_;
};

}  // namespace narrator
