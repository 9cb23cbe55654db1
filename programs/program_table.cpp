// The table of every program of the toolkit, from the one list.
#include "programs/program.h"
#include "programs/program_list.h"

namespace programs {

namespace {
#define TALEWISE_TABLE_ENTRY(name, space, entry) &::space::entry,
constexpr const Program* kPrograms[] = {TALEWISE_PROGRAMS(TALEWISE_TABLE_ENTRY)};
#undef TALEWISE_TABLE_ENTRY
}  // namespace

std::span<const Program* const> allPrograms() { return kPrograms; }

const Program* findProgram(std::string_view name) {
    for (const Program* program : allPrograms()) {
        if (program->usage.name == name) return program;
    }
    return nullptr;
}

}  // namespace programs
