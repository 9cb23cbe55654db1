// esplora: explores every state a reader of the story in the current
// directory can reach, with the real interpreter on copies of the files in
// memory (the files on disk are never changed), and reports where readings
// end, the faults they can meet, where a reader is trapped, what can never
// be reached or shown, and the range of every named value; with --ripeti it
// replays one path and shows what the reader sees.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "checker/story_check.h"
#include "common/formatted.h"
#include "common/numbers.h"
#include "explorer/exploration.h"
#include "narrator/codepage.h"
#include "nlohmann/json.hpp"
#include "programs/coverage_report.h"
#include "programs/program.h"
#include "programs/programs.h"
#include "story/reading_start.h"

namespace programs {

namespace {

using datafiles::Byte;
using explorer::ExplorationReport;
using explorer::Outcome;
using explorer::OutcomeKind;
using explorer::Path;

// Indices of states are 31-bit: more than this would not fit.
constexpr std::uint64_t kMostStates = 1'000'000'000;
// An exploration that stopped before it was complete, with nothing found:
// not a proof, and not a failure either.
constexpr int kExitIncomplete = 3;
// Bytes in a megabyte (1024 × 1024). It converts --memoria to bytes, rounds reports up in
// megabytesUp, and caps --memoria at UINT64_MAX divided by itself, so the later multiplication
// back to bytes cannot overflow.
constexpr std::uint64_t kBytesPerMegabyte = 1024 * 1024;
// The memory allowed when --memoria does not say: this share of the
// machine's memory, in tenths.
constexpr std::uint64_t kMemoryShareTenths = 6;


// The options as parsed from the command line. The defaults describe a full exploration with every
// reduction on, no goals, no replay and no code page.
struct Arguments {
    bool json = false;
    bool probabilities = false;
    // Starts from the explorer's own default limit, so leaving out --limite keeps whatever
    // ExplorationOptions chooses.
    std::uint64_t limit = explorer::ExplorationOptions{}.stateLimit;
    // Records that --limite was written, which a value equal to the default could not show. It
    // makes --ripeti refuse the option and it sets refuseLimitPastMemory.
    bool limitGiven = false;
    std::uint64_t memoryMegabytes = 0;  // 0: a share of the machine's
    // Cleared by --senza-riduzioni; the next three are each cleared by one value of
    // --senza-riduzione, which may be given more than once.
    bool reduce = true;
    bool leaveOutUnread = true;
    bool leaveOutDead = true;
    bool trimCounters = true;
    // Paragraph numbers from --obiettivo, in the order given, at most explorer::kMostGoals of
    // them; a repeated number is not refused here.
    std::vector<std::int32_t> goals;
    // When set, runEsplora replays this path and explores nothing.
    std::optional<Path> replay;
    std::optional<std::string> from;  // a bookmark to start from, in place of inizio
    // Stays None unless --codifica names a known code page.
    narrator::Codepage codepage = narrator::Codepage::None;
};

// The value after an option, or nothing (with the problem) when there is
// none.
const std::string* valueOf(const std::vector<std::string>& words, std::size_t& i, std::string& problem) {
    // Moves i onto the value, so the loop in parseArguments skips it. For {"--limite","5"} with i
    // = 0 it returns "5" and leaves i at 1, and the loop goes on at 2. When the option is the last
    // word, i is unchanged.
    if (i + 1 < words.size()) return &words[++i];
    problem = words[i] + " vuole un valore";
    return nullptr;
}

// A whole number from low to high, or nothing with the problem in words.
std::optional<std::uint64_t> countIn(const std::string& option, const std::string& value, std::uint64_t low,
                                     std::uint64_t high, const char* what, std::string& problem) {
    // Only a parsed number inside [low, high] is accepted. The message tells the two failures
    // apart: "--limite 0" with low 1 parses to 0 and is "fuori da lì", while "--limite abc" is
    // "non è un numero intero".
    const auto number = common::parseDigits(value);
    if (number && *number >= low && *number <= high) return number;
    problem = option + " vuole " + what + ", un numero intero da " + std::to_string(low) + " a " +
              std::to_string(high) + ": " + inQuotes(value) + (number ? " è fuori da lì" : " non è un numero intero");
    return std::nullopt;
}

// False for arguments that are not understood: with the problem in words
// when an option's value is wrong, with none for an unknown option.
bool parseArguments(const std::vector<std::string>& words, Arguments& arguments, std::string& problem) {
    // Words are read left to right. A repeated --limite, --memoria or --codifica keeps its last
    // value, --obiettivo accumulates, and a second --da is refused.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--json") {
            arguments.json = true;
        } else if (option == "--probabilita") {
            arguments.probabilities = true;
        } else if (option == "--senza-riduzioni") {
            arguments.reduce = false;
        } else if (option == "--limite" || option == "--memoria" || option == "--obiettivo" ||
                   option == "--senza-riduzione" || option == "--ripeti" || option == "--codifica" || option == "--da") {
            // Every option in this group needs a value. With none, parsing stops here with the
            // problem already written.
            const std::string* value = valueOf(words, i, problem);
            if (value == nullptr) return false;
            if (option == "--limite") {
                const auto limit = countIn(option, *value, 1, kMostStates, "il numero di stati", problem);
                if (!limit) return false;
                arguments.limit = *limit;
                arguments.limitGiven = true;
            } else if (option == "--memoria") {
                const auto megabytes =
                    countIn(option, *value, 1, UINT64_MAX / kBytesPerMegabyte, "i MB concessi", problem);
                if (!megabytes) return false;
                arguments.memoryMegabytes = *megabytes;
            } else if (option == "--obiettivo") {
                // Bounded by INT32_MAX, so the cast to std::int32_t when the goal is stored loses
                // nothing.
                const auto goal = countIn(option, *value, 1, INT32_MAX, "il numero di un paragrafo", problem);
                if (!goal) return false;
                // Checked before the push, so exactly kMostGoals goals are accepted and one more
                // is refused.
                if (arguments.goals.size() >= explorer::kMostGoals) {
                    problem = "al massimo " + std::to_string(explorer::kMostGoals) + " obiettivi";
                    return false;
                }
                arguments.goals.push_back(static_cast<std::int32_t>(*goal));
            } else if (option == "--senza-riduzione") {
                if (*value == "valori-non-letti") {
                    arguments.leaveOutUnread = false;
                } else if (*value == "valori-morti") {
                    arguments.leaveOutDead = false;
                } else if (*value == "visite") {
                    arguments.trimCounters = false;
                } else {
                    problem = option + " vuole valori-non-letti, valori-morti o visite, non " + inQuotes(*value);
                    return false;
                }
            } else if (option == "--ripeti") {
                // An empty optional means the text did not parse as a path.
                arguments.replay = explorer::parsePath(*value);
                if (!arguments.replay) {
                    problem = option + " vuole passi come \"1:s2 4:d6\" (paragrafo:s e l'opzione, o paragrafo:d e "
                                       "la faccia), non " + inQuotes(*value);
                    return false;
                }
            } else if (option == "--codifica") {
                // The first lookup only tests the name; the second takes the code page once it is
                // known to exist.
                if (!narrator::codepageNamed(*value)) {
                    problem = option + " vuole cp850, cp437, cp1252 o latin1, non " + inQuotes(*value);
                    return false;
                }
                arguments.codepage = *narrator::codepageNamed(*value);
            } else {
                // Refuses both a second --da and a name isValidBookmarkName rejects.
                if (arguments.from || !bookmarks::isValidBookmarkName(*value)) {
                    problem = option + " vuole il nome di un segnalibro, una volta sola, non " + inQuotes(*value);
                    return false;
                }
                arguments.from = *value;
            }
        } else {
            // An unknown word returns false with problem left empty, which runEsplora answers with
            // the usage text.
            return false;
        }
    }
    // Checked after the loop, so the order of the words does not matter. memoryMegabytes != 0
    // detects --memoria because any value it accepts is at least 1.
    if (arguments.replay && (arguments.json || arguments.probabilities || !arguments.goals.empty() ||
                             arguments.limitGiven || arguments.memoryMegabytes != 0 || !arguments.reduce ||
                             !arguments.leaveOutUnread || !arguments.leaveOutDead || !arguments.trimCounters)) {
        problem = "--ripeti rigioca un percorso e basta: va solo con --da e --codifica";
        return false;
    }
    return true;
}

