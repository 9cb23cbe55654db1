// FNV-1a, 64 bits: a fingerprint that any front end can compute, and the
// hash of the player's table of paragraph files. Plain C++: the core uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

class Fnv1a {
public:
    static constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
    static constexpr std::uint64_t kPrime = 1099511628211ULL;

    void add(std::string_view bytes) {
        for (const char c : bytes) {
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= kPrime;
        }
    }
    std::uint64_t value() const { return hash_; }
    // The value as 16 lower-case hexadecimal digits.
    std::string hex() const { return hexOf(hash_); }

    static std::string hexOf(std::uint64_t value) {
        constexpr char kDigits[] = "0123456789abcdef";
        constexpr int kHexDigits = 16;
        std::string text(kHexDigits, '0');
        for (int i = kHexDigits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        return text;
    }

private:
    std::uint64_t hash_ = kOffsetBasis;
};

}  // namespace common
