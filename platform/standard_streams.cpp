/*
 * DescriptorOutput gathers small writes in its 64 KiB buffer and sends them with writeAll on a
 * flush, when the buffer would overflow, or when a block of 32 KiB or more arrives; after the
 * first failed write it drops all output. DescriptorInput refills its 4 KiB buffer with one
 * readStream each time it runs empty and hands bytes out one at a time.
 */
#include "platform/standard_streams.h"

#include <cstring>

#include "platform/streams.h"

namespace platform {

void DescriptorOutput::write(std::string_view bytes) {
    if (bytes.empty()) return;
    // Set from the last byte of each non-empty write.
    lineIsOpen_ = bytes.back() != '\n';
    // Large blocks go straight out: copying them through the buffer first
    // would only cost time.
    if (bytes.size() >= kDirectWriteSize) {
        // Flushed first so the buffered bytes go out before the block.
        flush();
        writeAll(bytes.data(), bytes.size());
        return;
    }
    if (bytes.size() <= kBufferSize - filled_) {
        std::memcpy(buffer_ + filled_, bytes.data(), bytes.size());
        filled_ += bytes.size();
        return;
    }
    // Example: with 60000 bytes buffered, 10000 more do not fit in the 5536 left, so the buffer is
    // flushed first; any block under 32768 bytes fits in an empty buffer.
    flush();
    std::memcpy(buffer_, bytes.data(), bytes.size());
    filled_ = bytes.size();
}

void DescriptorOutput::flush() {
    if (filled_ == 0) return;
    writeAll(buffer_, filled_);
    filled_ = 0;
}

void DescriptorOutput::writeAll(const char* data, std::size_t size) {
    while (size > 0 && !broken_) {
        const std::int64_t put = writeStream(descriptor_, data, size);
        // A failed or zero write marks the stream broken, which ends every later writeAll at once.
        if (put <= 0) {
            broken_ = true;
            return;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

bool DescriptorOutput::isTerminal() const { return platform::isTerminal(descriptor_); }

int DescriptorInput::fetchByte() {
    if (position_ == filled_) {
        // ended_ is sticky: after the end or an error, no further read is tried.
        if (ended_) return console::kEndOfInput;
        const std::int64_t got = readStream(descriptor_, buffer_, kBufferSize);
        if (got <= 0) {
            ended_ = true;
            return console::kEndOfInput;
        }
        position_ = 0;
        filled_ = static_cast<std::size_t>(got);
    }
    // The buffer is unsigned char, so each byte comes back as 0 to 255.
    return buffer_[position_++];
}

}  // namespace platform