// Bytes as MB, rounded up: never 0 for something.
std::uint64_t megabytesUp(std::uint64_t bytes) { return (bytes + kBytesPerMegabyte - 1) / kBytesPerMegabyte; }

// Numbers in the text report are written the Italian way, with a comma.
std::string decimal(double value, int digits) {
    // Formats with the requested number of digits, then swaps each '.' for ','. For example,
    // decimal(0.5, 6) gives "0,500000".
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string written = text;
    for (char& c : written) {
        if (c == '.') c = ',';
    }
    return written;
}

// Chance that a group of states too large to solve may still hold without
// making a figure of six decimals untrue.
constexpr double kChanceTolerance = 1e-10;

// A chance, with six decimals; one that is exactly none is written 0.
std::string chance(double value) { return value == 0 ? "0" : decimal(value, 6); }

// An empty path gets words of its own, so a line never ends on a bare colon.
std::string pathText(const Path& path) {
    return path.empty() ? "(nessun passo)" : explorer::formatPath(path);
}

// Used only for endings. Every kind other than EndCommand is worded as the end of the text.
std::string howItEnds(const Outcome& outcome) {
    return outcome.kind == OutcomeKind::EndCommand ? "comando di fine" : "fine del testo";
}

// Names converted to UTF-8. characters is indexed by character number minus 1, and values by the
// 0-based index of a named value.
struct Names {
    std::vector<std::string> characters;
    std::vector<std::string> values;
};

