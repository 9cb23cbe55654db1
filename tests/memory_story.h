// A story held in memory, run through the interpreter in-process.
#pragma once

#include <string>
#include <vector>

#include "datafiles/storage.h"
#include "narrator/narrator.h"
#include "narrator/startup.h"
#include "story_builder.h"

namespace testing_support {

class MemoryStory {
public:
    // Paragraph i (from 1) is the file "pI.txt" with texts[i-1].
    MemoryStory(const std::vector<std::string>& texts, const std::vector<Character>& characters = {},
                const std::vector<std::string>& parameters = {}, std::int32_t resumePointer = 1)
        : adventure(adventureBytes(entriesFor(texts), resumePointer)),
          characters(characterFileBytes(characters)),
          parameters(parameterFileBytes(parameters)),
          story{adventure, this->characters, this->parameters, paragraphs} {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            paragraphs.add(nameOf(i + 1), toBytes(texts[i]));
        }
    }

    static std::string nameOf(std::size_t n) {
        std::string name = std::to_string(n);
        name.insert(0, 1, 'p');
        return name.append(".txt");
    }

    // One run from paragraph n with the typed input; the console keeps the output.
    narrator::RunResult run(const std::string& typed = {}, std::int32_t from = 1,
                            std::int64_t clockSeconds = 1) {
        console = std::make_unique<narrator::ScriptedConsole>(typed, "<clear>");
        narrator::FixedClock clock(clockSeconds);
        narrator::Narrator narrator(story, *console, clock);
        return narrator.runParagraph(from);
    }

    // The same run driven in steps: the typed input is handed over one byte
    // at a time, only while the run waits, then closed. At every wait the
    // input must not yet hold what the run waits for.
    // With entriesPerTurn, the run also gives back its turn after so many
    // entries: it is resumed with nothing handed over.
    narrator::RunResult runInPieces(const std::string& typed, std::int32_t from = 1,
                                    std::int64_t clockSeconds = 1, std::uint64_t entriesPerTurn = 0) {
        narrator::FedConsole fed("<clear>");
        narrator::FixedClock clock(clockSeconds);
        narrator::Narrator narrator(story, fed, clock);
        narrator.setEntriesPerTurn(entriesPerTurn);
        std::size_t handedOver = 0;
        waits = 0;
        turns = 0;
        for (narrator::RunStatus status = narrator.start(from); status != narrator::RunStatus::Ended;
             status = narrator.resume()) {
            if (status == narrator::RunStatus::TurnEnded) {
                ++turns;
                continue;
            }
            ++waits;
            const auto need = status == narrator::RunStatus::WaitingForPause ? console::InputNeed::OneByte
                                                                             : console::InputNeed::WholeAnswer;
            waitedWhileReady = waitedWhileReady || fed.typed().isReadyFor(need);
            if (handedOver < typed.size()) {
                fed.typed().feed(std::string_view(typed).substr(handedOver++, 1));
            } else {
                fed.typed().close();
            }
        }
        piecesOutput = fed.output();
        return narrator.result();
    }
    std::string piecesOutput;
    int waits = 0;
    int turns = 0;
    bool waitedWhileReady = false;

    const std::string& output() const { return console->output(); }
    std::int32_t visits(std::int32_t n) const {
        return int32At(adventure.bytes(), static_cast<std::size_t>(datafiles::entryOffset(n)) + 20);
    }
    std::int32_t resumePointer() const { return int32At(adventure.bytes(), 17); }
    std::int32_t value(std::int32_t character, std::int32_t index) const {
        return int32At(characters.bytes(),
                       static_cast<std::size_t>(datafiles::characterOffset(character)) + 54 +
                           4 * static_cast<std::size_t>(index));
    }

    datafiles::MemoryFile adventure;
    datafiles::MemoryFile characters;
    datafiles::MemoryFile parameters;
    narrator::MemoryParagraphs paragraphs;
    narrator::Story story;
    std::unique_ptr<narrator::ScriptedConsole> console;

private:
    static std::vector<Paragraph> entriesFor(const std::vector<std::string>& texts) {
        std::vector<Paragraph> entries;
        for (std::size_t i = 0; i < texts.size(); ++i) entries.push_back({nameOf(i + 1), 0});
        return entries;
    }
};

}  // namespace testing_support
