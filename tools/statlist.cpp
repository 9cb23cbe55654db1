// statlist: lists the parameter names of ../dat/para.dat with their numbers.
#include "tools/tool_support.h"

using namespace datafiles;
using platform::OpenMode;

int main(int argc, char** argv) {
    static constexpr console::ProgramUsage kUsage{
        "statlist", "statlist",
        "Elenca i nomi dei valori di ../dat/para.dat con i loro numeri.\n"
        "Si avvia nella cartella lavoro/ della storia, accanto a dat/."};
    if (const auto status = console::refuseArguments(argc, argv, kUsage)) return *status;
    tools::ToolConsole console("statlist");
    auto parameters = console.openDataFile(tools::kParameterFilePath, OpenMode::ReadOnly);
    if (!parameters) return tools::kExitFailure;
    if (!tools::magicMatches(*parameters)) {
        console.print(tools::kWrongMagicMessage);
        return tools::kExitWrongMagic;
    }
    const FileHeader header = readHeader(*parameters);
    for (std::int32_t i = 0; i < header.count; ++i) {
        ParameterName name;
        if (!readRecord(*parameters, parameterOffset(i), name.slot)) {
            console.report(std::string("il file \"") + tools::kParameterFilePath + "\" contiene " +
                           std::to_string(i) + " nomi, non " +
                           std::to_string(header.count));
            break;
        }
        console.print("Parametro " + std::to_string(i) + ": " + name.word() + "\n");
    }
    return 0;
}