// Writes the text report in a fixed order: headline and start, the warnings of an incomplete run,
// endings, faults, trapped readings, goals, never-entered paragraphs, never-shown sections, what
// the targeted search found, value ranges and, on request, the leftover probabilities.
void printText(Context& context, const ExplorationReport& found, const Names& names, const checker::StoryCheck& check,
               const std::string& startText, bool probabilities, double seconds) {
    context.print(common::formatted("esplora: esplorazione %s, %llu %s, %s s\n", found.complete ? "completa" : "incompleta",
                                    static_cast<unsigned long long>(found.states), found.states == 1 ? "stato" : "stati",
                                    decimal(seconds, 2).c_str()));
    context.print(startText + "\n");
    // Each reason the exploration stopped early gets its own line, followed by what the report can
    // and cannot prove.
    if (!found.complete) {
        for (const std::string& reason : found.unfinishedBecause) context.print(common::formatted("Incompleta: %s.\n", reason.c_str()));
        context.print("Ciò che segue vale per gli stati visitati: quel che manca non è una prova.\n"
                      "Certi, con il loro percorso: i finali, i guasti, le letture senza uscita, gli obiettivi\n"
                      "raggiunti e ciò che la ricerca mirata raggiunge. Non provati: che i paragrafi e le sezioni\n"
                      "elencati non si raggiungano mai, che non ci siano altre letture senza uscita, che un\n"
                      "obiettivo resti sempre raggiungibile.\n");
        if (found.searchedStates != 0) {
            context.print(common::formatted("Ricerca mirata oltre il limite: %llu %s, verso ciò che non era raggiunto.\n",
                                            static_cast<unsigned long long>(found.searchedStates),
                                            found.searchedStates == 1 ? "stato" : "stati"));
        }
    }

    // An empty list gets "nessuno" on the heading line itself, with no entries below it.
    context.print(common::formatted("\nFinali:%s\n", found.endings.empty() ? " nessuno" : ""));
    for (const Outcome& ending : found.endings) {
        context.print(common::formatted("  paragrafo %d (%s)", ending.paragraph, howItEnds(ending).c_str()));
        // The probability sits between the paragraph and the path, and only with --probabilita.
        if (probabilities) context.print(common::formatted(", probabilità %s", chance(ending.probability).c_str()));
        context.print(common::formatted(": %s\n", pathText(ending.path).c_str()));
    }
    context.print(common::formatted("\nGuasti:%s\n", found.faults.empty() ? " nessuno" : ""));
    for (const Outcome& fault : found.faults) {
        context.print(common::formatted("  %s", fault.message.c_str()));
        if (probabilities) context.print(common::formatted(", probabilità %s", chance(fault.probability).c_str()));
        context.print(common::formatted(": %s\n", pathText(fault.path).c_str()));
    }
    context.print(common::formatted("\nLetture senza uscita:%s\n", found.trapped.empty() ? " nessuna" : ""));
    for (const auto& place : found.trapped) {
        context.print(common::formatted("  paragrafo %d: %s\n", place.paragraph, pathText(place.path).c_str()));
    }
    if (!found.goals.empty()) context.print(common::formatted("\nObiettivi:\n"));
    for (const auto& goal : found.goals) {
        // Three cases: reachable; not reached after a complete run, which is proven; and not
        // reached in an incomplete run, which is not yet decided.
        context.print(common::formatted("  paragrafo %d: %s\n", goal.paragraph, goal.reachable    ? "raggiungibile"
                                                                                     : found.complete ? "mai raggiunto"
                                                                                                      : "non ancora raggiunto"));
        for (const auto& place : goal.lost) {
            context.print(common::formatted("    perso nel paragrafo %d: %s\n", place.paragraph, pathText(place.path).c_str()));
        }
    }
    std::vector<ParagraphNamed> unreached;
    for (const std::int32_t paragraph : found.neverEntered) {
        // Paragraphs are numbered from 1 and check.paragraphs from 0, so paragraph 1 takes its
        // file name from index 0.
        unreached.push_back({paragraph, check.paragraphs[static_cast<std::size_t>(paragraph - 1)].fileName});
    }
    context.print(neverEnteredText(unreached));
    std::vector<SectionNamed> hidden;
    for (const auto& section : found.sectionsNeverShown) {
        hidden.push_back({section.file, section.position.line, section.position.column, section.paragraph, section.letter});
    }
    context.print(neverShownText(hidden));
    // This section appears only when the targeted search past the limit found a paragraph or a
    // section.
    if (!found.reachedBySearch.empty() || !found.shownBySearch.empty()) {
        context.print("\nRaggiunti dalla ricerca mirata (oltre il limite):\n");
        for (const auto& place : found.reachedBySearch) {
            context.print(common::formatted("  paragrafo %d: %s\n", place.paragraph, pathText(place.path).c_str()));
        }
        for (const auto& witness : found.shownBySearch) {
            const auto& section = witness.section;
            context.print(common::formatted("  %s:%d:%d (paragrafo %d, ^%c): %s\n", section.file.c_str(), section.position.line,
                                            section.position.column, section.paragraph, section.letter,
                                            pathText(witness.path).c_str()));
        }
    }
    std::vector<ValueRangeNamed> ranges;
    for (const auto& range : found.ranges) {
        // range.character is 1-based and range.index 0-based, hence the different offsets into
        // names.
        ranges.push_back({range.character, names.characters[static_cast<std::size_t>(range.character - 1)],
                          names.values[static_cast<std::size_t>(range.index)], range.low, range.high, range.exact});
    }
    context.print(valueRangesText(ranges));
    if (probabilities) {
        context.print(common::formatted("\nProbabilità di non finire mai: %s\n", chance(found.neverEnds).c_str()));
        if (!found.complete) context.print(common::formatted("Probabilità di uscire dagli stati visitati: %s\n", chance(found.unknown).c_str()));
        // The unsettled share is shown only above kChanceTolerance, with ten decimals because six
        // would round it to zero.
        if (found.unsettledChance > kChanceTolerance) {
            context.print(common::formatted("Probabilità non esatte: un gruppo di stati troppo grande per risolverlo ne "
                                            "tiene ancora %s, e ogni probabilità qui sopra può mancare di tanto.\n",
                                            decimal(found.unsettledChance, 10).c_str()));
        }
    }
}

