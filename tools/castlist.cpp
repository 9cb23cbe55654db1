// castlist: lists every character of ../dat/chars.dat with its values, each
// labelled with its parameter name.
#include <algorithm>
#include <vector>

#include "tools/tool_support.h"

using namespace datafiles;
using platform::DiskFile;
using platform::OpenMode;

int main(int argc, char** argv) {
    static constexpr console::ProgramUsage kUsage{
        "castlist", "castlist",
        "Elenca i personaggi di ../dat/chars.dat con i loro valori.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."};
    if (const auto status = console::refuseArguments(argc, argv, kUsage)) return *status;
    tools::ToolConsole console("castlist");
    int exitStatus = 0;
    auto files = tools::openCastFiles(console, OpenMode::ReadOnly, exitStatus);
    if (!files) return exitStatus;
    DiskFile& characters = files->characters;
    DiskFile& parameters = files->parameters;
    const FileHeader parameterHeader = readHeader(parameters);

    // At most 30 values are shown: a record holds no more.
    std::vector<std::string> labels;
    const std::int32_t valuesShown = std::clamp(parameterHeader.count, 0, tools::kMaxValues);
    for (std::int32_t i = 0; i < valuesShown; ++i) {
        labels.push_back(tools::parameterWord(parameters, i));
    }

    // A record whose name equals the last listed one is passed over.
    std::string lastListedName;
    for (std::int32_t n = 1;; ++n) {
        CharacterRecord::Bytes bytes{};
        if (!readRecord(characters, characterOffset(n), bytes)) break;
        const CharacterRecord record = CharacterRecord::decode(bytes);
        const std::string name = record.nameText();
        if (name == lastListedName) continue;
        console.print("\n" + name);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            console.print(" " + labels[i] + ":" + std::to_string(record.values[i]) + " ");
        }
        lastListedName = name;
    }
    console.print("\n\nFine Elenco");
    return 0;
}
