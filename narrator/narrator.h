// The paragraph runner: enters paragraphs, streams their text to the console
// and carries out the script commands found in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/records.h"
#include "narrator/console.h"
#include "narrator/die.h"
#include "narrator/paragraph_text.h"
#include "narrator/story.h"

namespace narrator {

// How a run ended. The first three are the normal ends of a story; the next
// four are faults of the story that the program reports; the last is the
// bound a caller such as the play-tester may set.
enum class RunEnd {
    EndOfText,                  // a paragraph file ended
    EndCommand,                 // "e" brought the nesting level to zero
    InputEnded,                 // standard input ended at the choice prompt
    MissingParagraph,           // a jump or the resume pointer named no paragraph
    UnreadableParagraphNumber,  // a jump's field was not three digits
    ParagraphFileMissing,       // a paragraph's text file could not be opened
    WriteFailed,                // a data file could not be written
    ReadFailed,                 // a data file could not be read (an error, not its end)
    EntryLimit,                 // the caller's bound on paragraph entries was reached
};

struct RunResult {
    RunEnd end = RunEnd::EndOfText;
    std::int32_t paragraph = 0;  // the paragraph named by the fault
    std::string fileName;        // the file named by the fault
    int errorNumber = 0;
};

// Told what a run does, for the play-tester and similar tools. Offsets are
// byte offsets in the current paragraph file.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void paragraphEntered(std::int32_t /*paragraph*/) {}
    virtual void choiceOffered(int /*optionCount*/) {}
    virtual void pauseOffered() {}
    virtual void choiceTaken(std::int32_t /*answer*/) {}
    // A conditional command whose "^" stands at offset decided its section.
    virtual void sectionDecided(std::int32_t /*paragraph*/, std::int64_t /*offset*/,
                                bool /*shown*/) {}
    // A command's bytes in the paragraph file, from its "^" to just after
    // its last operand, once they are read (before the command leaves the
    // paragraph or skips a section). Not told for a choice whose input ended.
    virtual void commandRead(std::int32_t /*paragraph*/, std::int64_t /*from*/, std::int64_t /*to*/) {}
    // A command wrote value index of a character.
    virtual void valueWritten(std::int32_t /*character*/, std::size_t /*index*/) {}
};

// Where a run stands when start or resume returns: ended, or waiting for
// input that the console's input does not hold yet, or (only when asked for)
// about to roll the die.
// TurnEnded: the run has entered as many paragraphs as one turn allows
// (setEntriesPerTurn) and gives the caller back its time; resume goes on.
enum class RunStatus { Ended, WaitingForChoice, WaitingForPause, WaitingForDie, TurnEnded };

// What the player writes when it waits for a choice and for a pause; a front
// end that shows its own controls finds them at the end of the text.
inline constexpr std::string_view kChoicePrompt = "\nScelta: ";
inline constexpr std::string_view kPauseText = "...(press enter)";

// Where a waiting run stands: with the data files as they were then, this is
// all it takes to take the run up again (Narrator::takeUp).
struct RunPlace {
    std::int32_t paragraph = 0;
    std::int64_t offset = 0;  // in the paragraph file, just after the prompt's command
    std::uint64_t nestingLevel = 0;
    RunStatus waitingFor = RunStatus::Ended;
    int optionCount = 0;  // of a choice
};

// An Italian one-line description of a faulty end, naming the number or
// file; the program that shows it puts its own name before it.
std::string describeRunFault(const RunResult& result);

class Narrator {
public:
    // A three-digit field that does not hold three digits names nothing.
    static constexpr std::int32_t kNoNumber = -1;

    Narrator(Story& story, Console& console, Clock& clock)
        : story_(story), console_(console), clock_(clock) {}

    // One run from paragraph n until the run ends, for a console whose
    // input waits for its bytes itself (standard input, a string).
    RunResult runParagraph(std::int32_t n);

    // The same run in steps, for a front end that cannot wait for a reader:
    // start returns when the run ends or when a choice or a pause needs input
    // that is not there yet (the prompt is then written and flushed); resume
    // goes on once more input has been handed over. No thread, no blocking.
    RunStatus start(std::int32_t n);
    RunStatus resume();

    // The same steps, typed, for a front end that knows what the reader
    // chose rather than what they typed: take option 0 to N of the choice
    // that waits, go on after the pause that waits, roll the die that waits
    // (setWaitBeforeDie) to a face from 1 to 6. Each goes on like resume.
    // Asked of a run that waits for something else, or with an option or a
    // face out of range, nothing happens and the run keeps waiting.
    RunStatus choose(int option);
    RunStatus goOn();
    RunStatus rollDieTo(int face);
    // How the run ended, once start or resume gave RunStatus::Ended.
    const RunResult& result() const { return result_; }

    // A waiting run's place, and taking a run up at such a place in a story
    // whose files hold what they held when it was taken: nothing is written
    // and the prompt is not shown again. An explorer copies runs this way.
    RunPlace place() const;
    RunStatus takeUp(const RunPlace& place);
    // Makes the run wait (RunStatus::WaitingForDie) before each roll of the
    // die; resume then rolls it from the run's generator, as ever, and
    // rollDieTo gives it a chosen face (an explorer tries every face).
    void setWaitBeforeDie(bool wait) { waitBeforeDie_ = wait; }

