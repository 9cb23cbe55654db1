// The explorer on small fixture stories, each built to hold one finding, and
// its agreement with random readings of random stories.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "narrator/narrator.h"
#include "story_builder.h"
#include "explorer/exploration.h"
#include "explorer/script_facts.h"
#include "story/reading_start.h"
#include "checker/story_check.h"

using namespace testing_support;
using explorer::ExplorationReport;
using explorer::OutcomeKind;
using explorer::Path;
using explorer::PathStep;

namespace {

// A story held in memory, checked and prepared as esplora prepares it.
class Fixture {
public:
    explicit Fixture(const std::vector<std::string>& texts, std::vector<Character> characters = {{"Eroe", {0, 0}}},
                     std::vector<std::string> parameters = {"dado", "forza"}) {
        StoryText files;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            files.paragraphTexts.push_back({std::string("p").append(std::to_string(i + 1)).append(".txt"), texts[i]});
        }
        files.characters = std::move(characters);
        files.parameters = std::move(parameters);
        const story::StoryFiles inMemory = storyInMemory(files);
        check_ = checker::checkStory(inMemory);
        story_.adventure = story::rewoundAdventure(*inMemory.adventure.bytes);
        story_.characters = *inMemory.characters.bytes;
        story_.parameters = *inMemory.parameters.bytes;
        story_.paragraphs = &check_.paragraphs;
        story_.parameterCount = check_.parameterNames.size();
        story_.valueNames = check_.parameterNames;
    }

    ExplorationReport explore(explorer::ExplorationOptions options = {}) const { return explorer::explore(story_, options); }
    const explorer::ExplorationStory& story() const { return story_; }

private:
    checker::StoryCheck check_;
    explorer::ExplorationStory story_;
};

PathStep choice(std::int32_t paragraph, int option) { return {paragraph, false, option}; }
PathStep die(std::int32_t paragraph, int face) { return {paragraph, true, face}; }

// The last line of a replayed path: where the reading stopped.
std::string replayEnd(const explorer::ExplorationStory& story, const Path& path) {
    std::string problem;
    const auto transcript = explorer::replayPath(story, path, problem);
    if (!transcript) return "non rigiocabile: " + problem;
    const std::size_t last = transcript->rfind('[');
    return last == std::string::npos ? *transcript : transcript->substr(last);
}

TEST(ExplorationReport, AnEndingReachedOnlyWithSixHasThatFaceOnItsPathAndTheDiesOwnChance) {
    const Fixture fixture({"Tiri.^6^V001000006^j002^@^j003", "Vinto.", "Perso."});
    explorer::ExplorationOptions options;
    options.probabilities = true;
    const ExplorationReport found = fixture.explore(options);
    EXPECT_TRUE(found.complete);
    EXPECT_EQ(found.states, 1u);  // the roll in paragraph 1
    ASSERT_EQ(found.endings.size(), 2u);
    EXPECT_EQ(found.endings[0].paragraph, 2);
    EXPECT_EQ(found.endings[0].kind, OutcomeKind::EndOfText);
    EXPECT_EQ(found.endings[0].path, (Path{die(1, 6)}));
    EXPECT_EQ(found.endings[1].paragraph, 3);
    EXPECT_EQ(found.endings[1].path, (Path{die(1, 1)}));
    // The generator draws 0 to 32767: faces 1 and 2 come up 5462 times, the
    // others 5461.
    EXPECT_DOUBLE_EQ(found.endings[0].probability, 5461.0 / 32768);
    EXPECT_DOUBLE_EQ(found.endings[1].probability, 1 - 5461.0 / 32768);
    EXPECT_DOUBLE_EQ(found.neverEnds, 0);
    EXPECT_EQ(replayEnd(fixture.story(), found.endings[0].path), "[la lettura finisce nel paragrafo 2: fine del testo]\n");
}

TEST(ExplorationReport, ALoopWithNoWayOutEnteredAfterAValueTestIsATrap) {
    // Choosing 1 sets forza to 1; paragraph 4 then sends the reader into a
    // choice that only leads back to itself.
    const Fixture fixture({"^s2002003", "^mr001001001^j004", "Fine.", "^V001001001^j005^@Fine.", "Ancora.^s1005"});
    explorer::ExplorationOptions options;
    options.probabilities = true;
    const ExplorationReport found = fixture.explore(options);
    EXPECT_TRUE(found.complete);
    ASSERT_EQ(found.trapped.size(), 1u);
    EXPECT_EQ(found.trapped[0].paragraph, 5);
    EXPECT_EQ(found.trapped[0].path, (Path{choice(1, 1)}));
    EXPECT_DOUBLE_EQ(found.neverEnds, 0.5);
    ASSERT_EQ(found.endings.size(), 1u);
    EXPECT_EQ(found.endings[0].paragraph, 3);
    EXPECT_DOUBLE_EQ(found.endings[0].probability, 0.5);
    EXPECT_TRUE(found.neverEntered.empty());

    // A loop with no prompt at all traps the reader as surely.
    const Fixture noPrompt({"^s2002003", "Ancora.^j002", "Fine."});
    const ExplorationReport looping = noPrompt.explore(options);
    EXPECT_TRUE(looping.complete);
    ASSERT_EQ(looping.trapped.size(), 1u);
    EXPECT_EQ(looping.trapped[0].paragraph, 2);
    EXPECT_EQ(looping.trapped[0].path, (Path{choice(1, 1)}));
    EXPECT_DOUBLE_EQ(looping.neverEnds, 0.5);
    // The value was tested, not only set: forza is 1 in the trap.
    ASSERT_EQ(found.ranges.size(), 2u);
    EXPECT_EQ(found.ranges[1].low, 0);
    EXPECT_EQ(found.ranges[1].high, 1);
}

