// Whole numbers as the programs take them on their command line: digits
// only, no sign and no blanks, and they must fit.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

inline std::optional<std::uint64_t> parseDigits(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A signed 32-bit number, as a character's value may be: an optional "-",
// then digits only.
inline std::optional<std::int32_t> parseInt32(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const auto digits = parseDigits(negative ? text.substr(1) : text);
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    if (!digits || *digits > limit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*digits) : static_cast<std::int64_t>(*digits));
}

}  // namespace common
