/*
 * Encodes bytes as padded Base64: each group of up to three input bytes becomes four characters,
 * and '=' fills the places of missing bytes in the last group.
 */
#include "common/base64.h"

#include <cstdint>

namespace common {

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The cast to unsigned char stops bytes from 0x80 up from sign-extending into the upper bits
    // of the group.
    const auto byteAt = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(bytes[i])}; };
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t group = byteAt(i) << 16 | (i + 1 < bytes.size() ? byteAt(i + 1) << 8 : 0) |
                                    (i + 2 < bytes.size() ? byteAt(i + 2) : 0);
        text += kDigits[group >> 18 & 63];
        text += kDigits[group >> 12 & 63];
        // One byte left gives two '=', two give one; "M" (0x4D) makes group 0x4D0000 and encodes
        // as "TQ==".
        text += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

}  // namespace common