TEST(ExplorationReport, AGoalLostByOneEarlyChoiceNamesTheStateWhereItIsLost) {
    const Fixture fixture({"^s2002003", "^s1004", "^s2005003", "Tesoro.", "Fine."});
    explorer::ExplorationOptions options;
    options.goals = {4, 5};
    const ExplorationReport found = fixture.explore(options);
    ASSERT_EQ(found.goals.size(), 2u);
    EXPECT_EQ(found.goals[0].paragraph, 4);
    EXPECT_TRUE(found.goals[0].reachable);
    ASSERT_EQ(found.goals[0].lost.size(), 1u);
    EXPECT_EQ(found.goals[0].lost[0].paragraph, 3);
    EXPECT_EQ(found.goals[0].lost[0].path, (Path{choice(1, 2)}));
    // Paragraph 5 stays reachable from every state that has not yet reached
    // it, except through the choice that leads to the treasure.
    EXPECT_TRUE(found.goals[1].reachable);
    ASSERT_EQ(found.goals[1].lost.size(), 1u);
    EXPECT_EQ(found.goals[1].lost[0].paragraph, 2);
    EXPECT_TRUE(found.trapped.empty());  // paragraph 3 may choose itself, but need not
}

TEST(ExplorationReport, ASectionShownOnlyOnAThirdVisitIsReachedAndOneNeverShownIsNamed) {
    const Fixture shownLate({"^3Terza volta.^~^s2001002", "Fine."});
    const ExplorationReport late = shownLate.explore();
    EXPECT_TRUE(late.complete);
    EXPECT_TRUE(late.sectionsNeverShown.empty());

    const Fixture neverShown({"^3Terza volta.^~^s1002", "Fine.^2Mai.^~"});
    const ExplorationReport never = neverShown.explore();
    ASSERT_EQ(never.sectionsNeverShown.size(), 2u);
    EXPECT_EQ(never.sectionsNeverShown[0].file, "p1.txt");
    EXPECT_EQ(never.sectionsNeverShown[0].position.line, 1);
    EXPECT_EQ(never.sectionsNeverShown[0].position.column, 1);
    EXPECT_EQ(never.sectionsNeverShown[1].file, "p2.txt");
    EXPECT_EQ(never.sectionsNeverShown[1].position.column, 6);
}

TEST(ExplorationReport, AFaultBehindTwoChoicesHasItsShortestPath) {
    const Fixture fixture({"^s2002003", "^s2003004", "Fine.", "^j099"});
    const ExplorationReport found = fixture.explore();
    ASSERT_EQ(found.faults.size(), 1u);
    EXPECT_EQ(found.faults[0].message, "il paragrafo 99 non esiste in \"main.adv\"");
    EXPECT_EQ(found.faults[0].path, (Path{choice(1, 1), choice(2, 2)}));
    EXPECT_EQ(replayEnd(fixture.story(), found.faults[0].path),
              "[la lettura finisce nel paragrafo 4: guasto: il paragrafo 99 non esiste in \"main.adv\"]\n");
}

TEST(ExplorationReport, AValueThatGrowsInALoopStopsAtTheLimitAndSaysWhatGrew) {
    // forza is read by a test, so every count is a state of its own.
    const Fixture fixture({"^ma001001001^V001001999Mille.^@^s2001002", "Fine."});
    explorer::ExplorationOptions options;
    options.stateLimit = 50;
    const ExplorationReport found = fixture.explore(options);
    EXPECT_FALSE(found.complete);
    EXPECT_EQ(found.states, 50u);
    ASSERT_FALSE(found.unfinishedBecause.empty());
    EXPECT_EQ(found.unfinishedBecause[0],
              "raggiunto il limite di 50 stati; moltiplicano gli stati: \"forza\" di \"Eroe\" (personaggio 1), da 1 a "
              "50 (50 valori); con 1 punto del testo, insieme fino a 50 combinazioni per 50 stati tenuti");
    // The loop always offers a way out, but what lies past the limit is not
    // known: no trap is claimed.
    EXPECT_TRUE(found.trapped.empty());
}

// Every part that changed counts in the product, also those not named: six
// values that grow, a counter, two places in the text.
TEST(ExplorationReport, TheReasonForStoppingMultipliesEveryPartThatChanged) {
    const Fixture fixture({"^ma001001001^ma001002001^ma001003001^ma001004001^ma001005001^ma001006001"
                           "^V001001999^V001002999^V001003999^V001004999^V001005999^V001006999x^@ 1) a 2) fine ^s2001002",
                           "Fine."},
                          {{"Eroe", {0, 0, 0, 0, 0, 0, 0}}}, {"dado", "a", "b", "c", "d", "e", "f"});
    explorer::ExplorationOptions options;
    options.stateLimit = 20;
    const ExplorationReport found = fixture.explore(options);
    ASSERT_FALSE(found.unfinishedBecause.empty());
    const std::string& reason = found.unfinishedBecause[0];
    EXPECT_NE(reason.find("(20 valori); e 2 altre parti; con 1 punto del testo, insieme fino a 64000000 combinazioni "
                          "per 20 stati tenuti"),
              std::string::npos)
        << reason;
}

TEST(ExplorationReport, MergedVisitCountersAndNestingLevelsLetALoopFinish) {
    // Every pass through paragraph 1 counts a visit and a jump; only "more
    // than 3" can be told apart (the pause in the section makes the count
    // matter to the reading), and with no end command ahead the level cannot
    // matter.
    const Fixture counters({"^dDi nuovo.^w^~^s2001002", "Fine."});
    const ExplorationReport found = counters.explore();
    EXPECT_TRUE(found.complete);
    EXPECT_EQ(found.states, 4u);  // visits 1, 2, 3 and more

    // With an end command ahead the level is kept up to what it can reach.
    const Fixture withEnd({"^s2001002", "^eFine."});
    const ExplorationReport ended = withEnd.explore();
    EXPECT_TRUE(ended.complete);
    EXPECT_EQ(ended.states, 2u);  // level 1, and level 2 or more

    // A loop that can take off more levels than it puts back keeps them
    // all: from level 1 or 2 paragraph 2 ends the reading, from 3 it does not.
    const Fixture draining({"^s2001002", "^e^e^e^j001"});
    explorer::ExplorationOptions options;
    options.stateLimit = 20;
    const ExplorationReport drained = draining.explore(options);
    EXPECT_FALSE(drained.complete);
    ASSERT_FALSE(drained.unfinishedBecause.empty());
    EXPECT_NE(drained.unfinishedBecause[0].find("il livello di annidamento (salti senza ^e), da 1 a 20"),
              std::string::npos)
        << drained.unfinishedBecause[0];
    ASSERT_EQ(drained.endings.size(), 1u);
    EXPECT_EQ(drained.endings[0].kind, OutcomeKind::EndCommand);
}