// The report as JSON, its keys in a fixed order. A name that is not UTF-8
// (a story in an old code page) is written with U+FFFD in place of its
// stray bytes, so the report is always valid JSON.
using Json = nlohmann::ordered_json;

// Each step becomes an object with its paragraph and one more key, "dado" for a die face or
// "scelta" for an option. For example, the step 4:d6 gives {"paragrafo":4,"dado":6}.
Json jsonPath(const Path& path) {
    Json steps = Json::array();
    for (const auto& step : path) {
        steps.push_back({{"paragrafo", step.paragraph}, {step.die ? "dado" : "scelta", step.value}});
    }
    return steps;
}

Json jsonPlaces(const std::vector<explorer::PlaceFound>& places) {
    Json list = Json::array();
    for (const auto& place : places) list.push_back({{"paragrafo", place.paragraph}, {"percorso", jsonPath(place.path)}});
    return list;
}

// Unlike the text report, the JSON entry has no section letter.
Json jsonSection(const explorer::SectionFound& section) {
    return {{"file", section.file},
            {"riga", section.position.line},
            {"colonna", section.position.column},
            {"paragrafo", section.paragraph}};
}

// An ending or a fault: what tells it, then its path and, when asked for, its chance.
Json jsonOutcome(Json entry, const Outcome& outcome, bool probabilities) {
    // The entry arrives with its identifying keys. Since ordered_json keeps insertion order,
    // "percorso" follows them and "probabilita" comes last.
    entry["percorso"] = jsonPath(outcome.path);
    if (probabilities) entry["probabilita"] = outcome.probability;
    return entry;
}

