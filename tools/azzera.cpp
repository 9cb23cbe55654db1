// azzera: creates ../dat/chars.dat empty, discarding any characters in it.
#include "tools/tool_support.h"

using namespace datafiles;

int main() {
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
