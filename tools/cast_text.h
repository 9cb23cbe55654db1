// The characters as plain text, one a line: the name, a colon, then the
// values in the order of para.dat ("Lia: 0 3 10"). Blank lines and lines
// that begin with "#" are passed over. componi writes chars.dat from such a
// text and lists chars.dat back in the same form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/records.h"

namespace tools {

struct CastLine {
    std::string name;
    std::vector<std::int32_t> values;
};

// The characters of the text; nothing, with the line and what is wrong, for
// a name that is empty, too long or given twice, a value that is not a
// whole 32-bit number, or more values than para.dat names.
std::optional<std::vector<CastLine>> parseCastText(std::string_view text, std::size_t namedValues,
                                                   std::string& problem);

// chars.dat for those characters: each with as many values as para.dat
// names (missing ones 0), as castedit writes them.
std::vector<datafiles::Byte> characterFileOf(const std::vector<CastLine>& cast, std::size_t namedValues);

// chars.dat as text, after a comment naming the values.
std::string castTextOf(const std::vector<datafiles::Byte>& characters, const std::vector<std::string>& valueNames);

}  // namespace tools
