#include "tools/tool_support.h"

namespace tools {

void ToolConsole::report(const std::string& message) {
    flush();
    // A reader's typed line end shows on the terminal and closes the line.
    const bool lineClosedByReader = answered_ && typed().lastFetched() == '\n';
    writeErrorLine(console::reportLineText(program_, message, lineIsOpen() && !lineClosedByReader));
}

std::unique_ptr<datafiles::Storage> ToolConsole::openDataFile(const std::string& path, platform::OpenMode mode) {
    int errorNumber = 0;
    auto file = openFile(path, mode, errorNumber);
    if (!file) {
        report("impossibile aprire il file \"" + path + "\" (" +
               datafiles::describeOpenError(errorNumber) + ")");
    }
    return file;
}

StandardToolConsole::StandardToolConsole(std::string program) : ToolConsole(std::move(program)) {
    console::prepareStandardStreams();
}

void StandardToolConsole::writeErrorLine(const std::string& line) {
    platform::writeWholeStream(platform::kStandardError, line.data(), line.size());
}

std::unique_ptr<datafiles::Storage> StandardToolConsole::openFile(const std::string& path, platform::OpenMode mode,
                                                                  int& errorNumber) {
    auto file = platform::DiskFile::open(path, mode, errorNumber);
    if (!file) return nullptr;
    return std::make_unique<platform::DiskFile>(std::move(*file));
}

const Tool* findTool(std::string_view name) {
    for (const Tool* tool : {&kStatdefs, &kStatlist, &kAzzera, &kCastedit, &kCastlist, &kVisitreset}) {
        if (tool->usage.name == name) return tool;
    }
    return nullptr;
}

int ToolConsole::writeFailed(const std::string& path) {
    report("impossibile scrivere nel file \"" + path + "\"");
    return kExitFailure;
}

bool magicMatches(datafiles::Storage& file) {
    std::array<datafiles::Byte, datafiles::FileHeader::kMagicSize> magic{};
    file.readAt(0, magic);
    return datafiles::hasMagic(magic);
}

std::optional<CastFiles> openCastFiles(ToolConsole& console, platform::OpenMode charactersMode,
                                       int& exitStatus) {
    exitStatus = kExitFailure;
    auto characters = console.openDataFile(kCharacterFilePath, charactersMode);
    if (!characters) return std::nullopt;
    auto parameters = console.openDataFile(kParameterFilePath, platform::OpenMode::ReadOnly);
    if (!parameters) return std::nullopt;
    if (!magicMatches(*characters) || !magicMatches(*parameters)) {
        console.print(kWrongMagicMessage);
        exitStatus = kExitWrongMagic;
        return std::nullopt;
    }
    exitStatus = 0;
    return CastFiles{std::move(characters), std::move(parameters)};
}

std::string parameterWord(datafiles::Storage& parameters, std::int32_t p) {
    datafiles::ParameterName name;
    if (p < 0 || !datafiles::readRecord(parameters, datafiles::parameterOffset(p), name.slot)) {
        return {};
    }
    return name.word();
}

}  // namespace tools
