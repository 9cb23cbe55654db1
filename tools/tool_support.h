// What the authoring tools share: their files, the magic check, and the
// names of the values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/input.h"
#include "datafiles/storage.h"
#include "programs/program.h"
#include "programs/program_list.h"  // the tools' entries, declared

namespace tools {

using datafiles::kExitWrongMagic;
using programs::kExitFailure;
using datafiles::kWrongMagicMessage;
inline constexpr const char* kCharacterFilePath = "../dat/chars.dat";
inline constexpr const char* kParameterFilePath = "../dat/para.dat";
// The character record has room for this many values.
inline constexpr std::int32_t kMaxValues = static_cast<std::int32_t>(datafiles::CharacterRecord::kValueSlots);

bool magicMatches(datafiles::Storage& file);

// chars.dat and para.dat as castedit and castlist use them.
struct CharacterFiles {
    std::unique_ptr<platform::OpenFile> characters;
    std::unique_ptr<platform::OpenFile> parameters;
};

// Opens ../dat/chars.dat (in the given mode) and ../dat/para.dat (read
// only) and checks their magic, chars.dat first. On failure reports it and
// sets exitStatus: the magic message and kExitWrongMagic, or kExitFailure.
std::optional<CharacterFiles> openCharacterFiles(programs::Context& context, platform::OpenMode charactersMode,
                                       int& exitStatus);

// The word of parameter p, or the empty text when no whole slot lies there.
std::string parameterWord(datafiles::Storage& parameters, std::int32_t p);

}  // namespace tools
