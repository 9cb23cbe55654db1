// The paragraph runner, conditional sections and character commands, run
// in-process on stories held in memory.
#include <gtest/gtest.h>

#include "memory_story.h"
#include "script_cases.h"
#include "narrator/die.h"

using narrator::RunEnd;
using testing_support::Character;
using testing_support::MemoryStory;
using testing_support::kCast;
using testing_support::kParameters;
using testing_support::kScriptCases;
using testing_support::ScriptCase;

namespace {

class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, WritesExactlyTheExpectedText) {
    const ScriptCase& c = GetParam();
    MemoryStory story(c.paragraphs, kCast, kParameters);
    const narrator::RunResult result = story.run(c.typed);
    EXPECT_EQ(story.output(), c.expected);
    EXPECT_EQ(result.end, c.end);
}

// A front end that hands input over only when the run waits for it sees the
// same text and the same end: the run waits exactly until what a pause (one
// byte) or a choice (an answer and its line end) takes is there.
TEST_P(ScriptTest, SameTextWhenInputComesInPieces) {
    const ScriptCase& c = GetParam();
    MemoryStory story(c.paragraphs, kCast, kParameters);
    const narrator::RunResult result = story.runInPieces(c.typed);
    EXPECT_EQ(story.piecesOutput, c.expected);
    EXPECT_EQ(result.end, c.end);
    EXPECT_FALSE(story.waitedWhileReady);
    EXPECT_LE(story.waits, static_cast<int>(c.typed.size()) + 1);
}

// A run that gives back its turn after every paragraph entry (as the web
// page lets it) writes the same text, ends the same way and leaves the same
// files as one that runs straight through.
TEST_P(ScriptTest, SameTextAndFilesWhenTheRunTakesTurns) {
    const ScriptCase& c = GetParam();
    MemoryStory straight(c.paragraphs, kCast, kParameters);
    straight.runInPieces(c.typed);
    MemoryStory inTurns(c.paragraphs, kCast, kParameters);
    const narrator::RunResult result = inTurns.runInPieces(c.typed, 1, 1, 1);
    EXPECT_EQ(inTurns.piecesOutput, straight.piecesOutput);
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(inTurns.adventure.bytes(), straight.adventure.bytes());
    EXPECT_EQ(inTurns.characters.bytes(), straight.characters.bytes());
    EXPECT_EQ(inTurns.waits, straight.waits);
}

// A loop with no prompt gives back its turn every so many entries, each
// turn with its own text, and never ends by itself.
TEST(Steps, ALoopWithNoPromptTakesTurns) {
    MemoryStory story({"Giro.^j001"}, kCast, kParameters);
    narrator::FedConsole fed("<clear>");
    narrator::FixedClock clock(1);
    narrator::Narrator narrator(story.story, fed, clock);
    narrator.setEntriesPerTurn(3);
    EXPECT_EQ(narrator.start(1), narrator::RunStatus::TurnEnded);
    EXPECT_EQ(fed.output(), "Giro.Giro.Giro.");
    EXPECT_EQ(narrator.resume(), narrator::RunStatus::TurnEnded);
    EXPECT_EQ(fed.output(), "Giro.Giro.Giro.Giro.Giro.Giro.");
    EXPECT_EQ(story.visits(1), 6);
}

// The run goes on as soon as what it waits for is there: one byte for a
// pause, the line end of an answer for a choice, not the close of the input.
TEST(Steps, RunGoesOnAsSoonAsTheInputIsThere) {
    struct Case {
        std::vector<std::string> paragraphs;
        std::string typed;
        int waits;
        std::string expected;
    };
    const Case cases[] = {
        {{"^wx"}, "a", 1, "...(press enter)x"},
        {{"^w^wx"}, "ab", 2, "...(press enter)...(press enter)x"},
        {{"^s2002003", "due", "tre"}, "2\n", 2, "\nScelta: tre"},
        {{"^s2002003", "due", "tre"}, "\n 9\n1\n", 6, "\nScelta: \nScelta: due"},
    };
    for (const Case& c : cases) {
        MemoryStory story(c.paragraphs, kCast, kParameters);
        story.runInPieces(c.typed);
        EXPECT_EQ(story.waits, c.waits) << c.typed;
        EXPECT_EQ(story.piecesOutput, c.expected) << c.typed;
    }
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Runner, EnteringCountsTheVisitBeforeTextAndMovesTheResumePointer) {
    MemoryStory story({"^1prima~^j002", "^1uno~^2due~"}, kCast, kParameters);
    story.run();
    EXPECT_EQ(story.output(), "prima~uno~");
    EXPECT_EQ(story.visits(1), 1);
    EXPECT_EQ(story.visits(2), 1);
    EXPECT_EQ(story.resumePointer(), 2);

    story.run("", story.resumePointer());  // resuming enters paragraph 2 again
    EXPECT_EQ(story.output(), "due~");
    EXPECT_EQ(story.visits(2), 2);
}

