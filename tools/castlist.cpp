// castlist: lists every character of ../dat/chars.dat with its values, each
// labelled with its parameter name.
#include <algorithm>
#include <vector>

#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace tools {

namespace {

int runCastlist(programs::Context& context) {
    int exitStatus = 0;
    auto files = openCharacterFiles(context, OpenMode::ReadOnly, exitStatus);
    if (!files) return exitStatus;
    Storage& characters = *files->characters;
    Storage& parameters = *files->parameters;
    const FileHeader parameterHeader = readHeader(parameters);

    // At most 30 values are shown: a record holds no more.
    std::vector<std::string> labels;
    const std::int32_t valuesShown = std::clamp(parameterHeader.count, 0, kMaxValues);
    for (std::int32_t i = 0; i < valuesShown; ++i) {
        labels.push_back(parameterWord(parameters, i));
    }

    // A record whose name equals the last listed one is passed over.
    std::string lastListedName;
    for (std::int32_t n = 1;; ++n) {
        CharacterRecord::Bytes bytes{};
        if (!readRecord(characters, characterOffset(n), bytes)) break;
        const CharacterRecord record = CharacterRecord::decode(bytes);
        const std::string name = record.nameText();
        if (name == lastListedName) continue;
        context.print("\n" + name);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            context.print(" " + labels[i] + ":" + std::to_string(record.values[i]) + " ");
        }
        lastListedName = name;
    }
    context.print("\n\nFine Elenco");
    return 0;
}

}  // namespace

const programs::Program kCastlist{{
        "castlist", "castlist",
        "Elenca i personaggi di ../dat/chars.dat con i loro valori.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."}, runCastlist, false, true};

}  // namespace tools