// Builds one JSON object whose keys always appear in the same order. "memoria_massima" appears
// only where the platform can measure it, and the three probability keys only with --probabilita.
void printJson(Context& context, const ExplorationReport& found, const Names& names, bool probabilities, double seconds) {
    Json report;
    report["completa"] = found.complete;
    report["stati"] = found.states;
    report["tempo"] = seconds;
    // The most memory the process held, in bytes, where it can be measured.
    if (context.peakResidentBytes() != nullptr) report["memoria_massima"] = context.peakResidentBytes()();
    report["incompleta_perche"] = found.unfinishedBecause;
    Json endings = Json::array();
    for (const Outcome& ending : found.endings) {
        endings.push_back(jsonOutcome({{"paragrafo", ending.paragraph}, {"modo", howItEnds(ending)}}, ending, probabilities));
    }
    report["finali"] = std::move(endings);
    Json faults = Json::array();
    for (const Outcome& fault : found.faults) {
        faults.push_back(jsonOutcome({{"messaggio", fault.message}, {"paragrafo", fault.paragraph}}, fault, probabilities));
    }
    report["guasti"] = std::move(faults);
    report["senza_uscita"] = jsonPlaces(found.trapped);
    Json goals = Json::array();
    for (const auto& goal : found.goals) {
        goals.push_back({{"paragrafo", goal.paragraph}, {"raggiungibile", goal.reachable}, {"persi", jsonPlaces(goal.lost)}});
    }
    report["obiettivi"] = std::move(goals);
    report["raggiunti_dalla_ricerca"] = jsonPlaces(found.reachedBySearch);
    Json shownBySearch = Json::array();
    for (const auto& witness : found.shownBySearch) {
        Json entry = jsonSection(witness.section);
        entry["percorso"] = jsonPath(witness.path);
        shownBySearch.push_back(std::move(entry));
    }
    report["sezioni_mostrate_dalla_ricerca"] = std::move(shownBySearch);
    // Paragraph numbers only: the file names that the text report adds are not included.
    report["mai_raggiunti"] = found.neverEntered;
    Json neverShown = Json::array();
    for (const auto& section : found.sectionsNeverShown) neverShown.push_back(jsonSection(section));
    report["sezioni_mai_mostrate"] = std::move(neverShown);
    Json ranges = Json::array();
    for (const auto& range : found.ranges) {
        ranges.push_back({{"personaggio", range.character},
                          {"nome", names.characters[static_cast<std::size_t>(range.character - 1)]},
                          {"valore", range.index},
                          {"parametro", names.values[static_cast<std::size_t>(range.index)]},
                          {"minimo", range.low},
                          {"massimo", range.high},
                          {"esatto", range.exact}});
    }
    report["valori"] = std::move(ranges);
    if (probabilities) {
        report["mai_finisce"] = found.neverEnds;
        report["fuori_dagli_stati_visitati"] = found.unknown;
        report["probabilita_non_attribuita"] = found.unsettledChance;
    }
    // Indent -1 writes everything on one line; the replace handler substitutes U+FFFD for invalid
    // UTF-8 instead of throwing.
    context.print(report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

// 1 when something is certainly wrong: a fault or a trap with its path, a
// goal lost from a state; or, after a complete exploration, a goal never
// reached. 3 when the exploration is incomplete and nothing is certain, or
// its probabilities are not exact; 0 only for a complete proof with nothing
// found.
int exitStatusOf(const ExplorationReport& found) {
    // A lost goal is certain in any run. An unreached goal counts only when the run was complete,
    // since otherwise a later state might still reach it.
    const bool goalLost = std::any_of(found.goals.begin(), found.goals.end(),
                                      [&](const auto& goal) { return !goal.lost.empty() || (!goal.reachable && found.complete); });
    // Faults and trapped readings come with a witness path, so they fail even an incomplete
    // exploration.
    if (!found.faults.empty() || !found.trapped.empty() || goalLost) return kExitFailure;
    // A complete run with unsettled chance 2e-10 still gives kExitIncomplete, because that figure
    // exceeds the tolerance.
    return found.complete && found.unsettledChance <= kChanceTolerance ? 0 : kExitIncomplete;
}

// Character names come from the character bytes given and parameter names from the check. Both are
// converted from the story's code page.
Names namesOf(const std::vector<Byte>& characters, const checker::StoryCheck& check, narrator::Codepage codepage) {
    Names names;
    for (const std::string& name : story::characterNames(characters)) names.characters.push_back(narrator::toUtf8(name, codepage));
    for (const std::string& name : check.parameterNames) names.values.push_back(narrator::toUtf8(name, codepage));
    return names;
}


// Runs in this order: parse the arguments, check the folder, load and check the story, prepare the
// start (possibly a bookmark), build the story to explore, then either replay one path or explore
// and print the report. The exit status comes from exitStatusOf.
int runEsplora(Context& context) {
    Arguments parsed;
    std::string problem;
    // An empty problem means an unknown option, which gets the usage text; a known option with a
    // bad value gets its own message and kExitUsage.
    if (!parseArguments(context.arguments(), parsed, problem)) {
        if (problem.empty()) return context.usageError();
        context.report(problem + " (esplora --help dice le opzioni)");
        return kExitUsage;
    }
    // startedAboveTheStory writes its own message.
    if (context.startedAboveTheStory()) return kExitFailure;
    const Arguments* arguments = &parsed;

    const story::StoryFiles files = story::loadStory(context.files(), ".");
    const checker::StoryCheck check = checker::checkStory(files, arguments->codepage);
    // Only errors are printed here; warnings from the check are not shown by esplora.
    if (!check.dataFilesReadable) {
        for (const auto& diagnostic : check.diagnostics) {
            if (diagnostic.severity == checker::Severity::Error) context.report(checker::formatDiagnostic(diagnostic));
        }
        return kExitFailure;
    }
    // Working copies of the loaded bytes. The reading start is prepared on them, and they are then
    // moved into the exploration story.
    std::vector<Byte> adventure = *files.adventure.bytes;
    std::vector<Byte> characters = *files.characters.bytes;
    const story::ReadingStart start =
        story::prepareReadingStart(context.files(), adventure, characters, problem, arguments->from);
    if (start == story::ReadingStart::Refused) {
        context.report(problem);
        return kExitFailure;
    }
    // The cast-difference warning is given only when starting from inizio; with --da it is
    // skipped.
    if (const auto differences = story::startCastDifferences(files); !differences.empty() && !arguments->from) {
        context.report("avviso: " + story::describeCastDifferences(differences));
    }
    const explorer::ExplorationStory story = explorer::storyToExplore(check, std::move(adventure), std::move(characters),
                                                                      *files.parameters.bytes, arguments->codepage);

    // A replay prints what the reader would see, converted to UTF-8, and exits with 0 without
    // exploring.
    if (arguments->replay) {
        const auto transcript = explorer::replayPath(story, *arguments->replay, problem);
        if (!transcript) {
            context.report("il percorso non si può rigiocare: " + problem);
            return kExitFailure;
        }
        context.print(narrator::toUtf8(*transcript, arguments->codepage));
        return 0;
    }

    explorer::ExplorationOptions options;
    options.stateLimit = arguments->limit;
    options.reduce = arguments->reduce;
    options.leaveOutUnreadValues = arguments->leaveOutUnread;
    options.leaveOutDeadValues = arguments->leaveOutDead;
    options.trimVisitCounters = arguments->trimCounters;
    // Without --memoria the limit is six tenths of the machine's memory, divided before
    // multiplying. For example, 17179869184 bytes / 10 = 1717986918, and × 6 = 10307921508.
    options.memoryLimit = arguments->memoryMegabytes != 0 ? arguments->memoryMegabytes * kBytesPerMegabyte
                                                          : context.machineMemory() / 10 * kMemoryShareTenths;
    // True only when --limite was written explicitly.
    options.refuseLimitPastMemory = arguments->limitGiven;
    options.goals = arguments->goals;
    options.probabilities = arguments->probabilities;
    // bytesInUse is left at its default where the platform cannot measure resident memory.
    if (context.residentBytes() != nullptr) options.bytesInUse = context.residentBytes();
    // The timing covers the exploration alone, not loading or printing.
    const double began = context.clock().elapsedSeconds();
    const ExplorationReport found = explorer::explore(story, options);
    const double seconds = context.clock().elapsedSeconds() - began;
    if (found.limitPastMemory) {
        // The estimate is limit × bytes per state, rounded up to MB. For example, 2000000 states
        // at 100 bytes each is 200000000 bytes, reported as 191 MB.
        context.report("--limite " + std::to_string(options.stateLimit) + " chiede circa " +
                       std::to_string(megabytesUp(options.stateLimit * found.bytesPerState)) + " MB (" +
                       std::to_string(found.bytesPerState) + " byte per stato in questa storia): la memoria concessa è " +
                       std::to_string(megabytesUp(options.memoryLimit)) + " MB (--memoria MB)");
        return kExitFailure;
    }
    // Names are taken from story.characters, the bytes after the reading start was prepared, not
    // from the file on disk.
    const Names names = namesOf(story.characters, check, arguments->codepage);
    if (arguments->json) {
        printJson(context, found, names, arguments->probabilities, seconds);
    } else {
        printText(context, found, names, check, story::describeReadingStart(start, arguments->from),
                  arguments->probabilities, seconds);
    }
    return exitStatusOf(found);
}

}  // namespace

// The table entry for esplora: its usage line, help text, run function and a flag. The help text's
// own defaults (2000000 states, 6/10 of memory) must be kept in step with the code.
const Program kEsplora{
    {"esplora",
    "esplora [--json] [--limite STATI] [--memoria MB] [--obiettivo P]...\n"
    "               [--probabilita] [--senza-riduzioni] [--senza-riduzione R]...\n"
    "               [--da SEGNALIBRO] [--codifica CODIFICA]\n"
    "       esplora --ripeti PASSI [--da SEGNALIBRO] [--codifica CODIFICA]",
    "Visita ogni stato che un lettore della storia della cartella corrente può\n"
    "raggiungere, con ogni risposta a ogni scelta e ogni faccia del dado, in\n"
    "memoria (i file non cambiano). Si avvia in dat/.\n"
    "  --json            il resoconto in JSON\n"
    "  --limite STATI    stati al massimo (2000000); oltre, l'esplorazione è\n"
    "                    incompleta e lo dice (stato di uscita 3)\n"
    "  --memoria MB      memoria concessa (6/10 di quella della macchina):\n"
    "                    prima di passarla si ferma, incompleta\n"
    "  --obiettivo P     se il paragrafo P si può raggiungere, e da dove non più\n"
    "  --probabilita     la probabilità di ogni finale per chi sceglie a caso\n"
    "  --senza-riduzioni tiene negli stati anche i valori che nessun test legge,\n"
    "                    quelli che saranno sovrascritti e ogni visita fino a 4\n"
    "  --senza-riduzione R  solo quella: valori-non-letti, valori-morti, visite\n"
    "  --ripeti PASSI    rigioca un percorso del resoconto (\"1:s2 4:d6\") e\n"
    "                    mostra ciò che vede il lettore\n"
    "  --da SEGNALIBRO   parte da quel segnalibro invece che da inizio\n"
    "  --codifica C      la storia è scritta nella codifica C (cp850, cp437,\n"
    "                    cp1252, latin1): i testi sono mostrati in UTF-8"},
    runEsplora,
    true};

}  // namespace programs