TEST(Runner, FourthAndLaterVisitsShowOnlyTheManyVisitsSection) {
    MemoryStory story({"^1uno~^2due~^3tre~^dmolte~"});
    std::vector<std::string> outputs;
    for (int i = 0; i < 5; ++i) {
        story.run();
        outputs.push_back(story.output());
    }
    EXPECT_EQ(outputs, (std::vector<std::string>{"uno~", "due~", "tre~", "molte~", "molte~"}));
}

TEST(Runner, JumpToMissingParagraphWritesNothingToTheAdventureFile) {
    MemoryStory story({"a^j003b", "due"}, kCast, kParameters);
    const auto before = story.adventure.bytes();
    narrator::RunResult result = story.run("", 2);
    const auto afterEnteringTwo = story.adventure.bytes();
    ASSERT_NE(before, afterEnteringTwo);

    result = story.run();
    EXPECT_EQ(result.end, RunEnd::MissingParagraph);
    EXPECT_EQ(result.paragraph, 3);
    EXPECT_EQ(story.output(), "a");
    EXPECT_EQ(story.visits(1), 1);
    EXPECT_EQ(story.resumePointer(), 1);  // paragraph 1 was entered, 3 never

    for (const std::int32_t resume : {0, -1, 3, 1000000}) {
        const auto snapshot = story.adventure.bytes();
        result = story.run("", resume);
        EXPECT_EQ(result.end, RunEnd::MissingParagraph) << resume;
        EXPECT_EQ(story.adventure.bytes(), snapshot) << resume;
    }
}

TEST(Runner, ValueJumpToMissingParagraphIsAFault) {
    MemoryStory story({"^r001003"}, kCast);  // value 3 of character 1 is -1
    const narrator::RunResult result = story.run();
    EXPECT_EQ(result.end, RunEnd::MissingParagraph);
    EXPECT_EQ(result.paragraph, -1);
}

TEST(Runner, JumpWithAFieldThatIsNotThreeDigitsIsAFault) {
    MemoryStory story({"a^j0x1b", "due"});
    const narrator::RunResult result = story.run();
    EXPECT_EQ(result.end, RunEnd::UnreadableParagraphNumber);
    EXPECT_EQ(story.output(), "a");
    EXPECT_NE(narrator::describeRunFault(result).find("p1.txt"), std::string::npos);
}

TEST(Runner, MissingParagraphFileIsAFault) {
    MemoryStory story({"a^j002", "due"});
    story.paragraphs = narrator::MemoryParagraphs();
    story.paragraphs.add("p1.txt", testing_support::toBytes("a^j002"));
    const narrator::RunResult result = story.run();
    EXPECT_EQ(result.end, RunEnd::ParagraphFileMissing);
    EXPECT_EQ(result.fileName, "p2.txt");
    EXPECT_EQ(story.visits(2), 1);  // entered before its file was looked for
    EXPECT_EQ(narrator::describeRunFault(result),
              "impossibile aprire il file \"p2.txt\" del paragrafo 2 "
              "(file o cartella inesistente)");
}

// A data file whose reads fail from an offset on, as a failing disk's do.
class FailingFile final : public datafiles::Storage {
public:
    FailingFile(datafiles::Storage& inner, std::int64_t failFrom) : inner_(inner), failFrom_(failFrom) {}
    std::size_t readAt(std::int64_t offset, std::span<datafiles::Byte> out) override {
        error_ = 0;
        if (offset + static_cast<std::int64_t>(out.size()) > failFrom_) {
            error_ = EIO;
            return 0;
        }
        return inner_.readAt(offset, out);
    }
    bool writeAt(std::int64_t offset, std::span<const datafiles::Byte> data) override {
        return inner_.writeAt(offset, data);
    }
    std::int64_t size() override { return inner_.size(); }
    int lastReadError() const override { return error_; }

private:
    datafiles::Storage& inner_;
    std::int64_t failFrom_;
    int error_ = 0;
};

