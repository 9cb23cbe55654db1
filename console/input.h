// Reading typed input: one byte at a time from a source, with the number,
// word and line readers that the programs share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr int kEndOfInput = -1;

// What a reader must have typed before a program can read on without
// waiting: a pause takes one byte, a choice an answer through its line end.
enum class InputNeed { OneByte, WholeAnswer };

// A source of input bytes with one byte of push-back, as the C library's
// stream input has: the byte that ends a number or a word stays pending.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    // True when what is needed can be read now without waiting for bytes
    // the source does not hold yet: one byte; or, for an answer, white space,
    // then something, then a line end. The end of the input is ready too
    // (reading gives kEndOfInput). A source that waits for its bytes itself
    // (a descriptor, a string) is always ready.
    bool isReadyFor(InputNeed need) const;
    int readByte() {
        if (pushedBack_ != kNothingPushed) {
            const int byte = pushedBack_;
            pushedBack_ = kNothingPushed;
            return byte;
        }
        lastFetched_ = fetchByte();
        return lastFetched_;
    }
    void unreadByte(int byte) {
        if (byte != kEndOfInput) pushedBack_ = byte;
    }
    // The last byte taken from the source (kEndOfInput also before any):
    // a line end there means a typing reader's terminal has ended the line.
    int lastFetched() const { return lastFetched_; }

protected:
    // The next byte of the source, or kEndOfInput.
    virtual int fetchByte() = 0;

    // For a source fed in pieces: the bytes it holds, not yet read, and
    // whether more may come. Nothing for a source that waits for its bytes.
    struct HeldBytes {
        std::string_view bytes;
        bool moreMayCome = false;
    };
    virtual std::optional<HeldBytes> heldBytes() const { return std::nullopt; }

private:
    static constexpr int kNothingPushed = -2;
    int pushedBack_ = kNothingPushed;
    int lastFetched_ = kEndOfInput;
};

// Input given as a string: scripted answers in tests and the play-tester.
class StringInput final : public ByteInput {
public:
    explicit StringInput(std::string text) : text_(std::move(text)) {}

protected:
    int fetchByte() override {
        if (position_ >= text_.size()) return kEndOfInput;
        return static_cast<unsigned char>(text_[position_++]);
    }

private:
    std::string text_;
    std::size_t position_ = 0;
};

// Input handed over in pieces by a front end that cannot wait for a reader
// (a web page, a test): a program asks isReadyFor before it reads, and
// reading past what was handed over gives kEndOfInput.
class FedInput final : public ByteInput {
public:
    void feed(std::string_view bytes) { text_.append(bytes); }
    // No more bytes will come: the reader has gone.
    void close() { closed_ = true; }

protected:
    int fetchByte() override {
        if (position_ >= text_.size()) return kEndOfInput;
        return static_cast<unsigned char>(text_[position_++]);
    }
    std::optional<HeldBytes> heldBytes() const override {
        return HeldBytes{std::string_view(text_).substr(position_), !closed_};
    }

private:
    std::string text_;
    std::size_t position_ = 0;
    bool closed_ = false;
};

enum class NumberStatus {
    Number,      // a number that fits in 32 bits
    TooLarge,    // digits whose value does not fit in 32 bits
    NotNumber,   // no digits where the number should start
    EndOfInput,  // the input ended before anything but white space
};

struct NumberAnswer {
    NumberStatus status = NumberStatus::EndOfInput;
    std::int32_t value = 0;
};

// A signed decimal number: white space (line ends included) is skipped, an
// optional sign is accepted, then digits. The byte after the number stays
// pending. Any number of digits is read without overflow.
NumberAnswer readWholeNumber(ByteInput& input);

// One word: white space is skipped, the word ends at white space (left
// pending) or at the end of input. Bytes beyond maxLength are read and
// dropped. Nothing when the input ends before a word starts.
std::optional<std::string> readWord(ByteInput& input, std::size_t maxLength);

// One whole line without its line end (and without a carriage return just
// before it). Bytes beyond maxLength are read and dropped. Nothing when the
// input has already ended.
std::optional<std::string> readLine(ByteInput& input, std::size_t maxLength);

// Discards input through the next line end (or to the end of input).
void skipRestOfLine(ByteInput& input);

bool isWhiteSpace(int byte);

}  // namespace console
