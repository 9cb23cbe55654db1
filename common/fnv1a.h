// FNV-1a, 64 bits: a fingerprint that any front end can compute.
#pragma once

#include <cstdint>
#include <cstdio>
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
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }

private:
    std::uint64_t hash_ = kOffsetBasis;
};

}  // namespace common
