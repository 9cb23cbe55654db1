// Where a program's text goes: standard output or error, or text kept in
// memory. The programs flush it before they wait for input, so that every
// prompt is on the screen first.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace console {

class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::string_view bytes) = 0;
    // Shows everything written so far.
    virtual void flush() {}
    // Whether the last byte written left a line open (false also before
    // any output): a prompt leaves the line open.
    virtual bool lineIsOpen() const = 0;
    virtual bool isTerminal() const { return false; }
};

// Output kept as text: for tests and for programs run in memory.
class StringOutput final : public Output {
public:
    void write(std::string_view bytes) override { text_.append(bytes); }
    bool lineIsOpen() const override { return !text_.empty() && text_.back() != '\n'; }
    const std::string& text() const { return text_; }
    std::string take() { return std::exchange(text_, {}); }

private:
    std::string text_;
};

}  // namespace console