TEST(ExplorationReport, WhatATrapIsAndIsNot) {
    // A choice whose every answer leads into a loop with no prompt cannot end:
    // the choice itself is a trap, and each loop is named where it turns.
    const Fixture loops({"^s2002003", "Giro.^j002", "Giro.^j003"});
    const ExplorationReport looping = loops.explore();
    EXPECT_TRUE(looping.complete);
    std::vector<std::int32_t> trapped;
    for (const auto& place : looping.trapped) trapped.push_back(place.paragraph);
    EXPECT_EQ(trapped, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(looping.trapped[0].path, Path{});
    EXPECT_TRUE(looping.endings.empty());

    // A reading whose only way on is a fault ends there: the fault is told,
    // with its path, and nothing is called a trap.
    const Fixture faulty({"^s1002", "^j099"});
    const ExplorationReport faulted = faulty.explore();
    EXPECT_TRUE(faulted.trapped.empty());
    ASSERT_EQ(faulted.faults.size(), 1u);
    EXPECT_EQ(faulted.faults[0].path, (Path{choice(1, 1)}));

    // "^s0" offers no option: the answer 0 takes its one field.
    const Fixture none({"Via.^s0002", "Fine."});
    const ExplorationReport passed = none.explore();
    EXPECT_TRUE(passed.complete);
    EXPECT_TRUE(passed.trapped.empty());
    ASSERT_EQ(passed.endings.size(), 1u);
    EXPECT_EQ(passed.endings[0].path, (Path{choice(1, 0)}));
    EXPECT_EQ(replayEnd(none.story(), passed.endings[0].path), "[la lettura finisce nel paragrafo 2: fine del testo]\n");
}

TEST(ExplorationReport, ReductionsLeaveOutWhatNoTestCanTell) {
    explorer::ExplorationOptions whole;
    whole.reduce = false;
    whole.stateLimit = 1000;
    // Experience is only raised and shown: kept, it grows without end; left
    // out, the exploration finishes, and since the loop can repeat its bound
    // is no bound.
    explorer::ExplorationOptions reducing;
    reducing.stateLimit = 1000;
    const Fixture raised({"^ma001001001Esperienza ^v001001.^s2001002", "Fine."});
    const ExplorationReport reduced = raised.explore(reducing);
    EXPECT_TRUE(reduced.complete);
    EXPECT_EQ(reduced.states, 1u);
    ASSERT_EQ(reduced.ranges.size(), 2u);
    EXPECT_FALSE(reduced.ranges[1].exact);
    EXPECT_EQ(reduced.ranges[1].low, INT32_MIN);
    EXPECT_EQ(reduced.ranges[1].high, INT32_MAX);
    EXPECT_FALSE(raised.explore(whole).complete);

    // When keeping it still finishes, it is kept, and its range is exact.
    const Fixture once({"^s2002003", "^ma001001005^s1003", "Fine."});
    const ExplorationReport exact = once.explore();
    ASSERT_EQ(exact.ranges.size(), 2u);
    EXPECT_TRUE(exact.ranges[1].exact);
    EXPECT_EQ(exact.ranges[1].low, 0);
    EXPECT_EQ(exact.ranges[1].high, 5);
    // Left out, it is bounded by the script: raised once, on a way that
    // cannot come back.
    explorer::ExplorationOptions leaving;
    leaving.keepUnreadValues = false;
    const Fixture onceAndLoop({"^s2002003", "^ma001001005^s1003", "^ma001002001^V001002999^@^s2003004", "Fine."});
    leaving.stateLimit = 80;  // the first try, keeping forza, passes its share of it
    const ExplorationReport bounded = onceAndLoop.explore(leaving);
    ASSERT_EQ(bounded.ranges.size(), 2u);
    EXPECT_FALSE(bounded.ranges[1].exact);
    EXPECT_EQ(bounded.ranges[1].low, 0);
    EXPECT_EQ(bounded.ranges[1].high, 5);

    // The enemy's stamina is set anew at every fight before it is read: at
    // the choice between fights it is dead, and the states do not multiply
    // by it; its range is still exact, as seen at the choices.
    const std::vector<std::string> fights = {
        "^mr002001003Lotta.^j002",
        "^6^>001000003^ms002001001^@^<002001001^j003^@^j002",
        "Vinto.^s2001004",
        "Fine.",
    };
    const Fixture fight(fights, {{"Eroe", {0, 0}}, {"Lupo", {0, 0}}});
    const ExplorationReport lean = fight.explore();
    const ExplorationReport full = fight.explore(whole);
    EXPECT_TRUE(lean.complete);
    EXPECT_TRUE(full.complete);
    EXPECT_LT(lean.states, full.states);
    ASSERT_EQ(lean.ranges.size(), full.ranges.size());
    for (std::size_t i = 0; i < full.ranges.size(); ++i) {
        EXPECT_TRUE(lean.ranges[i].exact) << i;
        EXPECT_EQ(lean.ranges[i].low, full.ranges[i].low) << i;
        EXPECT_EQ(lean.ranges[i].high, full.ranges[i].high) << i;
    }

    // A paragraph that only tests "^1" keeps never, once and more: the
    // fourth pass is the same state as the third.
    const Fixture firstVisit({"^1Prima.^w^~^s2001002", "Fine."});
    EXPECT_EQ(firstVisit.explore().states, 2u);
    EXPECT_EQ(firstVisit.explore(whole).states, 4u);
}

// A visit section that only shows text leaves the reading where it was:
// its paragraph's counter is not kept, and the section is shown when a way
// through the explored states enters the paragraph as often as it needs.
TEST(ExplorationReport, SectionsThatOnlyShowTextAreToldByTheEntries) {
    explorer::ExplorationOptions whole;
    whole.reduce = false;
    // Paragraph 1 can be entered any number of times.
    const Fixture loop({"^1Uno ^n001.^~^2Due ^v001001.^~^3Tre.^c^~^dAncora.^~^s2001002", "Fine."});
    const ExplorationReport looped = loop.explore();
    EXPECT_TRUE(looped.complete);
    EXPECT_EQ(looped.states, 1u);
    EXPECT_EQ(loop.explore(whole).states, 4u);
    EXPECT_TRUE(looped.sectionsNeverShown.empty());

    // Paragraph 2 is entered from 1, then again from 3 while forza is below
    // 2: twice at most, in one reading or in two steps.
    const Fixture twice({"Inizio.^j002", "^1Uno.^~^2Due.^~^3Tre.^~^dAncora.^~^s2003004",
                         "^ma001001001^<001001002^j002^@Fine.", "Fine."});
    for (const auto& options : {explorer::ExplorationOptions{}, whole}) {
        const ExplorationReport found = twice.explore(options);
        EXPECT_TRUE(found.complete);
        ASSERT_EQ(found.sectionsNeverShown.size(), 2u);
        EXPECT_EQ(found.sectionsNeverShown[0].letter, '3');
        EXPECT_EQ(found.sectionsNeverShown[1].letter, 'd');
    }
    const Fixture inOneStep({"^j002", "^1Uno.^~^2Due.^~^3Tre.^~^ma001001001^<001001002^j002^@^s1003", "Fine."});
    const ExplorationReport oneStep = inOneStep.explore();
    ASSERT_EQ(oneStep.sectionsNeverShown.size(), 1u);
    EXPECT_EQ(oneStep.sectionsNeverShown[0].letter, '3');

    // A section that does more than show text keeps the counter, as far as
    // its own test tells; the paragraph's sections that only show text are
    // still told by the entries.
    const Fixture changes({"^1^ma001001001^~^s2001002", "Fine."});
    EXPECT_EQ(changes.explore().states, 2u);
    const Fixture both({"^3Tre.^~^dAncora.^~^1^ma001001001^~^s2001002", "Fine."});
    const ExplorationReport mixed = both.explore();
    EXPECT_EQ(mixed.states, 2u);
    EXPECT_EQ(both.explore(whole).states, 4u);
    EXPECT_TRUE(mixed.sectionsNeverShown.empty());
}

TEST(ScriptFacts, AVisitSectionOnlyShowsTextWhenSkippingItEndsWhereReadingItDoes) {
    const std::pair<const char*, bool> cases[] = {
        {"^1Testo.^~Dopo.", true},
        {"^1Uno ^n001, ^v001001, ^f001.^c^~^dAncora.~", true},
        {"^1Fino alla fine del testo.", true},
        {"Nessun test.^ma001001001", true},
        {"^1^ma001001001^~", false},
        {"^1Pausa.^w^~", false},
        {"^1^j002^~", false},
        {"^1Uno ^2due.^~", false},          // a test inside
        {"^1^v00~^j002^~^s2001002", false},  // the value's operands run past the "~"
        {"^1Testo.^~^2^e^~", false},         // one test of the paragraph is enough
        {"^6Dado.^ma001001001^w^1Dopo il dado.~", true},
        {"^V001001001^1Dentro un'altra sezione.~@", false},  // not reached on every entry
        {"Via.^j002^1Mai letto.~", false},
    };
    for (const auto& [text, onlyText] : cases) {
        std::vector<explorer::ValueSlot> written;
        const std::string script(text);
        const auto facts = explorer::readFacts(std::vector<datafiles::Byte>(script.begin(), script.end()), written);
        EXPECT_EQ(facts.highestVisitToldByActions == 0, onlyText) << text;
    }
    // Each test that only shows text in the opening is named by its offset
    // in the file, carriage returns counted; the others tell how far the
    // counter is kept.
    const std::string script = "A\r\n^1Testo.^~^3^ma001001001^~^dAncora.~";
    std::vector<explorer::ValueSlot> written;
    const auto facts = explorer::readFacts(std::vector<datafiles::Byte>(script.begin(), script.end()), written);
    EXPECT_EQ(facts.visitTestsOnlyShowingText, (std::vector<std::int64_t>{3}));  // the opening ends at "^3"
    EXPECT_EQ(facts.highestVisitToldByActions, 3);

    // "^mz" is read by the player as "^m" and a "z" that ends it: the "^3"
    // after it opens a section, and the "^1" stands inside it, so the "^1"
    // is not reached on every entry. Found by the fuzzer.
    const std::string hidden = "^mzd23^300200100c1^100@";
    const auto inside = explorer::readFacts(std::vector<datafiles::Byte>(hidden.begin(), hidden.end()), written);
    EXPECT_TRUE(inside.visitTestsOnlyShowingText.empty());
    EXPECT_EQ(facts.highestVisitTold, 3);
}

TEST(ExplorationReport, PastTheLimitASearchAimsAtWhatWasNotReached) {
    // Paragraph 3 needs forza above 40: forty passes through paragraph 1,
    // twice as many as the limit lets the full exploration keep.
    const Fixture fixture({"^ma001001001^>001001040^j003^@^s2001002", "Fine.", "Tesoro."});
    explorer::ExplorationOptions options;
    options.stateLimit = 20;
    options.goals = {3};
    const ExplorationReport found = fixture.explore(options);
    EXPECT_FALSE(found.complete);
    EXPECT_GT(found.searchedStates, 0u);
    ASSERT_EQ(found.reachedBySearch.size(), 1u);
    EXPECT_EQ(found.reachedBySearch[0].paragraph, 3);
    EXPECT_EQ(found.reachedBySearch[0].path, Path(40, choice(1, 1)));
    EXPECT_EQ(replayEnd(fixture.story(), found.reachedBySearch[0].path),
              "[la lettura finisce nel paragrafo 3: fine del testo]\n");
    EXPECT_TRUE(found.neverEntered.empty());
    ASSERT_EQ(found.goals.size(), 1u);
    EXPECT_TRUE(found.goals[0].reachable);
    // The ending it found is certain, with its path.
    ASSERT_EQ(found.endings.size(), 2u);
    EXPECT_EQ(found.endings[1].paragraph, 3);
}

TEST(ExplorationReport, StopsBeforeTheMemoryAllowedAndRefusesALimitPastIt) {
    const Fixture fixture({"^ma001001001^V001001999Mille.^@^s2001002", "Fine."});
    explorer::ExplorationOptions options;
    options.stateLimit = 1'000'000;
    options.memoryLimit = 4 * 1024 * 1024;
    const ExplorationReport stopped = fixture.explore(options);
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(stopped.memoryReached);
    EXPECT_LT(stopped.bytesHeld, options.memoryLimit);
    ASSERT_FALSE(stopped.unfinishedBecause.empty());
    EXPECT_TRUE(stopped.unfinishedBecause[0].starts_with("raggiunta la memoria concessa (4 MB) a ")) << stopped.unfinishedBecause[0];

    options.refuseLimitPastMemory = true;
    const ExplorationReport refused = fixture.explore(options);
    EXPECT_TRUE(refused.limitPastMemory);
    EXPECT_EQ(refused.states, 0u);
    EXPECT_GT(refused.bytesPerState, 17u);
    options.stateLimit = 1000;
    EXPECT_FALSE(fixture.explore(options).limitPastMemory);
}

// The caller can stop an exploration while its states are explored, and
// while the search past the limit runs: the report says so and holds no
// finding. Asked and never told to stop, it finishes as it would.
TEST(ExplorationReport, StopsWhenTheCallerAsks) {
    // A loop of 300 rounds: more states than are expanded between two questions.
    const Fixture fixture({"^ma001001001^>001001300^j002^@^s2001002", "Fine."});
    struct Case {
        const char* when;
        std::uint64_t stateLimit;
        int stopAtQuestion;  // 0: never
    };
    for (const Case& c : {Case{"among the states", 1'000'000, 2}, Case{"in the search past the limit", 10, 2},
                          Case{"never", 1'000'000, 0}}) {
        int questions = 0;
        explorer::ExplorationOptions options;
        options.stateLimit = c.stateLimit;
        options.stopRequested = [&] { return ++questions == c.stopAtQuestion; };
        const ExplorationReport found = fixture.explore(options);
        EXPECT_EQ(found.stopped, c.stopAtQuestion != 0) << c.when;
        if (found.stopped) {
            EXPECT_EQ(questions, c.stopAtQuestion) << c.when;
            EXPECT_FALSE(found.complete) << c.when;
            EXPECT_TRUE(found.endings.empty() && found.neverEntered.empty() && found.ranges.empty()) << c.when;
        } else {
            EXPECT_TRUE(found.complete) << c.when;
            EXPECT_GE(questions, 2) << c.when;
            EXPECT_EQ(found.endings.size(), 1u) << c.when;
        }
    }
}

TEST(ExplorationReport, PathsAreWrittenAndReadBack) {
    const Path path{choice(12, 2), die(14, 6), choice(3, 0)};
    EXPECT_EQ(explorer::formatPath(path), "12:s2 14:d6 3:s0");
    EXPECT_EQ(explorer::parsePath("12:s2 14:d6 3:s0"), path);
    EXPECT_EQ(explorer::parsePath(" 12:s2,14:d6  3:s0 "), path);
    EXPECT_EQ(explorer::parsePath(""), Path{});
    for (const char* bad : {"12", "12:", "12:x1", "12:d7", "12:d0", "12:s10", ":s1", "1:s1:", "1:s", "a:s1"}) {
        EXPECT_FALSE(explorer::parsePath(bad).has_value()) << bad;
    }
}

// How a random paragraph ends: a jump, the end of its text, a choice of
// one to three options, or (when asked) a "^s0" choice.
template <typename Pick, typename Target>
std::string randomWayOut(Pick& pick, Target& target, bool withNoOption) {
    const int way = pick(0, withNoOption ? 4 : 3);
    if (way == 0) return "^j" + target();
    if (way == 1) return "";  // the text ends
    if (withNoOption && way == 2) return "^s0" + target();
    const int options = pick(1, 3);
    std::string text = "^s" + std::to_string(options);
    for (int o = 0; o < options; ++o) text += target();
    return text;
}

// Random small stories: paragraphs of choices, jumps, die rolls and value
// tests, with some jumps to paragraphs that do not exist.
std::vector<std::string> randomStory(std::mt19937& generator) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); };
    const int count = pick(2, 6);
    auto target = [&] {
        char field[4];
        std::snprintf(field, sizeof field, "%03d", pick(1, count + 1));
        return std::string(field);
    };
    std::vector<std::string> texts;
    for (int p = 0; p < count; ++p) {
        std::string text = std::string("P").append(std::to_string(p + 1)).append(".");
        for (int c = pick(0, 3); c > 0; --c) {
            switch (pick(0, 4)) {
                case 0: text += "^6"; break;
                case 1: text += "^>00100000" + std::to_string(pick(1, 5)) + "^j" + target() + "^@"; break;
                case 2: text += "^mr001001" + std::string("00") + std::to_string(pick(0, 2)); break;
                case 3: text += "^V00100100" + std::to_string(pick(0, 2)) + "T^@"; break;
                default: text += "^2Due.^~"; break;
            }
        }
        text += randomWayOut(pick, target, false);
        texts.push_back(text);
    }
    return texts;
}

