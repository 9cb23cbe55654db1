// Reads a paragraph file the way the story player does, without running it,
// and collects what an author needs to know: where it jumps, its conditional
// sections, whether it is an ending, and every problem with a position.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "narrator/codepage.h"

namespace checker {

struct SourcePosition {
    int line = 1;
    int column = 1;  // in characters (UTF-8), as editors count them
    std::int64_t offset = 0;  // byte offset in the file
};

enum class Severity { Error, Warning };

struct Diagnostic {
    std::string file;
    SourcePosition position;
    Severity severity = Severity::Error;
    std::string message;
};

// "FILE:LINE:COL: errore: ..." or "...: avviso: ...".
std::string formatDiagnostic(const Diagnostic& diagnostic);

struct ScriptEdge {
    enum class Kind { Jump, Choice, ValueJump };
    Kind kind = Kind::Jump;
    std::int32_t target = 0;  // the paragraph; unknown (0) for a value jump
    int option = 0;           // a choice's option number, from 1
    std::int32_t character = 0;  // a value jump's character and value index
    std::int32_t index = 0;
    bool conditional = false;  // inside a conditional section
    SourcePosition position;
};

struct SectionStart {
    char letter = 0;
    SourcePosition position;  // of the "^"
};

// What the files around a paragraph hold, for checking its operands. A
// data file that could not be read is not known: the operands it would
// check are left alone, so that one missing file gives one problem.
struct StoryLimits {
    std::int32_t paragraphs = 0;  // whole entries of main.adv
    std::int32_t characters = 0;  // whole records of chars.dat
    std::int32_t parameters = 0;  // named slots of para.dat
    bool charactersKnown = true;
    bool parametersKnown = true;
    // The code page the paragraphs are written in: then every byte is one
    // character, shown converted to UTF-8. None: UTF-8, as editors show it.
    narrator::Codepage codepage = narrator::Codepage::None;
    // Paragraph files main.adv does not list, by their number.
    const std::map<std::int32_t, std::string>* unlistedByNumber = nullptr;
};

// Lines wider than this many characters do not fit an 80-column terminal.
inline constexpr int kWidestLine = 79;

// The bytes of one command: from its "^" to just after its last operand,
// as the player reads them.
struct CommandExtent {
    char letter = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct ParagraphScan {
    std::vector<CommandExtent> commands;
    std::vector<ScriptEdge> edges;
    std::vector<SectionStart> sections;
    bool hasEnd = false;   // an end command "^e"
    bool hasExit = false;  // a jump, a value jump or a choice
    // The first end command outside any section, and the first text after
    // it: shown only when the reading's nesting level is above 1 there.
    std::optional<SourcePosition> endAt;
    std::optional<SourcePosition> textAfterEnd;
    // An end command, in a section or not, after which the paragraph goes
    // on (text or a command other than another end): where the nesting
    // level is above 1 the reading goes on there instead of ending.
    struct EndGoingOn {
        SourcePosition end;
        SourcePosition next;
    };
    std::optional<EndGoingOn> endGoesOn;
    std::vector<Diagnostic> diagnostics;
};

ParagraphScan scanParagraph(const std::string& fileName, std::span<const unsigned char> bytes,
                            const StoryLimits& limits);

}  // namespace checker
