/*
 * Helpers shared by the authoring tools: a magic check on the start of a data file, opening
 * chars.dat and para.dat together behind that check, and fetching one parameter's name by its
 * number.
 */
#include "tools/tool_support.h"

namespace tools {

bool magicMatches(datafiles::Storage& file) {
    std::array<datafiles::Byte, datafiles::FileHeader::kMagicSize> magic{};
    // The buffer starts zeroed, and hasMagic judges whatever bytes readAt left in it.
    file.readAt(0, magic);
    return datafiles::hasMagic(magic);
}

std::optional<CharacterFiles> openCharacterFiles(programs::Context& context, platform::OpenMode charactersMode,
                                       int& exitStatus) {
    // Failure is set first so that each early return below carries it; it becomes 0 only once both
    // files have opened and passed the check.
    exitStatus = kExitFailure;
    auto characters = context.openDataFile(kCharacterFilePath, charactersMode);
    if (!characters) return std::nullopt;
    auto parameters = context.openDataFile(kParameterFilePath, platform::OpenMode::ReadOnly);
    if (!parameters) return std::nullopt;
    // The check short-circuits, so para.dat's magic is read only when chars.dat's matches.
    if (!magicMatches(*characters) || !magicMatches(*parameters)) {
        context.print(kWrongMagicMessage);
        exitStatus = kExitWrongMagic;
        return std::nullopt;
    }
    exitStatus = 0;
    return CharacterFiles{std::move(characters), std::move(parameters)};
}

std::string parameterWord(datafiles::Storage& parameters, std::int32_t p) {
    datafiles::ParameterName name;
    // A negative p is turned away before any offset is computed.
    if (p < 0 || !datafiles::readRecord(parameters, datafiles::parameterOffset(p), name.slot)) {
        return {};
    }
    return name.word();
}

}  // namespace tools