class ReadingWatcher final : public narrator::RunObserver {
public:
    void paragraphEntered(std::int32_t paragraph) override { entered.insert(paragraph); }
    std::set<std::int32_t> entered;
};

TEST(ExplorationReport, AgreesWithRandomReadingsOfRandomStories) {
    std::mt19937 generator(20261213);
    for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> texts = randomStory(generator);
        const Fixture fixture(texts);
        const ExplorationReport found = fixture.explore();
        std::string label;
        for (const auto& text : texts) label += text + " | ";
        ASSERT_TRUE(found.complete) << label;

        // Every paragraph a random reading enters is reachable.
        ReadingWatcher watcher;
        for (int reading = 0; reading < 30; ++reading) {
            std::string typed;
            for (int i = 0; i < 40; ++i) typed += std::to_string(1 + static_cast<int>(generator() % 3)) + "\n";
            datafiles::MemoryFile adventure(fixture.story().adventure);
            datafiles::MemoryFile characters(fixture.story().characters);
            datafiles::MemoryFile parameters(fixture.story().parameters);
            narrator::MemoryParagraphs paragraphs;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                paragraphs.add(std::string("p").append(std::to_string(i + 1)).append(".txt"), toBytes(texts[i]));
            }
            narrator::Story story{adventure, characters, parameters, paragraphs};
            narrator::ScriptedConsole console(typed);
            narrator::FixedClock clock(static_cast<std::int64_t>(generator()));
            narrator::Narrator narrator(story, console, clock);
            narrator.setObserver(&watcher);
            narrator.setEntryLimit(200);
            narrator.runParagraph(1);
        }
        for (const std::int32_t paragraph : watcher.entered) {
            EXPECT_EQ(std::count(found.neverEntered.begin(), found.neverEntered.end(), paragraph), 0)
                << "paragraph " << paragraph << " in " << label;
        }

        // Every path the report gives, replayed, ends where it says.
        for (const auto& ending : found.endings) {
            const std::string how = ending.kind == OutcomeKind::EndCommand ? "comando di fine" : "fine del testo";
            EXPECT_EQ(replayEnd(fixture.story(), ending.path),
                      "[la lettura finisce nel paragrafo " + std::to_string(ending.paragraph) + ": " + how + "]\n")
                << label;
        }
        for (const auto& fault : found.faults) {
            EXPECT_EQ(replayEnd(fixture.story(), fault.path),
                      "[la lettura finisce nel paragrafo " + std::to_string(fault.paragraph) + ": guasto: " +
                          fault.message + "]\n")
                << label;
        }
        for (const auto& place : found.trapped) {
            const std::string stop = replayEnd(fixture.story(), place.path);
            EXPECT_TRUE((stop.starts_with("[il percorso finisce qui: la lettura attende ") ||
                         stop.starts_with("[la lettura gira senza domande: fermata dopo 1000 paragrafi")) &&
                        stop.ends_with(" nel paragrafo " + std::to_string(place.paragraph) + "]\n"))
                << stop << label;
        }
    }
}

}  // namespace

