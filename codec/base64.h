// Base64 with the standard alphabet and "=" padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace codec::base64 {

std::string encode(std::string_view bytes);

// Strict decoding: length a multiple of 4, padding only at the end, no other
// characters (no whitespace), unused bits zero. Nothing on any fault.
std::optional<std::string> decode(std::string_view text);

}  // namespace codec::base64
