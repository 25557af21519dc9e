// Unicode rules over UTF-8 text (ICU): scalar counting, White_Space, case mapping and
// normalisation. Input that is not valid UTF-8 is handled byte-safely: invalid sequences
// count as one U+FFFD each and are kept as U+FFFD in mapped output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::unicode {

// Number of Unicode scalars.
std::size_t scalarCount(std::string_view text);
// The White_Space property (U+00A0, U+3000, U+2028 ... included).
bool isWhiteSpace(char32_t scalar);
// True when every scalar is White_Space (true for the empty text).
bool allWhiteSpace(std::string_view text);
// Full Unicode lowercase mapping applied one scalar at a time, without context rules
// (so a final capital sigma becomes U+03C3, and U+0130 becomes "i" + U+0307).
std::string lowercased(std::string_view text);
// A-Z to a-z only; every other byte unchanged.
std::string asciiLowercased(std::string_view text);
// Canonical composition (NFC) and decomposition (NFD).
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
// General category Mn (nonspacing mark).
bool isNonspacingMark(char32_t scalar);
// The full uppercase mapping of one scalar when it is exactly one scalar; else the scalar.
char32_t uppercaseWhenSingle(char32_t scalar);
// The text's scalars (U+FFFD for invalid sequences) and back.
std::u32string scalars(std::string_view text);
std::string utf8(std::u32string_view scalars);

}  // namespace platform::unicode
