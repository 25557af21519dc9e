// UTF-8 checks and counting in Unicode scalars.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace codec::utf8 {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool valid(std::string_view text);

// Number of Unicode scalars in well-formed UTF-8 text.
std::size_t scalars(std::string_view text);

// The longest prefix of well-formed `text` holding at most `limit` scalars.
std::string_view prefix(std::string_view text, std::size_t limit);

// Appends the UTF-8 form of a scalar value (below U+110000, not a surrogate).
void append(std::string& out, char32_t code);

}  // namespace codec::utf8
