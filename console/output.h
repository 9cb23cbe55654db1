// Buffered console output to a descriptor. The programs flush it before
// they wait for input, so that every prompt is on the screen first.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

class DescriptorOutput {
public:
    explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) {}
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;
    ~DescriptorOutput() { flush(); }

    void write(std::string_view bytes);
    void writeByte(char byte) {
        if (filled_ == kBufferSize) flush();
        buffer_[filled_++] = byte;
        lineIsOpen_ = byte != '\n';
    }
    void flush();
    bool isTerminal() const;
    // Whether the last byte written ended a line (false also before any
    // output): a prompt leaves the line open.
    bool lineIsOpen() const { return lineIsOpen_; }

private:
    void writeAll(const char* data, std::size_t size);

    static constexpr std::size_t kBufferSize = 65536;
    static constexpr std::size_t kDirectWriteSize = kBufferSize / 2;
    int descriptor_;
    bool broken_ = false;
    bool lineIsOpen_ = false;  // the reader went away: later output is dropped
    std::size_t filled_ = 0;
    char buffer_[kBufferSize];
};

}  // namespace console