namespace {

// Random stories for the reductions: forza is tested, esperienza only
// raised and shown, nemico set anew before it is tested (a fight), the die
// rolled and tested, visit sections that show text or change values,
// pauses, end commands and choices of every size, "^s0" among them.
std::vector<std::string> randomBook(std::mt19937& generator) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator); };
    const int count = pick(2, 7);
    auto target = [&] {
        char field[4];
        std::snprintf(field, sizeof field, "%03d", pick(1, count + (pick(0, 9) == 0 ? 1 : 0)));
        return std::string(field);
    };
    std::vector<std::string> texts;
    for (int p = 0; p < count; ++p) {
        std::string text = std::string("P").append(std::to_string(p + 1)).append(".");
        for (int c = pick(0, 4); c > 0; --c) {
            switch (pick(0, 11)) {
                case 0: text += "^6^V00100000" + std::to_string(pick(1, 6)) + "^j" + target() + "^@"; break;
                case 1: text += "^>00100100" + std::to_string(pick(0, 3)) + "^j" + target() + "^@"; break;
                case 2: text += pick(0, 1) ? "^<001001003^ma001001001^@" : "^>001001000^ms001001001^@"; break;
                case 3:
                    text += pick(0, 2) ? "^ma001002001 esperienza ^v001002" : "^mr00100200" + std::to_string(pick(0, 4));
                    break;
                case 4: text += "^mr00100300" + std::to_string(pick(1, 3)); break;
                case 5: text += "^6^ms001003001^<001003001^j" + target() + "^@"; break;
                case 6: text += "^1Prima.^ma00100100" + std::to_string(pick(1, 2)) + "^~"; break;
                case 7: text += std::string("^") + "12d"[pick(0, 2)] + "Testo.^~"; break;
                case 8: text += "^w"; break;
                case 9: text += "^e"; break;
                case 10: text += "^Mr001003001002"; break;
                default: text += "^!001001001003^j" + target() + "^@"; break;
            }
        }
        text += randomWayOut(pick, target, true);
        texts.push_back(text);
    }
    return texts;
}

