// azzera: creates ../dat/chars.dat empty, discarding any characters in it.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace tools {

namespace {

// Opening with CreateOrEmpty discards any records, then only a header with a count of 0 is
// written. If the open fails, the status is kExitFailure.
int runAzzera(programs::Context& context) {
    auto characters = context.openDataFile(kCharacterFilePath, OpenMode::CreateOrEmpty);
    if (!characters) return kExitFailure;
    // A failed header write yields writeFailed's status instead of the success message.
    if (!characters->writeAt(0, FileHeader::make(0, kCharacterFileVersion).encode())) {
        return context.writeFailed(kCharacterFilePath);
    }
    characters.reset();
    context.print("\nFile inizializzato");
    return 0;
}

}  // namespace

// The program's entry holds its name, its help text and runAzzera as the handler.
const programs::Program kAzzera{{
        "azzera", "azzera",
        "Crea ../dat/chars.dat vuoto: se esiste già, tutti i personaggi sono persi.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."}, runAzzera, false, true};

}  // namespace tools
