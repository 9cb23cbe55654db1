// autogioco: plays the story in the current directory N times with the real
// interpreter, answering every choice and pause at random from a seed (the
// die rolls from it too), on copies of the data files held in memory: the
// files on disk are never changed. Each reading starts from the bookmark
// "inizio", the story as its author means it to start, when there is one;
// otherwise at paragraph 1 with every visit counter at 0 and the characters
// as chars.dat holds them.
// The report lists what was never reached or shown, how often each paragraph
// was entered, the readings that met a fault with the choices that led there,
// and the range of every named value seen. The same seed gives the same report.
#include <string>
#include <vector>

#include "checker/story_check.h"
#include "common/formatted.h"
#include "common/numbers.h"
#include "narrator/codepage.h"
#include "playtest/play_test.h"
#include "programs/coverage_report.h"
#include "programs/program.h"
#include "programs/programs.h"
#include "story/reading_start.h"

namespace programs {

namespace {

bool parseNumber(const std::string& text, std::uint64_t& value) {
    const auto number = common::parseDigits(text);
    if (number) value = *number;
    return number.has_value();
}

std::string choicesText(const std::vector<std::int32_t>& choices) {
    std::string text;
    for (const std::int32_t answer : choices) text += (text.empty() ? "" : ", ") + std::to_string(answer);
    return text.empty() ? "nessuna" : text;
}

// The readings that met a fault, one line for each fault and where it was
// met, with how many readings met it and the shortest of them.
std::string faultsText(const std::vector<playtest::ReadingFault>& faults) {
    if (faults.empty()) return "\nLetture con errori: nessuna\n";
    const std::vector<playtest::FaultGroup> groups = playtest::groupFaults(faults);
    std::string text = "\nLetture con errori: " + std::to_string(faults.size()) + ", per " +
                       std::to_string(groups.size()) + (groups.size() == 1 ? " guasto\n" : " guasti\n");
    for (const playtest::FaultGroup& group : groups) {
        text += "  nel paragrafo " + std::to_string(group.paragraph) + ": " + group.message + ": " +
                std::to_string(group.readings) + (group.readings == 1 ? " lettura" : " letture") +
                "; la più breve è la lettura " + std::to_string(group.shortest.reading) + " (scelte: " +
                choicesText(group.shortest.choices) + ")\n";
    }
    return text + "Il percorso esatto fino a ogni guasto lo dà esplora (poi esplora --ripeti PASSI lo rigioca).\n";
}

int runAutogioco(Context& context) {
    const auto& arguments = context.arguments();
    playtest::PlayOptions options;
    options.seed = context.clock().secondsNow();
    narrator::Codepage codepage = narrator::Codepage::None;
    std::optional<std::string> from;  // a bookmark to start from, in place of inizio
    if (arguments.empty() || !parseNumber(arguments[0], options.readings) || options.readings == 0 ||
        options.readings > playtest::kMaxReadings) {
        return context.usageError();
    }
    for (std::size_t i = 1; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) return context.usageError();
        const std::string& value = arguments[i + 1];
        if (arguments[i] == "--seme") {
            if (!parseNumber(value, options.seed)) return context.usageError();
        } else if (arguments[i] == "--limite") {
            if (!parseNumber(value, options.entryLimit) || options.entryLimit == 0) return context.usageError();
        } else if (arguments[i] == "--codifica") {
            if (!narrator::codepageNamed(value)) return context.usageError();
            codepage = *narrator::codepageNamed(value);
        } else if (arguments[i] == "--da") {
            if (from || !bookmarks::isValidBookmarkName(value)) return context.usageError();
            from = value;
        } else {
            return context.usageError();
        }
    }

