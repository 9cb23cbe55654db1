// statlist: lists the parameter names of ../dat/para.dat with their numbers.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

namespace tools {

namespace {

int runStatlist(programs::Context& context) {
    // Read only: listing never changes para.dat.
    auto parameters = context.openDataFile(kParameterFilePath, OpenMode::ReadOnly);
    if (!parameters) return kExitFailure;
    // The magic is checked before the header is trusted; a mismatch exits with its own status.
    if (!magicMatches(*parameters)) {
        context.print(kWrongMagicMessage);
        return kExitWrongMagic;
    }
    const FileHeader header = readHeader(*parameters);
    // The header's count drives the loop, so a count of zero or less lists nothing.
    for (std::int32_t i = 0; i < header.count; ++i) {
        ParameterName name;
        // A failed read means the file ends before slot i; with a count of 5 and 3 whole slots,
        // names 0 to 2 are printed and then "contiene 3 nomi, non 5" is reported.
        if (!readRecord(*parameters, parameterOffset(i), name.slot)) {
            context.report(std::string("il file \"") + kParameterFilePath + "\" contiene " +
                           std::to_string(i) + " nomi, non " +
                           std::to_string(header.count));
            break;
        }
        context.print("Parametro " + std::to_string(i) + ": " + name.word() + "\n");
    }
    // A short file still returns 0 once the names it holds are listed.
    return 0;
}

}  // namespace

const programs::Program kStatlist{{
        "statlist", "statlist",
        "Elenca i nomi dei valori di ../dat/para.dat con i loro numeri.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."}, runStatlist, false, true};

}  // namespace tools
