// UTF-8 checks and counting in Unicode scalars.
#pragma once

#include <cstddef>
#include <string_view>

namespace codec::utf8 {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool valid(std::string_view text);

// Number of Unicode scalars in well-formed UTF-8 text.
std::size_t scalars(std::string_view text);

// The longest prefix of well-formed `text` holding at most `limit` scalars.
std::string_view prefix(std::string_view text, std::size_t limit);

}  // namespace codec::utf8
