// azzera: creates ../dat/chars.dat empty, discarding any characters in it.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

int main(int argc, char** argv) {
    static constexpr console::ProgramUsage kUsage{
        "azzera", "azzera",
        "Crea ../dat/chars.dat vuoto: se esiste già, tutti i personaggi sono persi.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."};
    if (const auto status = console::refuseArguments(argc, argv, kUsage)) return *status;
    tools::ToolConsole console("azzera");
    auto characters = console.openDataFile(tools::kCharacterFilePath, OpenMode::CreateOrEmpty);
    if (!characters) return tools::kExitFailure;
    if (!characters->writeAt(0, FileHeader::make(0, kCharacterFileVersion).encode())) {
        return console.writeFailed(tools::kCharacterFilePath);
    }
    characters->close();
    console.print("\nFile inizializzato");
    return 0;
}
