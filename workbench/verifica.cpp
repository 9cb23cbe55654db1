// verifica: checks the story in the current directory without changing it.
// One line per problem, FILE:LINE:COL: errore|avviso: ..., then a summary;
// exit status 1 when there is an error. "verifica --mappa" writes the story
// map as Graphviz DOT instead.
#include <cstdio>
#include <cstring>

#include "console/program.h"
#include "workbench/story_check.h"

namespace {
constexpr console::ProgramUsage kUsage{
    "verifica", "verifica [--mappa] [--codifica CODIFICA]",
    "Controlla la storia della cartella corrente senza cambiarla: un problema per\n"
    "riga (FILE:RIGA:COLONNA: errore|avviso: ...), poi il riepilogo. Esce con 1 se\n"
    "c'è almeno un errore. Si avvia nella cartella dat/ della storia.\n"
    "  --mappa              scrive la mappa della storia per Graphviz (dot -Tsvg)\n"
    "  --codifica C         i paragrafi sono scritti nella codifica C (cp850, cp437,\n"
    "                       cp1252, latin1) e non in UTF-8"};
}  // namespace

int main(int argc, char** argv) {
    if (const auto status = console::answerStandardOptions(argc, argv, kUsage)) return *status;
    console::prepareStandardStreams();
    bool map = false;
    narrator::Codepage codepage = narrator::Codepage::None;
    // --mappa may appear anywhere; any other argument than it or a valid --codifica pair gives a
    // usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mappa") == 0) {
            map = true;
        } else if (std::strcmp(argv[i], "--codifica") == 0 && i + 1 < argc && narrator::codepageNamed(argv[i + 1])) {
            codepage = *narrator::codepageNamed(argv[++i]);
        } else {
            return console::usageError(kUsage);
        }
    }
    // The check runs once and feeds both the map and the diagnostic listing.
    const workbench::StoryCheck check = workbench::checkStory(".", codepage);
    if (map) {
        // Without readable data files there is no map to draw; the diagnostics go to stderr so
        // stdout carries only DOT text.
        if (!check.dataFilesReadable) {
            for (const auto& diagnostic : check.diagnostics) {
                std::fprintf(stderr, "%s\n", workbench::formatDiagnostic(diagnostic).c_str());
            }
            return 1;
        }
        // In map mode the diagnostics are not printed and warnings or errors do not change the
        // exit status.
        std::fputs(workbench::storyMap(check).c_str(), stdout);
        return 0;
    }
    for (const auto& diagnostic : check.diagnostics) {
        std::printf("%s\n", workbench::formatDiagnostic(diagnostic).c_str());
    }
    std::printf("verifica: %s\n", workbench::summaryLine(check).c_str());
    // Warnings alone leave the exit status at 0.
    return check.errors > 0 ? 1 : 0;
}
