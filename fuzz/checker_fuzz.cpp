// Fuzz target for the checker's paragraph scanner. The first three bytes of
// an input give the story's shape (paragraphs, characters, named values, a
// value of 255 meaning "that data file could not be read"); the rest is one
// paragraph file. Besides not crashing, every problem must point inside the
// file (a byte offset within it, line and column from 1) and print on one
// line, and an edge to a paragraph the story does not have must come with
// an error.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "workbench/script_scan.h"

namespace {

constexpr std::size_t kShapeBytes = 3;
constexpr unsigned char kUnknown = 255;

void require(bool condition) {
    if (!condition) std::abort();
}

workbench::StoryLimits limitsFrom(const std::uint8_t* shape) {
    workbench::StoryLimits limits;
    limits.paragraphs = shape[0];
    limits.characters = shape[1] == kUnknown ? 0 : shape[1];
    limits.charactersKnown = shape[1] != kUnknown;
    limits.parameters = shape[2] == kUnknown ? 0 : shape[2] % 31;
    limits.parametersKnown = shape[2] != kUnknown;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kShapeBytes) return 0;
    const workbench::StoryLimits limits = limitsFrom(data);
    const std::span<const unsigned char> text(data + kShapeBytes, size - kShapeBytes);
    const workbench::ParagraphScan scan = workbench::scanParagraph("1.txt", text, limits);

    for (const auto& diagnostic : scan.diagnostics) {
        require(diagnostic.position.line >= 1 && diagnostic.position.column >= 1);
        require(diagnostic.position.offset >= 0 &&
                static_cast<std::size_t>(diagnostic.position.offset) <= text.size());
        const std::string line = workbench::formatDiagnostic(diagnostic);
        for (const char c : line) require(c != '\n' && c != '\r');
    }
    for (const auto& edge : scan.edges) {
        require(static_cast<std::size_t>(edge.position.offset) < text.size());
        if (edge.kind == workbench::ScriptEdge::Kind::ValueJump) continue;
        if (edge.target >= 1 && edge.target <= limits.paragraphs) continue;
        bool reported = false;
        for (const auto& diagnostic : scan.diagnostics) {
            reported = reported || (diagnostic.severity == workbench::Severity::Error &&
                                    diagnostic.position.offset >= edge.position.offset);
        }
        require(reported);
    }
    for (const auto& section : scan.sections) {
        require(static_cast<std::size_t>(section.position.offset) < text.size());
    }
    return 0;
}