// A read that fails ends the run naming the file; it is never taken for the
// end of the file (a paragraph or a character that does not exist).
TEST(Runner, ReadErrorsEndTheRunNamingTheFile) {
    struct Case {
        std::string text;
        const char* failing;
        std::int64_t failFrom;
        std::string output;
    };
    const Case cases[] = {
        {"a^j002b", "main.adv", datafiles::entryOffset(2), "a"},
        {"a^v001000b", "chars.dat", datafiles::characterOffset(1), "a"},
        {"a^(001000002000x@b", "chars.dat", datafiles::characterOffset(2), "a"},
        {"a^f001b", "para.dat", datafiles::parameterOffset(1), "a"},
    };
    for (const Case& c : cases) {
        MemoryStory story({c.text, "due"}, kCast, kParameters);
        FailingFile adventure(story.adventure, std::string(c.failing) == "main.adv" ? c.failFrom : INT64_MAX);
        FailingFile characters(story.characters, std::string(c.failing) == "chars.dat" ? c.failFrom : INT64_MAX);
        FailingFile parameters(story.parameters, std::string(c.failing) == "para.dat" ? c.failFrom : INT64_MAX);
        narrator::Story failing{adventure, characters, parameters, story.paragraphs};
        narrator::ScriptedConsole console;
        narrator::FixedClock clock(1);
        narrator::Narrator narrator(failing, console, clock);
        const narrator::RunResult result = narrator.runParagraph(1);
        EXPECT_EQ(console.output(), c.output) << c.text;
        EXPECT_EQ(result.end, RunEnd::ReadFailed) << c.text;
        EXPECT_EQ(narrator::describeRunFault(result),
                  std::string("impossibile leggere il file \"") + c.failing +
                      "\" (errore di lettura o scrittura del disco)")
            << c.text;
    }

    // At start-up: the magic cannot be read.
    MemoryStory story({"testo"}, kCast, kParameters);
    FailingFile parameters(story.parameters, 0);
    narrator::Story failing{story.adventure, story.characters, parameters, story.paragraphs};
    narrator::ScriptedConsole console;
    narrator::FixedClock clock(1);
    const narrator::StoryEnd end = narrator::tellStory(failing, console, clock);
    EXPECT_EQ(end.exitStatus, narrator::kExitStoryFault);
    EXPECT_EQ(end.faultMessage, "impossibile leggere il file \"para.dat\" (errore di lettura o scrittura del disco)");
    EXPECT_EQ(console.output(), "");
}

// A front end that cannot wait: start-up on its own, then the run in steps.
TEST(Steps, StartUpThenTheRunInSteps) {
    MemoryStory story({"mai", "Due ^s1003", "Tre^w!"}, kCast, kParameters, 2);
    narrator::FedConsole console("<clear>");
    narrator::FixedClock clock(1);
    const narrator::StartUp start = narrator::startUp(story.story, console);
    ASSERT_TRUE(start.ready);
    EXPECT_EQ(start.resumePointer, 2);
    EXPECT_EQ(console.output(), "<clear>Created with Talewise ver. .0001\n");

    narrator::Narrator narrator(story.story, console, clock);
    EXPECT_EQ(narrator.start(start.resumePointer), narrator::RunStatus::WaitingForChoice);
    console.typed().feed("1\n");
    EXPECT_EQ(narrator.resume(), narrator::RunStatus::WaitingForPause);
    console.typed().feed("\n");
    EXPECT_EQ(narrator.resume(), narrator::RunStatus::Ended);
    EXPECT_EQ(console.output(), "<clear>Created with Talewise ver. .0001\nDue \nScelta: Tre...(press enter)!");
    const narrator::StoryEnd end = narrator::endOfRun(narrator.result());
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.faultMessage, "");

    // Wrong magic: the text is on the console, the story is not told.
    story.parameters.bytes()[0] = 't';
    narrator::FedConsole refused;
    const narrator::StartUp none = narrator::startUp(story.story, refused);
    EXPECT_FALSE(none.ready);
    EXPECT_EQ(none.end.exitStatus, narrator::kExitWrongMagic);
    EXPECT_EQ(refused.output(), "Versione file di dati non corretta.");
}

