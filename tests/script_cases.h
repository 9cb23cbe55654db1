// The table of script cases: small stories, what the reader types, and the
// exact text the player writes. The in-process runner tests and the check
// of the WebAssembly player against the native one both read it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "narrator/narrator.h"
#include "story_builder.h"

namespace testing_support {

using narrator::RunEnd;

// The cast is numbered from 1 in commands ("^n001" prints Eroe). Orco's third value is the largest
// int32, so in AddWraps "^Ma002002001000" adds it to Eroe's value 0 (5) and wraps: 5 + 2147483647
// - 2^32 = -2147483644. Mago's value 4 is 9, which "^r003004" jumps to.
inline const std::vector<Character> kCast = {
    {"Eroe", {5, 3, 0, -1}},       // character 1
    {"Orco", {7, 3, 2147483647}},  // character 2
    {"Mago", {0, 0, 0, 0, 9}},     // character 3
};
// Names for "^f": "^f000" shows forza, "^f001" shows vita, and "^f002" names nothing and prints
// nothing.
inline const std::vector<std::string> kParameters = {"forza", "vita"};

// One scripted run of the player: the story's paragraphs, all the input at once, and the exact
// output it must give.
struct ScriptCase {
    const char* name;
    // Paragraph texts only; index i is paragraph i + 1, and file names are chosen by whoever
    // builds the story (MemoryStory::nameOf in the JSON dump).
    std::vector<std::string> paragraphs;
    // Everything the reader types, consumed line by line by choices and a character at a time by
    // pauses; text left over is simply unread.
    std::string typed;
    // Output only, without any echo of the input; each choice prompt shows as "\nScelta: " and, in
    // the JSON dump, a screen clear as "<clear>".
    std::string expected;
    // How the run must stop; most cases end when the text runs out, so that is the default.
    RunEnd end = RunEnd::EndOfText;
};

// Googletest prints a case by its name alone.
inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Cases are grouped by feature under the comments below. The runners give every case the same
// cast, parameter names and a clock fixed at 1, so die rolls repeat from run to run. A rejected
// choice answer prints the prompt again, and answers outside the offered range are refused rather
// than wrapped: "4294967298" does not become 2.
inline const ScriptCase kScriptCases[] = {
    // Text and the run loop.
    {"PlainTextOnce", {"Una notte buia.\n"}, "", "Una notte buia.\n"},
    {"EmptyParagraph", {""}, "", ""},
    {"EndOfTextAfterJumpsEndsAll", {"a^j002b", "c^j003d", "e"}, "", "ace"},
    {"EndCommandInFirstParagraph", {"a^eb"}, "", "a", RunEnd::EndCommand},
    {"EndCommandAfterOneJump", {"x^j002y", "a^eb^ec^v001000"}, "", "xab", RunEnd::EndCommand},
    {"CommandsRunAfterAnEnd", {"^j002", "a^e^v001000^n001"}, "", "a5Eroe"},
    {"LiteralMarkers", {"^$1^$2^$3^$4x"}, "", "^~@x"},
    {"UnknownCommandsAreConsumed", {"a^xb^^c^ d^~e^@f"}, "", "abcdef"},
    {"LoneEscapeAtEnd", {"ab^"}, "", "ab"},
    {"ClearScreen", {"a^cb"}, "", "a<clear>b"},
    {"CarriageReturnsDropped", {"a\r\nb\rc"}, "", "a\nbc"},
    {"CtrlZEndsText", {"uno\x1a" "due^j002", "mai"}, "", "uno"},
    // Choices.
    {"ChoiceZeroAndOneBothFirst", {"^s3002003004", "due", "tre", "quattro"}, "0\n", "\nScelta: due"},
    {"ChoiceOne", {"^s3002003004", "due", "tre", "quattro"}, "1\n", "\nScelta: due"},
    {"ChoiceThird", {"^s3002003004", "due", "tre", "quattro"}, "3\n", "\nScelta: quattro"},
    {"ChoiceRejectsThenRestOfLineDiscarded",
     {"^s3002003004", "due", "tre", "quattro"},
     "4\n-1\nparola\n4294967298\n2 e poi\n",
     "\nScelta: \nScelta: \nScelta: \nScelta: \nScelta: tre"},
    {"ChoiceSkipsEmptyLines", {"^s2002003", "due", "tre"}, "\n\n  \n2\n", "\nScelta: tre"},
    {"ChoiceZeroCountOnlyZero", {"^s0002", "due"}, "1\n0\n", "\nScelta: \nScelta: due"},
    {"ChoiceInputEnds", {"^s2002003z", "due", "tre"}, "9\n", "\nScelta: \nScelta: ",
     RunEnd::InputEnded},
    {"ChoiceOfNineTakesTheLast",
     {"^s9002003004005006007008009010", "2", "3", "4", "5", "6", "7", "8", "9", "dieci"},
     "10\n9\n",
     "\nScelta: \nScelta: dieci"},
    {"ChoiceAnswerWithCarriageReturns", {"^s2002003", "due", "tre"}, "\r\n\r2\r\n", "\nScelta: tre"},
    {"ChoiceCountNotADigitOffersNothing", {"a^sxb"}, "", "ab"},
    {"ChoiceCutOffByEndOfText", {"^s2002"}, "2\n", "\nScelta: ", RunEnd::UnreadableParagraphNumber},
    // Pause: one character per pause; the rest of the line stays pending.
    {"PauseConsumesOneCharacter", {"^w^w^w^w^s1002", "fine"}, "ab\ncd\n1\n",
     "...(press enter)...(press enter)...(press enter)...(press enter)\nScelta: \nScelta: fine"},
    {"PauseAtEndOfInput", {"^wx"}, "", "...(press enter)x"},
    // Visit tests on a first visit.
    {"FirstVisitSections", {"^1uno~^2due~^3tre~^dmolte~."}, "", "uno~."},
    {"SelfJumpCountsAgain", {"^2two^e~^1one^j001~"}, "", "onetwo~"},
    // Value tests.
    {"EqualValuesShowBang", {"^!001001002001si@."}, "", "si@."},
    {"EqualValuesSkipLessAndGreater", {"^(001001002001a@^)001001002001b@."}, "", "."},
    {"GreaterShows", {"^)002000001000a@."}, "", "a@."},
    {"SameValueBothSides", {"^!003004003004uguale^@."}, "", "uguale."},
    {"NegativeAgainstLiteral", {"^<001003000meno@^>001003000piu@."}, "", "meno@."},
    {"LiteralEqual", {"^V001000005cinque@^V001000006sei@."}, "", "cinque@."},
    {"SkippedSectionHidesJump", {"^V001000006^j002@dopo", "mai"}, "", "dopo"},
    {"DollarTwoDoesNotEndVisitSkip", {"^2a^$2b~c"}, "", "c"},
    {"ShownSectionJumpsAtOnce", {"^V001000005^j002@mai", "qui"}, "", "qui"},
    {"MarkerNeverComes", {"^V001000006tutto il resto ^j002", "mai"}, "", ""},
    {"SectionsOfOtherFamilyNest", {"^2a^V001000005b@c~d"}, "", "d"},
    // Character commands.
    {"ShowNameValueParameter", {"^n001 ^f000=^v001000 ^f001=^v001001"}, "", "Eroe forza=5 vita=3"},
    {"ShowNegativeValue", {"^v001003"}, "", "-1"},
    {"ChangeThenShow", {"^ma001000001^v001000"}, "", "6"},
    {"SubtractBelowZero", {"^ms001001005^v001001"}, "", "-2"},
    {"UnknownOperationLetterShowsDigits", {"^mx001002003"}, "", "001002003"},
    {"AddWraps", {"^Ma002002001000^v001000"}, "", "-2147483644"},
    {"ValueJump", {"^r003004", "", "", "", "", "", "", "", "nove"}, "", "nove"},
    // The clock (1 here) seeds the die once: each roll is the generator's next.
    {"DieRollsDrawTheGeneratorsNextNumbers", {"^6^v001000^6^v001000^6^v001000^j002", "^6^v001000"}, "", "5535"},
    // Operands that name nothing: nothing printed or changed, bytes consumed.
    {"OutOfRangeOperands",
     {"[^n000^n004^n0a1^v001030^v009000^f002^f999^f-01]"}, "", "[]"},
    {"ValueJumpOutOfRangeGoesOn", {"^r004000a^r001030b^r00x000c"}, "", "abc"},
    {"TestsWithOperandsOutOfRangeSkip", {"^V004000000a@^!001030001030b@^>0010000x0c@."}, "", "."},
    {"ThreeDigitFieldCutOffAtEnd", {"^v00"}, "", ""},
};

}  // namespace testing_support
