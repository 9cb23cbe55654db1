// verifica: checks the story in the current folder without changing it.
// One line per problem, FILE:LINE:COL: errore|avviso: ..., then a summary;
// exit status 1 when there is an error. "verifica --mappa" writes the story
// map as Graphviz DOT instead.
#include "checker/story_check.h"
#include "programs/program.h"
#include "programs/programs.h"

namespace programs {

namespace {

int runVerifica(Context& context) {
    bool map = false;
    narrator::Codepage codepage = narrator::Codepage::None;
    const auto& arguments = context.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--mappa") {
            map = true;
        } else if (arguments[i] == "--codifica" && i + 1 < arguments.size() && narrator::codepageNamed(arguments[i + 1])) {
            codepage = *narrator::codepageNamed(arguments[++i]);
        } else {
            return context.usageError();
        }
    }
    if (context.startedAboveTheStory()) return kExitFailure;
    const checker::StoryCheck check = checker::checkStory(story::loadStory(context.files(), "."), codepage);
    if (map) {
        if (!check.dataFilesReadable) {
            for (const auto& diagnostic : check.diagnostics) {
                context.printError(checker::formatDiagnostic(diagnostic) + "\n");
            }
            return kExitFailure;
        }
        context.print(checker::storyMap(check));
        return 0;
    }
    for (const auto& diagnostic : check.diagnostics) context.print(checker::formatDiagnostic(diagnostic) + "\n");
    context.print("verifica: " + checker::summaryLine(check) + "\n");
    return check.errors > 0 ? kExitFailure : 0;
}

}  // namespace

const Program kVerifica{
    {"verifica", "verifica [--mappa] [--codifica CODIFICA]",
     "Controlla la storia della cartella corrente senza cambiarla: un problema per\n"
     "riga (FILE:RIGA:COLONNA: errore|avviso: ...), poi il riepilogo. Esce con 1 se\n"
     "c'è almeno un errore. Si avvia nella cartella dat/ della storia.\n"
     "  --mappa              scrive la mappa della storia per Graphviz (dot -Tsvg)\n"
     "  --codifica C         i paragrafi sono scritti nella codifica C (cp850, cp437,\n"
     "                       cp1252, latin1) e non in UTF-8"},
    runVerifica,
    true};

}  // namespace programs
