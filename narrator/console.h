// What the interpreter needs of the console: writing text, clearing the
// screen, and typed input. The program wires its standard streams; tests
// and the play-tester wire scripted input and captured output.
#pragma once

#include <string>
#include <string_view>

#include "console/input.h"

namespace narrator {

class Console {
public:
    virtual ~Console() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void clearScreen() = 0;
    // The typed input. Everything written is shown before this is read.
    virtual console::ByteInput& input() = 0;
    // Shows everything written so far (before waiting for input).
    virtual void flush() = 0;
};

// Captured output and scripted input, for tests.
class ScriptedConsole final : public Console {
public:
    explicit ScriptedConsole(std::string typed = {}, std::string clearMarker = {})
        : input_(std::move(typed)), clearMarker_(std::move(clearMarker)) {}
    void write(std::string_view bytes) override { output_.append(bytes); }
    void clearScreen() override {
        ++clears_;
        output_ += clearMarker_;
    }
    console::ByteInput& input() override { return input_; }
    void flush() override {}

    const std::string& output() const { return output_; }
    int clears() const { return clears_; }

private:
    std::string output_;
    console::StringInput input_;
    std::string clearMarker_;
    int clears_ = 0;
};

// Captured output and input handed over in pieces, for a front end that
// drives a run in steps (Narrator::start and resume) and for tests.
class FedConsole final : public Console {
public:
    explicit FedConsole(std::string clearMarker = {}) : clearMarker_(std::move(clearMarker)) {}
    void write(std::string_view bytes) override { output_.append(bytes); }
    void clearScreen() override { output_ += clearMarker_; }
    console::ByteInput& input() override { return input_; }
    void flush() override {}

    // Where the reader's typing is handed over.
    console::FedInput& typed() { return input_; }
    const std::string& output() const { return output_; }

private:
    std::string output_;
    console::FedInput input_;
    std::string clearMarker_;
};

}  // namespace narrator
