// Base64 (RFC 4648, with padding), for binary files carried in text.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string base64(std::string_view bytes);

}  // namespace common
