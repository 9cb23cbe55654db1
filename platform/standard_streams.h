// The standard streams (or any descriptor) as the programs read and write
// them: output buffered until a flush or a large block, input read in blocks.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/input.h"
#include "console/output.h"

namespace platform {

class DescriptorOutput final : public console::Output {
public:
    explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) {}
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;
    ~DescriptorOutput() override { flush(); }

    void write(std::string_view bytes) override;
    void writeByte(char byte) {
        if (filled_ == kBufferSize) flush();
        buffer_[filled_++] = byte;
        lineIsOpen_ = byte != '\n';
    }
    void flush() override;
    bool isTerminal() const override;
    // Whether the last byte written ended a line (false also before any
    // output): a prompt leaves the line open.
    bool lineIsOpen() const override { return lineIsOpen_; }

private:
    void writeAll(const char* data, std::size_t size);

    static constexpr std::size_t kBufferSize = 65536;
    static constexpr std::size_t kDirectWriteSize = kBufferSize / 2;
    int descriptor_;
    bool broken_ = false;  // the reader went away: later output is dropped
    bool lineIsOpen_ = false;
    std::size_t filled_ = 0;
    char buffer_[kBufferSize];
};

// Standard input (or any descriptor), read in blocks.
class DescriptorInput final : public console::ByteInput {
public:
    explicit DescriptorInput(int descriptor) : descriptor_(descriptor) {}

protected:
    int fetchByte() override;

private:
    static constexpr std::size_t kBufferSize = 4096;
    int descriptor_;
    unsigned char buffer_[kBufferSize];
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
};

}  // namespace platform