    if (context.startedAboveTheStory()) return kExitFailure;
    const story::StoryFiles files = story::loadStory(context.files(), ".");
    const checker::StoryCheck check = checker::checkStory(files, codepage);
    if (!check.dataFilesReadable) {
        for (const auto& diagnostic : check.diagnostics) {
            if (diagnostic.severity == checker::Severity::Error) context.report(checker::formatDiagnostic(diagnostic));
        }
        return kExitFailure;
    }
    playtest::PlayFiles start{*files.adventure.bytes, *files.characters.bytes, *files.parameters.bytes};
    std::string problem;
    const story::ReadingStart started =
        story::prepareReadingStart(context.files(), start.adventure, start.characters, problem, from);
    if (started == story::ReadingStart::Refused) {
        context.report(problem);
        return kExitFailure;
    }
    if (const auto differences = story::startCastDifferences(files); !differences.empty() && !from) {
        context.report("avviso: " + story::describeCastDifferences(differences));
    }
    const std::vector<std::string> characterNames = story::characterNames(start.characters);
    const playtest::PlayResults results = playtest::playTest(check, start, options);

    context.print(common::formatted("autogioco: %llu letture, seme %llu, al massimo %llu paragrafi per lettura\n",
                                    static_cast<unsigned long long>(options.readings),
                                    static_cast<unsigned long long>(options.seed),
                                    static_cast<unsigned long long>(options.entryLimit)));
    context.print(story::describeReadingStart(started, from) + "\n");
    context.print(common::formatted("Letture concluse: %llu; interrotte al limite: %llu; con errori: %zu\n",
                                    static_cast<unsigned long long>(results.finished),
                                    static_cast<unsigned long long>(results.interrupted), results.faults.size()));

    std::vector<ParagraphNamed> unreached;
    std::vector<SectionNamed> hidden;
    for (const auto& paragraph : check.paragraphs) {
        if (results.entries.count(paragraph.number) == 0) unreached.push_back({paragraph.number, paragraph.fileName});
        for (const auto& section : paragraph.scan.sections) {
            if (results.shownSections.count({paragraph.number, section.position.offset}) != 0) continue;
            hidden.push_back({paragraph.fileName, section.position.line, section.position.column, paragraph.number,
                              section.letter});
        }
    }
    context.print(neverEnteredText(unreached));
    context.print(neverShownText(hidden));

    context.print("\nIngressi per paragrafo:\n");
    for (const auto& paragraph : check.paragraphs) {
        const auto found = results.entries.find(paragraph.number);
        context.print("  " + std::to_string(paragraph.number) + " " + paragraph.fileName + ": " +
                      std::to_string(found == results.entries.end() ? 0 : found->second) + "\n");
    }

    context.print(faultsText(results.faults));

    std::vector<ValueRangeNamed> ranges;
    for (const auto& [key, range] : results.ranges) {
        ranges.push_back({key.first, narrator::toUtf8(characterNames[static_cast<std::size_t>(key.first - 1)], codepage),
                          narrator::toUtf8(check.parameterNames[key.second], codepage), range.low, range.high});
    }
    context.print(valueRangesText(ranges));
    return results.faults.empty() ? 0 : kExitFailure;
}

}  // namespace

const Program kAutogioco{
    {"autogioco", "autogioco LETTURE [--seme S] [--limite N] [--da SEGNALIBRO] [--codifica CODIFICA]",
     "Gioca la storia della cartella corrente LETTURE volte a caso, in memoria (i\n"
     "file non cambiano), e riferisce che cosa non si raggiunge mai, le letture che\n"
     "finiscono in un guasto e l'intervallo di ogni valore. Si avvia in dat/.\n"
     "  --seme S             lo stesso seme dà lo stesso resoconto\n"
     "  --limite N           paragrafi al massimo per lettura (10000)\n"
     "  --da SEGNALIBRO      ogni lettura parte da quel segnalibro invece che da inizio\n"
     "  --codifica C         la storia è scritta nella codifica C (cp850, cp437,\n"
     "                       cp1252, latin1): i nomi sono mostrati in UTF-8"},
    runAutogioco,
    true};

}  // namespace programs