std::set<std::int32_t> paragraphsOf(const std::vector<explorer::PlaceFound>& places) {
    std::set<std::int32_t> paragraphs;
    for (const auto& place : places) paragraphs.insert(place.paragraph);
    return paragraphs;
}

// Leaving out what cannot change a finding gives the same findings: the same
// endings and faults with paths as short, the same traps, lost goals, the
// same paragraphs and sections never reached, the same chances, and the
// same ranges where they are exact (a bound holds the exact range).
// A run whose states just fit its limit is the same exploration as one with
// room to spare: the same findings, the same ranges, equally exact.
TEST(ExplorationReport, ALimitThatTheStatesJustFitReportsWhatAHigherOneDoes) {
    std::mt19937 generator(20261215);
    int compared = 0;
    for (int round = 0; round < 150; ++round) {
        const std::vector<std::string> texts = randomBook(generator);
        const Fixture fixture(texts, {{"Eroe", {0, 1, 0, 0}}}, {"dado", "forza", "esperienza", "nemico"});
        explorer::ExplorationOptions options;
        options.probabilities = true;
        options.stateLimit = 20'000;
        options.stepEntryLimit = 2'000;
        const ExplorationReport roomy = fixture.explore(options);
        if (!roomy.complete) continue;
        // Every reading ends somewhere, reads for ever, or leaves what was
        // explored: together the chances make 1.
        double sum = roomy.neverEnds + roomy.unknown;
        for (const auto& list : {roomy.endings, roomy.faults}) {
            for (const auto& found : list) sum += found.probability;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
        EXPECT_EQ(roomy.unsettledChance, 0);
        options.stateLimit = roomy.states;
        const ExplorationReport tight = fixture.explore(options);
        std::string label = std::to_string(roomy.states) + " stati: ";
        for (const auto& text : texts) label += text + " | ";
        ++compared;
        ASSERT_TRUE(tight.complete) << label;
        EXPECT_EQ(tight.states, roomy.states) << label;
        EXPECT_EQ(tight.endings.size(), roomy.endings.size()) << label;
        EXPECT_EQ(tight.faults.size(), roomy.faults.size()) << label;
        EXPECT_EQ(paragraphsOf(tight.trapped), paragraphsOf(roomy.trapped)) << label;
        EXPECT_EQ(tight.neverEntered, roomy.neverEntered) << label;
        EXPECT_EQ(tight.sectionsNeverShown.size(), roomy.sectionsNeverShown.size()) << label;
        EXPECT_NEAR(tight.neverEnds, roomy.neverEnds, 1e-9) << label;
        ASSERT_EQ(tight.ranges.size(), roomy.ranges.size()) << label;
        for (std::size_t i = 0; i < roomy.ranges.size(); ++i) {
            EXPECT_EQ(tight.ranges[i].low, roomy.ranges[i].low) << "value " << roomy.ranges[i].index << ": " << label;
            EXPECT_EQ(tight.ranges[i].high, roomy.ranges[i].high) << "value " << roomy.ranges[i].index << ": " << label;
            EXPECT_EQ(tight.ranges[i].exact, roomy.ranges[i].exact) << "value " << roomy.ranges[i].index << ": " << label;
        }
    }
    EXPECT_GT(compared, 100);
}

TEST(ExplorationReport, ReductionsGiveTheSameFindingsAsTheWholeState) {
    std::mt19937 generator(20261214);
    int compared = 0;
    int smaller = 0;
    for (int round = 0; round < 150; ++round) {
        const std::vector<std::string> texts = randomBook(generator);
        const Fixture fixture(texts, {{"Eroe", {0, 1, 0, 0}}}, {"dado", "forza", "esperienza", "nemico"});
        explorer::ExplorationOptions options;
        options.probabilities = true;
        options.goals = {1, 2};
        options.stateLimit = 5'000;
        options.stepEntryLimit = 2'000;
        // Every reduction, or all but one of them.
        const int without = static_cast<int>(generator() % 4);
        options.leaveOutUnreadValues = without != 1;
        options.leaveOutDeadValues = without != 2;
        options.trimVisitCounters = without != 3;
        const ExplorationReport reduced = fixture.explore(options);
        options.reduce = false;
        const ExplorationReport whole = fixture.explore(options);
        std::string label;
        for (const auto& text : texts) label += text + " | ";
        if (!whole.complete) continue;
        ASSERT_TRUE(reduced.complete) << label;
        EXPECT_LE(reduced.states, whole.states) << label;
        ++compared;
        smaller += reduced.states < whole.states ? 1 : 0;

        auto outcomesAgree = [&](const std::vector<explorer::Outcome>& a, const std::vector<explorer::Outcome>& b) {
            ASSERT_EQ(a.size(), b.size()) << label;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].paragraph, b[i].paragraph) << label;
                EXPECT_EQ(a[i].kind, b[i].kind) << label;
                EXPECT_EQ(a[i].message, b[i].message) << label;
                EXPECT_EQ(a[i].path.size(), b[i].path.size()) << label;
                EXPECT_NEAR(a[i].probability, b[i].probability, 1e-9) << label;
            }
        };
        outcomesAgree(reduced.endings, whole.endings);
        auto byMessage = [](std::vector<explorer::Outcome> list) {
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.message < b.message; });
            return list;
        };
        outcomesAgree(byMessage(reduced.faults), byMessage(whole.faults));
        EXPECT_EQ(paragraphsOf(reduced.trapped), paragraphsOf(whole.trapped)) << label;
        ASSERT_EQ(reduced.goals.size(), whole.goals.size());
        for (std::size_t g = 0; g < whole.goals.size(); ++g) {
            EXPECT_EQ(reduced.goals[g].reachable, whole.goals[g].reachable) << label;
            EXPECT_EQ(paragraphsOf(reduced.goals[g].lost), paragraphsOf(whole.goals[g].lost)) << label;
        }
        EXPECT_EQ(reduced.neverEntered, whole.neverEntered) << label;
        ASSERT_EQ(reduced.sectionsNeverShown.size(), whole.sectionsNeverShown.size()) << label;
        for (std::size_t i = 0; i < whole.sectionsNeverShown.size(); ++i) {
            EXPECT_EQ(reduced.sectionsNeverShown[i].position.offset, whole.sectionsNeverShown[i].position.offset) << label;
        }
        EXPECT_NEAR(reduced.neverEnds, whole.neverEnds, 1e-9) << label;
        ASSERT_EQ(reduced.ranges.size(), whole.ranges.size()) << label;
        for (std::size_t i = 0; i < whole.ranges.size(); ++i) {
            EXPECT_TRUE(whole.ranges[i].exact);
            const auto& range = reduced.ranges[i];
            if (range.exact) {
                EXPECT_EQ(range.low, whole.ranges[i].low) << "value " << range.index << ": " << label;
                EXPECT_EQ(range.high, whole.ranges[i].high) << "value " << range.index << ": " << label;
            } else {
                EXPECT_LE(range.low, whole.ranges[i].low) << "value " << range.index << ": " << label;
                EXPECT_GE(range.high, whole.ranges[i].high) << "value " << range.index << ": " << label;
            }
        }
        for (const auto& ending : reduced.endings) {
            EXPECT_TRUE(replayEnd(fixture.story(), ending.path).starts_with(
                "[la lettura finisce nel paragrafo " + std::to_string(ending.paragraph) + ": "))
                << label;
        }
    }
    // Most stories finish both ways, and reductions often have something to
    // leave out.
    EXPECT_GT(compared, 90);
    EXPECT_GT(smaller, 10);
}

}  // namespace

