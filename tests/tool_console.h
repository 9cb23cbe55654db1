// A tool's console for tests: the typing given as text, the output and the
// error lines kept, the data files held in memory by the path the tool uses.
#pragma once

#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "datafiles/storage.h"
#include "tools/tool_support.h"

namespace testing_support {

class ScriptedToolConsole final : public tools::ToolConsole {
public:
    ScriptedToolConsole(std::string program, std::string typed)
        : ToolConsole(std::move(program)), input_(std::move(typed)) {}

    // The files, by the path the tool opens ("../dat/chars.dat", "main.adv").
    std::map<std::string, datafiles::MemoryFile> files;
    // Whether ../dat/ exists: a file there can be created only then.
    bool datFolderExists = true;

    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

protected:
    void write(std::string_view text) override { output_.append(text); }
    void flush() override {}
    bool lineIsOpen() const override { return !output_.empty() && output_.back() != '\n'; }
    console::ByteInput& typed() override { return input_; }
    void writeErrorLine(const std::string& line) override { errors_ += line; }
    std::unique_ptr<datafiles::Storage> openFile(const std::string& path, platform::OpenMode mode,
                                                 int& errorNumber) override {
        const auto found = files.find(path);
        if (mode == platform::OpenMode::CreateOrEmpty) {
            if (path.starts_with("../dat/") && !datFolderExists) {
                errorNumber = ENOENT;
                return nullptr;
            }
            files[path] = datafiles::MemoryFile();
        } else if (found == files.end()) {
            errorNumber = ENOENT;
            return nullptr;
        }
        return std::make_unique<FileView>(files[path]);
    }

private:
    // The tool's handle on a file the console keeps.
    class FileView final : public datafiles::Storage {
    public:
        explicit FileView(datafiles::MemoryFile& file) : file_(file) {}
        std::size_t readAt(std::int64_t offset, std::span<datafiles::Byte> out) override {
            return file_.readAt(offset, out);
        }
        bool writeAt(std::int64_t offset, std::span<const datafiles::Byte> data) override {
            return file_.writeAt(offset, data);
        }
        std::int64_t size() override { return file_.size(); }

    private:
        datafiles::MemoryFile& file_;
    };

    console::StringInput input_;
    std::string output_;
    std::string errors_;
};

}  // namespace testing_support
