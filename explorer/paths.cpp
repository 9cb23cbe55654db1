// Paths as the report writes them ("1:s2 4:d6"), and replaying one with the
// real interpreter to show what the reader sees.
#include "explorer/search.h"
#include "narrator/startup.h"

namespace explorer {

// Joins the steps with single spaces; a die roll of 6 in paragraph 4 becomes "4:d6" and choosing
// option 2 in paragraph 1 becomes "1:s2".
std::string formatPath(const Path& path) {
    std::string text;
    for (const PathStep& step : path) {
        if (!text.empty()) text += ' ';
        text += std::to_string(step.paragraph) + ':' + (step.die ? 'd' : 's') + std::to_string(step.value);
    }
    return text;
}

std::optional<Path> parsePath(const std::string& text) {
    Path path;
    std::size_t at = 0;
    // Reads at most nine digits, so the value always fits in an int32. It fails on no digit or
    // when a tenth digit follows, so "1234567890" is refused rather than split.
    auto number = [&](std::int32_t& value) {
        const std::size_t begin = at;
        value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - begin < 9) {
            value = value * 10 + (text[at++] - '0');
        }
        return at > begin && (at == text.size() || text[at] < '0' || text[at] > '9');
    };
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        if (at == text.size()) return path;
        PathStep step;
        std::int32_t value = 0;
        // A colon is required, with at least one character after it to hold the 's' or 'd'.
        if (!number(step.paragraph) || at + 1 >= text.size() || text[at] != ':') return std::nullopt;
        ++at;
        if (text[at] != 's' && text[at] != 'd') return std::nullopt;
        step.die = text[at++] == 'd';
        if (!number(value)) return std::nullopt;
        // A die value must be a face from 1 to kDieFaces. A choice may be 0 to 9.
        if (step.die ? (value < 1 || value > kDieFaces) : value > 9) return std::nullopt;
        step.value = value;
        path.push_back(step);
    }
}


// Returns the text the reader would see, followed by a bracketed note on where the reading
// stopped. It returns nothing, with problem set, when the data files do not load or the path does
// not fit the reading.
std::optional<std::string> replayPath(const ExplorationStory& story, const Path& path, std::string& problem) {
    datafiles::MemoryFile adventure(story.adventure);
    datafiles::MemoryFile characters(story.characters);
    datafiles::MemoryFile parameters(story.parameters);
    narrator::MemoryParagraphs paragraphs;
    // Unreadable paragraphs keep their open error, so the replay meets the same failure the reader
    // would.
    for (const LoadedParagraph& paragraph : *story.paragraphs) {
        if (paragraph.text) {
            paragraphs.add(paragraph.fileName, *paragraph.text);
        } else {
            paragraphs.addUnreadable(paragraph.fileName, paragraph.openError);
        }
    }
    narrator::Story files{adventure, characters, parameters, paragraphs};
    ExploreConsole console;
    console.keepOutput = true;
    narrator::FixedClock clock(0);  // every die is rolled to the path's face
    const narrator::StartUp start = narrator::startUp(files, console);
    if (!start.ready) {
        problem = start.end.faultMessage.empty() ? "i file di dati non sono di questa versione" : start.end.faultMessage;
        return std::nullopt;
    }
    narrator::Narrator narrator(files, console, clock);
    // Makes the narrator stop before each roll, so the path's step can set the face.
    narrator.setWaitBeforeDie(true);
    // A loop with no prompt would never end: the replay stops it.
    narrator.setEntryLimit(kReplayEntryLimit);
    std::size_t next = 0;
    for (narrator::RunStatus status = narrator.start(start.resumePointer);;) {
        if (status == narrator::RunStatus::Ended) break;
        // Pauses use no path step: a newline stands for the key press.
        if (status == narrator::RunStatus::WaitingForPause) {
            console.output += "\n";
            status = narrator.goOn();
            continue;
        }
        const bool die = status == narrator::RunStatus::WaitingForDie;
        const std::int32_t paragraph = narrator.place().paragraph;
        const std::string where = std::string(die ? "un lancio del dado" : "una scelta") + " nel paragrafo " +
                                  std::to_string(paragraph);
        // A path that runs out while the reading still waits is not a failure. The text so far is
        // returned with a note.
        if (next == path.size()) {
            console.output += "\n[il percorso finisce qui: la lettura attende " + where + "]\n";
            return console.output;
        }
        const PathStep& step = path[next++];
        // next has already been advanced, so it is the failing step's 1-based number.
        if (step.paragraph != paragraph || step.die != die) {
            problem = "il passo " + std::to_string(next) + " (" + formatPath({step}) + ") non corrisponde: la lettura attende " +
                      where;
            return std::nullopt;
        }
        if (die) {
            status = narrator.rollDieTo(step.value);
            continue;
        }
        // A choice above the paragraph's option count is refused.
        if (step.value > narrator.place().optionCount && !(step.value == 0 && narrator.place().optionCount == 0)) {
            problem = "il passo " + std::to_string(next) + " (" + formatPath({step}) + ") sceglie un'opzione che non c'è";
            return std::nullopt;
        }
        // Echoes the answer as if the reader had typed it.
        console.output += std::to_string(step.value) + "\n";
        status = narrator.choose(step.value);
    }
    // The reading ended with steps left over. next + 1 is the first step left unused.
    if (next < path.size()) {
        problem = "la lettura finisce prima del passo " + std::to_string(next + 1);
        return std::nullopt;
    }
    const narrator::RunResult& result = narrator.result();
    const std::int32_t paragraph = narrator.place().paragraph;
    std::string how;
    switch (result.end) {
        case narrator::RunEnd::EndOfText: how = "fine del testo"; break;
        case narrator::RunEnd::EndCommand: how = "comando di fine"; break;
        // A reading that loops without prompts is reported in the text, not as a problem.
        case narrator::RunEnd::EntryLimit:
            console.output += "\n[la lettura gira senza domande: fermata dopo " + std::to_string(kReplayEntryLimit) +
                              " paragrafi, nel paragrafo " + std::to_string(paragraph) + "]\n";
            return console.output;
        default: how = "guasto: " + narrator::describeRunFault(result); break;
    }
    console.output += "\n[la lettura finisce nel paragrafo " + std::to_string(paragraph) + ": " + how + "]\n";
    return console.output;
}

}  // namespace explorer
