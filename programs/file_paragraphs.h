// Paragraph files opened through a file system, named from the current
// folder (an absolute name stays absolute), for the programs that play from
// files.
#pragma once

#include <memory>
#include <string>

#include "narrator/story.h"
#include "platform/file_system.h"

namespace programs {

class FileParagraphs final : public narrator::ParagraphLibrary {
public:
    explicit FileParagraphs(platform::FileSystem& files) : files_(files) {}

    bool open(std::string_view name, narrator::ParagraphText& text, int& errorNumber) override {
        close();
        file_ = files_.open(std::string(name), platform::OpenMode::ReadText, errorNumber);
        if (!file_) return false;
        if (text.open(*file_, errorNumber)) return true;
        close();
        return false;
    }
    void close() override { file_.reset(); }

private:
    platform::FileSystem& files_;
    std::unique_ptr<platform::OpenFile> file_;
};

}  // namespace programs