    void setObserver(RunObserver* observer) { observer_ = observer; }
    // Ends a run with RunEnd::EntryLimit after this many paragraph entries.
    void setEntryLimit(std::uint64_t limit) { entryLimit_ = limit; }
    // A front end that must stay responsive (a web page) lets each call run
    // at most this many paragraph entries: the next jump then waits, with
    // RunStatus::TurnEnded, until resume. 0 (the default): no turns. A run
    // between turns has no place that takeUp could take up.
    void setEntriesPerTurn(std::uint64_t entries) { entriesPerTurn_ = entries; }

    // Script reading, shared by every command.
    int readScriptByte() { return text_.readScriptByte(); }
    // Three digits standing in the buffer are the common case, kept inline.
    std::int32_t readThreeDigitField() {
        std::int32_t value = 0;
        return text_.takeThreeDigits(value) ? value : readFieldSlowly();
    }
    std::int32_t readFieldSlowly();

    // Record access into a caller's buffer; false when no whole record or
    // slot lies at that number.
    bool loadCharacter(std::int32_t n, datafiles::CharacterRecord& buffer);
    bool readCharacterBytes(std::int32_t n, datafiles::CharacterRecord::Bytes& bytes);
    bool readParameterName(std::int32_t p, datafiles::ParameterName& buffer);

    // Reads and discards script bytes through the end marker (or end of text).
    void skipSection(int endMarker);

private:
    enum class Flow { Continue, Stop, Wait };
    // The input a waiting run needs before it can go on.
    // Entry: a jump waits for the next turn to enter its paragraph.
    enum class Pending { Nothing, Choice, Pause, Die, Entry };

    RunStatus runText();
    // Each call that lets the run go on starts a turn.
    void beginTurn() { entriesThisTurn_ = 0; }
    // Goes on after a waiting run's input was taken, as the step gave it.
    RunStatus continueAfter(Flow flow);
    void closeParagraph();
    RunStatus finish();
    RunStatus waiting();
    // What the run waits for now (Ended when nothing).
    RunStatus waitingStatus() const;

    Flow enterParagraph(std::int32_t n);
    Flow jumpTo(std::int32_t target);
    Flow jumpToField(std::int32_t field);
    Flow stop(RunEnd end);
    Flow dispatch(int letter, std::int64_t commandOffset);

    Flow jumpCommand();
    Flow valueJumpCommand();
    Flow choiceCommand();
    Flow awaitChoice();
    Flow takeChoice(std::int32_t answer);
    Flow endCommand();
    Flow pauseCommand();
    Flow awaitPause();
    void literalMarkerCommand();

    void visitTest(int letter, std::int64_t commandOffset);
    void valueTest(int letter, std::int64_t commandOffset);
    void literalTest(int letter, std::int64_t commandOffset);
    // Shows the section that the command with this letter opens, or skips
    // it through its end marker.
    void decideSection(bool shown, int letter, std::int64_t commandOffset);
    // Tells the observer, once per command, which bytes it read: from its
    // "^" to the end of its last operand.
    void noteCommandRead();

    void showName();
    void showValue();
    void showParameterName();
    Flow rollDieCommand();
    // Writes the face into the die's value; without one, draws it from the
    // generator, seeded from the clock at the run's first roll.
    Flow rollDie(std::optional<int> face = std::nullopt);
    Flow changeByLiteral();
    // The operands of "M" and "t": an operation letter, then two pairs of a
    // character and a value index. False, with only the letter read, when
    // the letter is not a, r or s.
    struct ValuePairOperands {
        int operation = 0;
        std::int32_t c1 = 0, k1 = 0, c2 = 0, k2 = 0;
    };
    bool readValuePairOperands(ValuePairOperands& operands);
    Flow changeBySourceFirst();
    Flow changeByDestinationFirst();
    // After a read that gave fewer bytes than asked: true, with the run's
    // result naming the file, when that was an error rather than the end.
    bool readFailed(const datafiles::Storage& file, const char* name);
    // Reads one value; false when the character or index names nothing.
    bool loadValue(std::int32_t character, std::int32_t index, std::int32_t& value);
    // Puts value index of character n into the record's bytes and writes
    // the record back.
    Flow writeValue(std::int32_t n, std::int32_t index, std::int32_t value, datafiles::CharacterRecord::Bytes& record);

    Story& story_;
    Console& console_;
    Clock& clock_;
    RunObserver* observer_ = nullptr;
    std::uint64_t entryLimit_ = 0;  // 0: no bound
    std::uint64_t entries_ = 0;
    std::uint64_t entriesPerTurn_ = 0;  // 0: no turns
    std::uint64_t entriesThisTurn_ = 0;
    std::int32_t pendingEntry_ = 0;  // the paragraph a jump waits to enter
    bool waitBeforeDie_ = false;

    // Run state.
    ParagraphText text_;
    std::int32_t currentParagraph_ = 0;
    datafiles::ParagraphEntry currentEntry_;
    std::uint64_t nestingLevel_ = 0;
    RunResult result_;
    Pending pending_ = Pending::Nothing;
    bool readFault_ = false;  // a data file could not be read: the run ends
    std::int64_t commandStart_ = 0;  // the "^" of the command being carried out
    bool commandNoted_ = true;
    int pendingOptionCount_ = 0;

    datafiles::CharacterRecord characterBuffer_;
    datafiles::CharacterRecord::Bytes recordBytes_{};
    datafiles::CharacterRecord::Bytes secondRecordBytes_{};
    datafiles::ParameterName parameterBuffer_;
    RandomGenerator generator_;
    bool dieSeeded_ = false;  // the clock seeds the generator at the first roll only
};

}  // namespace narrator