TEST(Runner, AHundredThousandJumpsRunToTheEnd) {
    MemoryStory story({"^ma001000001^(001000001001^j001@fine"}, {{"Contatore", {0, 100000}}});
    const narrator::RunResult result = story.run();
    EXPECT_EQ(result.end, RunEnd::EndOfText);
    EXPECT_EQ(story.output(), "fine");
    EXPECT_EQ(story.value(1, 0), 100000);
    EXPECT_EQ(story.visits(1), 100000);
}

TEST(CharacterCommands, ChangesTouchOnlyTheValueBytes) {
    MemoryStory story({"^mr002003004"}, kCast, kParameters);
    auto expected = story.characters.bytes();
    story.run();
    datafiles::storeInt32(std::span(expected).subspan(257, 4), 4);
    EXPECT_EQ(story.characters.bytes(), expected);
}

TEST(CharacterCommands, SourceFirstAndDestinationFirstOrders) {
    MemoryStory story({"^Mr001000003004^tr001001003004"}, kCast);
    story.run();
    EXPECT_EQ(story.value(3, 4), 5);  // value 4 of character 3 := value 0 of character 1
    EXPECT_EQ(story.value(1, 1), 5);  // value 1 of character 1 := value 4 of character 3

    MemoryStory same({"^tr001002001000^Ma001000001000"}, kCast);
    same.run();
    EXPECT_EQ(same.value(1, 2), 5);   // copied within one record
    EXPECT_EQ(same.value(1, 0), 10);  // doubled
}

TEST(CharacterCommands, LastSlotAndSlotsBeyondValueCount) {
    MemoryStory story({"^mr001029007^ma001010001^v001029,^v001010"}, {{"Eroe", {1}}});
    story.run();
    EXPECT_EQ(story.output(), "7,1");
    EXPECT_EQ(testing_support::int32At(story.characters.bytes(), 17 + 50), 1);  // valueCount kept
}

TEST(CharacterCommands, OperandsOutOfRangeChangeNothing) {
    MemoryStory story({"^ma004000001^ma001030001^ma0010000x1^Ma001000004000^Ma001000001030"
                       "^ta001030001000^ta004000001000^ta001000009000"},
                      kCast);
    const auto before = story.characters.bytes();
    story.run();
    EXPECT_EQ(story.characters.bytes(), before);
    EXPECT_EQ(story.output(), "");
}

TEST(Die, SeedOneGivesDrawThreeHundredFortySixAndRollFive) {
    narrator::RandomGenerator generator;
    generator.seed(1);
    EXPECT_EQ(generator.draw(), 346);
    EXPECT_EQ(narrator::rollDie(1), 5);
    for (std::int64_t seed = 0; seed < 1000; ++seed) {
        const int roll = narrator::rollDie(seed * 7919);
        EXPECT_GE(roll, 1);
        EXPECT_LE(roll, 6);
    }
}

// Seeds across the whole state: the high bit of the seed and of the new
// state, and bits 16 to 30 of the new state, which make the draw.
TEST(Die, DrawsAndRollsAtSeedsAcrossTheState) {
    struct Case {
        std::int64_t seed;
        int draw;
        int roll;
    };
    const Case cases[] = {
        {0, 0, 1},
        {2, 692, 3},
        {2147483648LL, 0, 1},           // new state 0x80000001: bit 31 is not drawn
        {4294967295LL, 32421, 4},       // all 32 bits set
        {4294967297LL, 346, 5},         // only the low 32 bits count
        {-1, 32421, 4},
        {123456789, 11487, 4},          // new state with bit 31 set
        {1700000000, 18382, 5},         // seconds of a real date
        {1700000003, 19421, 6},
        {2147418112, 12747, 4},
    };
    for (const Case& c : cases) {
        narrator::RandomGenerator generator;
        generator.seed(c.seed);
        EXPECT_EQ(generator.draw(), c.draw) << c.seed;
        EXPECT_EQ(narrator::rollDie(c.seed), c.roll) << c.seed;
    }
}