namespace {

// Long loops that always end: a walk of the die up to a target, counted
// down on low faces. Every ending is certain, so the chance is 1.
TEST(ExplorationProbabilities, LongLoopsThatAlwaysEndGiveOne) {
    struct Case {
        const char* walk;
        std::size_t target;
    };
    const Case cases[] = {
        {"^V001001300^j003^@^6^>001000003^ma001001001^j002^@^>001001000^ms001001001^@^j002", 300},
        {"^V001001050^j003^@^6^>001000004^ma001001001^j002^@^>001001000^ms001001001^@^j002", 50},
        {"^V001001090^j003^@^6^>001000003^ma001001001^j002^@^>001001000^ms001001001^@^j002", 90},
        // Up on 5 and 6 only: leaving takes some 2^90 rounds, and still always happens.
        {"^V001001090^j003^@^6^>001000004^ma001001001^j002^@^>001001000^ms001001001^@^j002", 90},
    };
    for (const Case& c : cases) {
        const Fixture fixture({"Inizio ^j002", c.walk, "Fine ^e"}, {{"Eroe", {0, 0}}}, {"dado", "passi"});
        explorer::ExplorationOptions options;
        options.probabilities = true;
        const ExplorationReport found = fixture.explore(options);
        ASSERT_TRUE(found.complete) << c.target;
        ASSERT_EQ(found.endings.size(), 1u) << c.target;
        EXPECT_NEAR(found.endings[0].probability, 1.0, 1e-9) << c.target << " passi, " << found.states << " stati";
        EXPECT_NEAR(found.neverEnds, 0.0, 1e-9) << c.target;
    }
}

}  // namespace

