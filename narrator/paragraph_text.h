// The current paragraph file as a stream of script bytes, read in text mode:
// carriage returns are dropped and a Ctrl-Z byte ends the text. The file is
// read in blocks and never held whole, so a paragraph has no length limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/storage.h"

namespace narrator {

inline constexpr int kEndOfText = -1;

class ParagraphText {
public:
    static constexpr unsigned char kCarriageReturn = 0x0D;
    static constexpr unsigned char kEndOfTextMark = 0x1A;  // Ctrl-Z

    ParagraphText() = default;
    ParagraphText(const ParagraphText&) = delete;
    ParagraphText& operator=(const ParagraphText&) = delete;
    ~ParagraphText() { close(); }

    // Reads a file from its start, in blocks; false (with the reason in
    // errorNumber) when its first block cannot be read. The caller keeps
    // the file open until close().
    bool open(datafiles::Storage& file, int& errorNumber);
    // Reads bytes held by the caller, who keeps them alive until close().
    void openMemory(std::span<const unsigned char> bytes);
    void close();
    bool isOpen() const { return open_; }

    // The next script byte, or kEndOfText. The common case, a byte in the
    // buffer that is neither a carriage return nor Ctrl-Z, stays inline.
    int readScriptByte() {
        if (position_ < filled_) {
            const unsigned char byte = data_[position_];
            if (byte != kCarriageReturn && byte != kEndOfTextMark) {
                ++position_;
                return byte;
            }
        }
        return readScriptByteSlowly();
    }

    // A field of three ASCII digits standing next in the buffer, consumed at
    // once (a digit is never a carriage return or Ctrl-Z, so readScriptByte
    // would give the same bytes); false, with nothing consumed, otherwise.
    bool takeThreeDigits(std::int32_t& value) {
        if (filled_ - position_ < 3) return false;
        const unsigned hundreds = data_[position_] - static_cast<unsigned>('0');
        const unsigned tens = data_[position_ + 1] - static_cast<unsigned>('0');
        const unsigned units = data_[position_ + 2] - static_cast<unsigned>('0');
        if (hundreds > 9 || tens > 9 || units > 9) return false;
        position_ += 3;
        value = static_cast<std::int32_t>(hundreds * 100 + tens * 10 + units);
        return true;
    }

    // Reads script bytes through the first that is marker, or to the end of
    // the text: what calling readScriptByte until then would consume.
    void skipThrough(unsigned char marker);

    // The run of text bytes that stands next in the buffer up to (not
    // including) the next "^", carriage return or Ctrl-Z, consumed at once.
    // Empty when the next byte is one of those or the buffer is used up.
    std::string_view takePlainText();

    // Moves on to the offset, as fileOffset gives it, that an earlier reading
    // of the same file reached.
    void skipTo(std::int64_t offset);

    // Offset in the file of the next byte that readScriptByte would look at.
    std::int64_t fileOffset() const { return bufferStart_ + static_cast<std::int64_t>(position_); }

private:
    bool refill();
    int readScriptByteSlowly();

    static constexpr std::size_t kBufferSize = 131072;
    bool open_ = false;
    bool ended_ = false;
    datafiles::Storage* file_ = nullptr;
    const unsigned char* data_ = buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::int64_t bufferStart_ = 0;
    unsigned char buffer_[kBufferSize];
};

}  // namespace narrator
