/*
 * Builds the shared usage, version and report texts as strings without writing them, so a caller
 * can send them wherever it likes; each text ends with a line end.
 */
#include "console/program_texts.h"

#ifndef TALEWISE_VERSION
#define TALEWISE_VERSION "dev"
#endif

namespace console {

std::string usageText(const ProgramUsage& usage) {
    std::string text = "uso: " + std::string(usage.synopsis) + "\n";
    text += usage.summary;
    // An empty summary adds no line.
    if (!usage.summary.empty() && usage.summary.back() != '\n') text += "\n";
    text += "  -h, --help           mostra questo aiuto\n"
            "  --version            mostra la versione\n";
    return text;
}

std::string versionText(std::string_view name) {
    return std::string(name) + " (Talewise) " TALEWISE_VERSION "\n";
}

std::string reportLineText(std::string_view program, std::string_view message, bool lineIsOpen) {
    std::string line = lineIsOpen ? "\n" : "";
    line += program;
    line += ": ";
    line += message;
    line += "\n";
    return line;
}

}  // namespace console
