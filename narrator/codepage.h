// Stories written in a DOS or Windows code page: their bytes shown as UTF-8.
// By default nothing is converted: a story's text is passed through as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "narrator/console.h"

namespace narrator {

enum class Codepage { None, Cp437, Cp850, Cp1252, Latin1 };

// The code page of that name ("cp437", "cp850", "cp1252", "latin1"), or nothing.
std::optional<Codepage> codepageNamed(std::string_view name);

// The names the option --codifica takes, for usage texts.
inline constexpr std::string_view kCodepageNames = "cp850, cp437, cp1252, latin1";

// Appends the bytes as UTF-8: bytes below 0x80 as they are, the others as
// the code page has them. With Codepage::None the bytes are appended as they are.
void appendAsUtf8(std::string& out, std::string_view bytes, Codepage codepage);
std::string toUtf8(std::string_view bytes, Codepage codepage);

// A console that shows everything written to it converted from the code page.
class CodepageConsole final : public Console {
public:
    CodepageConsole(Console& inner, Codepage codepage) : inner_(inner), codepage_(codepage) {}
    void write(std::string_view bytes) override;
    void clearScreen() override { inner_.clearScreen(); }
    console::ByteInput& input() override { return inner_.input(); }
    void flush() override { inner_.flush(); }

private:
    Console& inner_;
    Codepage codepage_;
    std::string converted_;
};

}  // namespace narrator
