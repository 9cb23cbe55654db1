#include "tools/tool_support.h"

namespace tools {

void ToolConsole::report(const std::string& message) {
    output_.flush();
    // A reader's typed line end shows on the terminal and closes the line.
    const bool lineClosedByReader = answered_ && input_.lastFetched() == '\n';
    console::reportLine(program_, message, output_.lineIsOpen() && !lineClosedByReader);
}

std::optional<platform::DiskFile> ToolConsole::openDataFile(const std::string& path,
                                                             platform::OpenMode mode) {
    int errorNumber = 0;
    auto file = platform::DiskFile::open(path, mode, errorNumber);
    if (!file) {
        report("impossibile aprire il file \"" + path + "\" (" +
               datafiles::describeOpenError(errorNumber) + ")");
    }
    return file;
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
    return CastFiles{std::move(*characters), std::move(*parameters)};
}

std::string parameterWord(datafiles::Storage& parameters, std::int32_t p) {
    datafiles::ParameterName name;
    if (p < 0 || !datafiles::readRecord(parameters, datafiles::parameterOffset(p), name.slot)) {
        return {};
    }
    return name.word();
}

}  // namespace tools