TEST(Die, RollLandsInValueZeroOfCharacterOneOnly) {
    MemoryStory story({"^6^v001000^6^v001000^6^v001000"}, kCast);
    auto expected = story.characters.bytes();
    story.run("", 1, /*clockSeconds=*/1);
    // The clock seeds the generator once: each later roll is its next draw,
    // not the first again, although the clock has not moved (seed 1 draws
    // the faces 5, 5, 3).
    EXPECT_EQ(story.output(), "553");
    datafiles::storeInt32(std::span(expected).subspan(71, 4), 3);
    EXPECT_EQ(story.characters.bytes(), expected);

    MemoryStory nobody({"^6x"});  // no character 1: nothing happens
    nobody.run();
    EXPECT_EQ(nobody.output(), "x");
    EXPECT_EQ(nobody.characters.bytes().size(), 17u);
}

// A clock that moves at every reading: the run reads it at its first roll
// only, whether the later rolls come in the same paragraph, after a pause or
// in another paragraph.
TEST(Die, TheClockSeedsOnlyTheRunsFirstRoll) {
    class MovingClock final : public narrator::Clock {
    public:
        std::int64_t secondsNow() override { return ++reads; }
        int reads = 0;
    };
    MemoryStory story({"^6^v001000^w^6^v001000^j002", "^6^v001000"}, kCast);
    narrator::ScriptedConsole console("x", "<clear>");
    MovingClock clock;
    narrator::Narrator narrator(story.story, console, clock);
    narrator.runParagraph(1);
    EXPECT_EQ(clock.reads, 1);
    EXPECT_EQ(console.output(), "5...(press enter)53");  // seed 1
}

TEST(Conditions, TestsOnlyReadTheFiles) {
    MemoryStory story({"^!001000002000a@^V001000005b@^1c~^<001000009d@"}, kCast, kParameters);
    const auto characters = story.characters.bytes();
    story.run();
    EXPECT_EQ(story.characters.bytes(), characters);
    EXPECT_EQ(story.output(), "b@c~d@");
}

}  // namespace

// The typed steps: an option, a pause and a die face given as values, with
// no typing; anything out of range or asked of a run that waits for
// something else leaves the run waiting as it was.
TEST(TypedSteps, ChooseGoOnAndRollTheDieToAFace) {
    testing_support::MemoryStory story({"Inizio.^w Poi.^s2002003", "Due.^6^v001000^e", "Tre.^e"},
                                       {{"Eroe", {0}}}, {"dado"});
    narrator::FedConsole console;
    narrator::FixedClock clock(1);
    narrator::Narrator narrator(story.story, console, clock);
    narrator.setWaitBeforeDie(true);
    EXPECT_EQ(narrator.start(1), narrator::RunStatus::WaitingForPause);
    EXPECT_EQ(narrator.choose(1), narrator::RunStatus::WaitingForPause);
    EXPECT_EQ(narrator.rollDieTo(3), narrator::RunStatus::WaitingForPause);
    EXPECT_EQ(narrator.goOn(), narrator::RunStatus::WaitingForChoice);
    EXPECT_EQ(narrator.goOn(), narrator::RunStatus::WaitingForChoice);
    EXPECT_EQ(narrator.choose(3), narrator::RunStatus::WaitingForChoice);
    EXPECT_EQ(narrator.choose(-1), narrator::RunStatus::WaitingForChoice);
    EXPECT_EQ(narrator.choose(1), narrator::RunStatus::WaitingForDie);
    EXPECT_EQ(narrator.rollDieTo(7), narrator::RunStatus::WaitingForDie);
    EXPECT_EQ(narrator.rollDieTo(0), narrator::RunStatus::WaitingForDie);
    EXPECT_EQ(narrator.rollDieTo(4), narrator::RunStatus::Ended);
    // The jump made the level 2, so the end command takes back one level
    // and the paragraph's text ends the run.
    EXPECT_EQ(narrator.result().end, narrator::RunEnd::EndOfText);
    EXPECT_EQ(console.output(), "Inizio....(press enter) Poi.\nScelta: Due.4");
    EXPECT_EQ(testing_support::int32At(story.characters.bytes(), datafiles::characterOffset(1) +
                                                                     datafiles::CharacterRecord::kValuesOffset),
              4);
}
