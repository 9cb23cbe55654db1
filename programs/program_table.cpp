// The table of every program of the toolkit.
#include "programs/program.h"
#include "programs/programs.h"
#include "tools/tool_support.h"

namespace programs {

namespace {
constexpr const Program* kPrograms[] = {
    &kNarratore,       &tools::kStatdefs, &tools::kStatlist, &tools::kAzzera,   &tools::kCastedit,
    &tools::kCastlist, &tools::kVisitreset, &tools::kComponi, &kVerifica,       &kAutogioco,
    &kSegnalibro,      &kEsplora,         &kPubblica,        &tools::kRinumera, &kRedattore,
};
}  // namespace

std::span<const Program* const> allPrograms() { return kPrograms; }

const Program* findProgram(std::string_view name) {
    for (const Program* program : allPrograms()) {
        if (program->usage.name == name) return program;
    }
    return nullptr;
}

}  // namespace programs
