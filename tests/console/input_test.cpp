// Typed input: numbers, words and lines as the programs read them.
#include <gtest/gtest.h>

#include "console/input.h"

using namespace console;

// Each case parses one typed text and then reads one more byte, to show where parsing stopped.
// "-7x" gives -7 and leaves 'x' pending. Out-of-range numbers still consume all their digits, so
// "2147483648\n" reports TooLarge with value 0 and leaves the '\n'.
TEST(Input, NumbersSkipWhiteSpaceAndLeaveTheNextBytePending) {
    struct Case {
        std::string typed;
        NumberStatus status;
        std::int32_t value;
        // The byte that readByte gives after the number, or kEndOfInput when nothing is left.
        int nextByte;
    };
    // Blank lines and carriage returns before a number are skipped, and a leading '+' is taken.
    // Leading zeros do not count toward the range: ten thousand zeros then 42 still give 42.
    // 4294967338 is 2^32 + 42, so it must be TooLarge rather than wrapping to 42. A lone line end
    // gives EndOfInput, not NotNumber.
    const Case cases[] = {
        {"  \n\n 42\n", NumberStatus::Number, 42, '\n'},
        {"-7x", NumberStatus::Number, -7, 'x'},
        {"+3", NumberStatus::Number, 3, kEndOfInput},
        {"2147483647 ", NumberStatus::Number, 2147483647, ' '},
        {"-2147483648\n", NumberStatus::Number, -2147483647 - 1, '\n'},
        {"2147483648\n", NumberStatus::TooLarge, 0, '\n'},
        {"99999999999999999999999\n", NumberStatus::TooLarge, 0, '\n'},
        {"-2147483649\n", NumberStatus::TooLarge, 0, '\n'},
        {"4294967338\n", NumberStatus::TooLarge, 0, '\n'},  // 42 past 2^32: no wrap-around
        {std::string(10000, '9') + "x", NumberStatus::TooLarge, 0, 'x'},
        {std::string(10000, '0') + "42 ", NumberStatus::Number, 42, ' '},
        {"\r42\r\n", NumberStatus::Number, 42, '\r'},
        {"\r\n\r\n-3\r", NumberStatus::Number, -3, '\r'},
        {"\r\n", NumberStatus::EndOfInput, 0, kEndOfInput},
        {"word\n", NumberStatus::NotNumber, 0, 'w'},
        {"-x", NumberStatus::NotNumber, 0, 'x'},
        {"  \n", NumberStatus::EndOfInput, 0, kEndOfInput},
        {"", NumberStatus::EndOfInput, 0, kEndOfInput},
    };
    for (const Case& c : cases) {
        StringInput input(c.typed);
        const NumberAnswer answer = readWholeNumber(input);
        EXPECT_EQ(answer.status, c.status) << c.typed;
        EXPECT_EQ(answer.value, c.value) << c.typed;
        // For "word\n" the 'w' is still pending, so a NotNumber answer consumes nothing of the
        // word. For "-x" the '-' has been taken and only 'x' is left.
        EXPECT_EQ(input.readByte(), c.nextByte) << c.typed;
    }
}

// Input handed over in pieces is ready for a pause with one byte, and for a
// choice with an answer and its line end; closed input is always ready.
TEST(Input, FedInputIsReadyExactlyWhenWhatIsNeededIsThere) {
    // readyForPause is asked with InputNeed::OneByte and readyForAnswer with
    // InputNeed::WholeAnswer.
    struct Case {
        std::string held;
        bool closed;
        bool readyForPause;
        bool readyForAnswer;
    };
    // Any held byte, even white space, is enough for a pause. An answer needs a line end after
    // something that is not white space, so "\n 7" is not ready but " 7 \n" is. "\r\n-\r\n" is
    // ready even though "-" is no number.
    const Case cases[] = {
        {"", false, false, false},
        {"", true, true, true},
        {"5", false, true, false},
        {"5\n", false, true, true},
        {"\n\n  \t", false, true, false},
        {"\n 7", false, true, false},
        {" 7 \n", false, true, true},
        {"\r\n-\r\n", false, true, true},
        {"5", true, true, true},
    };
    for (const Case& c : cases) {
        FedInput input;
        input.feed(c.held);
        if (c.closed) input.close();
        EXPECT_EQ(input.isReadyFor(InputNeed::OneByte), c.readyForPause) << c.held;
        EXPECT_EQ(input.isReadyFor(InputNeed::WholeAnswer), c.readyForAnswer) << c.held;
    }

    // A byte pushed back after a number counts: it is read next.
    FedInput input;
    input.feed("12x");
    EXPECT_EQ(readWholeNumber(input).value, 12);
    // readWholeNumber took 12 and pushed 'x' back; that byte alone makes a pause ready. A whole
    // answer waits until the "\n" is fed.
    EXPECT_TRUE(input.isReadyFor(InputNeed::OneByte));
    EXPECT_FALSE(input.isReadyFor(InputNeed::WholeAnswer));
    input.feed("\n");
    EXPECT_TRUE(input.isReadyFor(InputNeed::WholeAnswer));
    // Standard input and strings wait for their bytes themselves.
    StringInput text("");
    // Even with no bytes at all, a StringInput answers ready for a whole answer.
    EXPECT_TRUE(text.isReadyFor(InputNeed::WholeAnswer));
}

TEST(Input, WordsAreCutAndSeparatedByWhiteSpace) {
    // With a limit of 49, the 60-letter word comes back as its first 49 letters. The other 11 are
    // dropped rather than returned as a word of their own, since the next call gives "gamma".
    StringInput input("  alpha beta\n" + std::string(60, 'z') + "\tgamma");
    EXPECT_EQ(readWord(input, 49), "alpha");
    EXPECT_EQ(readWord(input, 49), "beta");
    EXPECT_EQ(readWord(input, 49), std::string(49, 'z'));
    EXPECT_EQ(readWord(input, 49), "gamma");
    EXPECT_EQ(readWord(input, 49), std::nullopt);

    // Carriage returns act as white space here, so CR LF line ends and a leading lone '\r'
    // separate words just as spaces do.
    StringInput carriageReturns("\rEroe\r\n\r\n12\r\n");
    EXPECT_EQ(readWord(carriageReturns, 49), "Eroe");
    EXPECT_EQ(readWord(carriageReturns, 49), "12");
    EXPECT_EQ(readWord(carriageReturns, 49), std::nullopt);
}

TEST(Input, LinesKeepBlanksDropTheLineEndAndAreCut) {
    // The "\r\n" after the first line is dropped whole, and the bare "\n" after it gives an empty
    // line. The 70-letter line is cut to 49 and its rest discarded. The last line, with no line
    // end, is still returned before nullopt.
    StringInput input("Il Mago Blu\r\n\n" + std::string(70, 'n') + "\nlast");
    EXPECT_EQ(readLine(input, 49), "Il Mago Blu");
    EXPECT_EQ(readLine(input, 49), "");
    EXPECT_EQ(readLine(input, 49), std::string(49, 'n'));
    EXPECT_EQ(readLine(input, 49), "last");
    EXPECT_EQ(readLine(input, 49), std::nullopt);
}
