// azzera: creates ../dat/chars.dat empty, discarding any characters in it.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace tools {

namespace {

int runAzzera(ToolConsole& console) {
    auto characters = console.openDataFile(kCharacterFilePath, OpenMode::CreateOrEmpty);
    if (!characters) return kExitFailure;
    if (!characters->writeAt(0, FileHeader::make(0, kCharacterFileVersion).encode())) {
        return console.writeFailed(kCharacterFilePath);
    }
    characters.reset();
    console.print("\nFile inizializzato");
    return 0;
}

}  // namespace

const Tool kAzzera{{
        "azzera", "azzera",
        "Crea ../dat/chars.dat vuoto: se esiste già, tutti i personaggi sono persi.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."}, runAzzera};

}  // namespace tools