namespace {

// The die's value, rolled and never read, is left out of the states; the
// values after it keep their own ranges: forza holds 7 at the first choice
// and 1 after paragraph 2, as --ripeti "1:d1 1:s2" shows.
TEST(ExplorationRanges, AValueAfterAnUnreadDieKeepsItsRange) {
    const Fixture fixture({"^6 1) a 2) b ^s2002003",
                           "^mr001001001^V001001001uno^@ ^ma001002001 1) ancora 2) fine ^s2002003",
                           "Fine, forza ^v001001 ^e"},
                          {{"Eroe", {0, 7, 0}}}, {"dado", "forza", "oro"});
    // With every reduction forza is dead at the first choice (paragraph 2
    // overwrites it before a test): its range is a bound there. Kept, it is
    // exact.
    explorer::ExplorationOptions keepingDead;
    keepingDead.leaveOutDeadValues = false;
    for (const auto& options : {explorer::ExplorationOptions{}, keepingDead}) {
        const ExplorationReport found = fixture.explore(options);
        ASSERT_TRUE(found.complete);
        ASSERT_EQ(found.ranges.size(), 3u);
        const auto& forza = found.ranges[1];
        EXPECT_EQ(forza.index, 1);
        EXPECT_LE(forza.low, 1);
        EXPECT_GE(forza.high, 7);
        if (forza.exact) {
            EXPECT_EQ(std::pair(forza.low, forza.high), std::pair(1, 7));
        }
    }
    EXPECT_TRUE(fixture.explore(keepingDead).ranges[1].exact);
}

}  // namespace

namespace {

// Two ways a reduction could call a reachable paragraph unreachable, each
// once planted and missed: a value no test reads that ^M or ^t copies into
// a tested one must be kept; a value overwritten only inside a section a
// reading can skip is not dead before it. Paragraph 4 is reached only by
// setting forza to 5 (option 2) and then testing it (option 1); giorni, raised
// on every round and never read, cannot be kept, so the reductions decide.
TEST(ExplorationReductions, ACopiedValueAndAnOverwriteThatCanBeSkippedAreKept) {
    struct Case {
        const char* what;
        const char* test;  // paragraph 2: test forza, somehow, and go to 4
    };
    const Case cases[] = {
        {"forza copied by ^M into b, which is tested", "^Mr001001001002^V001002005^j004^@^j001"},
        {"forza copied by ^t into b, which is tested", "^tr001002001001^V001002005^j004^@^j001"},
        {"forza overwritten only in a section never shown", "^V001002009^mr001001000^@^V001001005^j004^@^j001"},
    };
    for (const Case& c : cases) {
        const Fixture fixture({"^ma001003001 1) prova 2) allenati ^s2002003", c.test, "^mr001001005^j001", "Arrivato."},
                              {{"Eroe", {0, 0, 0, 0}}}, {"dado", "forza", "b", "giorni"});
        explorer::ExplorationOptions options;
        options.stateLimit = 10'000;
        const ExplorationReport found = fixture.explore(options);
        EXPECT_TRUE(found.neverEntered.empty()) << c.what;
        ASSERT_EQ(found.endings.size(), 1u) << c.what;
        EXPECT_EQ(found.endings[0].paragraph, 4) << c.what;
        EXPECT_EQ(replayEnd(fixture.story(), found.endings[0].path), "[la lettura finisce nel paragrafo 4: fine del testo]\n")
            << c.what;
    }
}

}  // namespace
