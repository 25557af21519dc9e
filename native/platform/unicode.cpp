/*
 * Walks UTF-8 text one scalar at a time through a single decoder and builds counting, White_Space
 * tests, case mapping and normalisation on it, with ICU supplying the Unicode data. The decoder
 * turns bad bytes into U+FFFD, so ICU receives well-formed text from the functions that take
 * UTF-8. Case mapping goes scalar by scalar through UTF-16 and back, while normalisation repairs
 * the text and then hands it over whole.
 */
#include "native/platform/unicode.h"

#include "codec/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace platform::unicode {

namespace {

// Decodes one scalar at `i`, moving `i` on; an invalid sequence gives U+FFFD and one byte.
char32_t next(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so they get
  // length 0, as stray continuation bytes do.
  int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead's payload bits. For E2 82 AC the mask is 0x0F, giving 0x2, then 0x82, then
  // 0x20AC.
  char32_t scalar = lead & (0xFF >> (length + 1));
  for (int k = 1; k < length; ++k) {
    unsigned char part = byte(i + k);
    if ((part & 0xC0) != 0x80) {
      // Skipping the lead alone lets the byte that broke the sequence be decoded afresh: E2 41
      // gives U+FFFD, then "A".
      ++i;
      return 0xFFFD;
    }
    scalar = (scalar << 6) | (part & 0x3F);
  }
  // Two-byte overlongs need no test here because leads below C2 were already refused.
  bool overlong = (length == 3 && scalar < 0x800) || (length == 4 && scalar < 0x10000);
  if (overlong || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return scalar;
}

using codec::utf8::append;

// The full case mapping of one scalar, alone (so no context rule applies).
template <class Map>
std::u16string mapOne(char32_t scalar, Map map) {
  // Two units are enough for a surrogate pair; the unsafe append does no bounds check.
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(scalar));
  UChar result[16];
  UErrorCode status = U_ZERO_ERROR;
  int32_t size = map(result, 16, source, length, "", &status);
  // On failure, or a result longer than the buffer, the scalar comes back unmapped.
  if (U_FAILURE(status) || size > 16) return std::u16string(source, source + length);
  return std::u16string(result, result + size);
}

std::string fromUtf16(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    append(out, static_cast<char32_t>(c));
  }
  return out;
}

std::string normalize(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  // Without a normaliser the input returns byte for byte, bad sequences included; a later failure
  // returns the repaired text instead.
  if (U_FAILURE(status)) return std::string(text);
  std::string clean = utf8(scalars(text));
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(clean);
  icu::UnicodeString result = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return clean;
  std::string out;
  result.toUTF8String(out);
  return out;
}

}  // namespace

std::u32string scalars(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) out += next(text, i);
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
  return out;
}

std::size_t scalarCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next(text, i);
  return count;
}

bool isWhiteSpace(char32_t scalar) { return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE); }

bool allWhiteSpace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!isWhiteSpace(next(text, i))) return false;
  }
  return true;
}

std::string lowercased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    // A mapping may be longer than its source, so the reserve above is only a first estimate.
    out += fromUtf16(mapOne(c, u_strToLower));
  }
  return out;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  // Working on bytes is enough: every byte of a multi-byte sequence is 0x80 or more, outside A-Z.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string nfc(std::string_view text) { return normalize(text, icu::Normalizer2::getNFCInstance); }

std::string nfd(std::string_view text) { return normalize(text, icu::Normalizer2::getNFDInstance); }

bool isNonspacingMark(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_NON_SPACING_MARK; }

char32_t uppercaseWhenSingle(char32_t scalar) {
  std::u16string mapped = mapOne(scalar, u_strToUpper);
  std::size_t i = 0;
  UChar32 first;
  U16_NEXT(mapped.data(), i, mapped.size(), first);
  // For U+00DF the mapping is "SS": one step leaves i at 1 of 2, so the input is returned. A
  // surrogate pair is consumed in one step and counts as single.
  return i == mapped.size() ? static_cast<char32_t>(first) : scalar;
}

}  // namespace platform::unicode
