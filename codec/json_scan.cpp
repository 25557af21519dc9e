/*
 * Checks JSON text in a single forward pass without building a value. The free functions put a
 * Scanner over the bytes; value() chooses by the first byte and hands containers a callback that
 * leads back to it one level deeper. The parsing methods move the shared cursor p_ past what they
 * accept and return false on a fault. After a false the cursor may stand anywhere, so the scan has
 * to be given up, not resumed.
 */
#include "codec/json_scan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "codec/plain_bytes.h"
#include "codec/utf8.h"

namespace codec::json_scan {

// What follows the word is not looked at: "truex" passes here and is refused by the caller, which
// finds the x.
bool Scanner::take(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
  if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) return false;
  p_ += word.size();
  return true;
}

bool Scanner::value(int depth) {
  switch (current()) {
    case '{': return object(depth, nullptr, [&](const std::string&) { return value(depth + 1); });
    case '[': return array(depth, [&] { return value(depth + 1); });
    case '"': return string(nullptr);
    case 't': return take(std::string_view("true"));
    case 'f': return take(std::string_view("false"));
    case 'n': return take(std::string_view("null"));
    default: return number();
  }
}


// Reads a string with its quotes; out may be null when only the check is wanted. Plain ASCII is
// copied in runs, and other bytes one escape or UTF-8 sequence at a time. On a fault out keeps the
// part decoded so far.
bool Scanner::string(std::string* out) {
  if (!take('"')) return false;
  if (out) out->clear();
  for (;;) {
    const unsigned char* run = p_;
    p_ = plain_bytes::ascii_run(p_, end_);
    if (out) out->append(reinterpret_cast<const char*>(run), p_ - run);
    if (p_ == end_) return false;
    const unsigned char c = *p_;
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      if (!escape(out)) return false;
      continue;
    }
    const unsigned char* start = p_;
    if (!utf8()) return false;
    if (out) out->append(reinterpret_cast<const char*>(start), p_ - start);
  }
}

bool Scanner::digits() {
  const unsigned char* start = p_;
  while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  return p_ != start;
}

bool Scanner::number(std::optional<std::uint64_t>* plain) {
  if (plain) plain->reset();
  const unsigned char* start = p_;
  const bool negative = take('-');
  const unsigned char* first = p_;
  // After a leading zero no more digits are read, so "01" ends here at the '1' and the caller
  // refuses what is left.
  if (take('0')) {
    // no leading zeros
  } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
    digits();
  } else {
    return false;
  }
  const unsigned char* integer_end = p_;
  bool integer = true;
  if (take('.')) {
    integer = false;
    if (!digits()) return false;
  }
  if (current() == 'e' || current() == 'E') {
    integer = false;
    ++p_;
    if (!take('+')) take('-');
    if (!digits()) return false;
  }
  if (limits_.canonical) {
    if (!integer) return false;
    if (negative) {
      // down to -2^63, never "-0"
      const std::string_view magnitude(reinterpret_cast<const char*>(first), integer_end - first);
      // With leading zeros ruled out, fewer than 19 digits always fit, and two texts of 19 digits
      // compare as their numbers do.
      return magnitude != "0" && (magnitude.size() < 19 || (magnitude.size() == 19 && magnitude <= "9223372036854775808"));
    }
  }
  if (!integer || negative) {
    if (!limits_.finite_numbers) return true;
    // Integers within 64 bits are kept as integers by a parser; the others
    // are read as a double, which must not overflow.
    if (integer && integer_end - first <= 19) return true;
    // strtod needs a terminating NUL, which a view into the text does not promise, hence the copy.
    std::string token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
    return std::isfinite(std::strtod(token.c_str(), nullptr));
  }
  std::uint64_t v = 0;
  bool fits = true;
  for (const unsigned char* d = first; d < integer_end; ++d) {
    const unsigned digit = *d - '0';
    // Tests before multiplying. For 18446744073709551616 the last digit 6 gives a bound of
    // 1844674407370955160, one less than v, so it does not fit; with a last digit of 5 the bound
    // equals v and it does. Later wrapping of v is harmless, as fits is never set back to true.
    if (v > (UINT64_MAX - digit) / 10) fits = false;
    v = v * 10 + digit;
  }
  if (fits && plain) *plain = v;
  if (!fits && limits_.canonical) return false;
  if (fits || !limits_.finite_numbers) return true;
  std::string token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
  return std::isfinite(std::strtod(token.c_str(), nullptr));
}

bool Scanner::hex4(std::uint32_t& v) {
  if (end_ - p_ < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = *p_++;
    v <<= 4;
    if (c >= '0' && c <= '9') v |= c - '0';
    else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
    else return false;
  }
  return true;
}

bool Scanner::escape(std::string* out) {
  ++p_;  // the backslash
  if (p_ == end_) return false;
  const unsigned char c = *p_++;
  char plain = 0;
  // Only looks ahead and leaves p_ in place, so that hex4 can read the same digits afterwards.
  if (limits_.canonical && !compact_escape(c)) return false;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
      std::uint32_t cp = 0;
      if (!hex4(cp)) return false;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a lone low surrogate
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        std::uint32_t low = 0;
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
        p_ += 2;
        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out) codec::utf8::append(*out, cp);
      return true;
    }
    default: return false;
  }
  if (out) *out += plain;
  return true;
}

// The escape after a backslash as a compact writer writes it: a short form
// other than "\/", or \u00xx in lower case for a control character that has
// no short form.
bool Scanner::compact_escape(unsigned char c) const {
  if (c != 'u') return c != '/';
  if (end_ - p_ < 4 || p_[0] != '0' || p_[1] != '0') return false;
  auto digit = [](unsigned char d) -> int {
    if (d >= '0' && d <= '9') return d - '0';
    if (d >= 'a' && d <= 'f') return d - 'a' + 10;
    return -1;
  };
  const int high = digit(p_[2]), low = digit(p_[3]);
  if (high < 0 || low < 0) return false;
  const int code = high * 16 + low;
  return code < 0x20 && code != '\b' && code != '\f' && code != '\n' && code != '\r' && code != '\t';
}

// One well-formed multi-byte UTF-8 sequence at p_.
bool Scanner::utf8() {
  const unsigned char c = *p_;
  const std::ptrdiff_t left = end_ - p_;
  auto cont = [&](int i) { return (p_[i] & 0xC0) == 0x80; };
  // Starts at C2, since C0 and C1 could only lead overlong forms. In each branch the length is
  // tested before cont() reads ahead.
  if (c >= 0xC2 && c <= 0xDF) {
    if (left < 2 || !cont(1)) return false;
    p_ += 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !cont(1) || !cont(2)) return false;
    if (c == 0xE0 && p_[1] < 0xA0) return false;  // overlong
    if (c == 0xED && p_[1] > 0x9F) return false;  // surrogate
    p_ += 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return false;
    if (c == 0xF0 && p_[1] < 0x90) return false;  // overlong
    if (c == 0xF4 && p_[1] > 0x8F) return false;  // above U+10FFFF
    p_ += 4;
  } else {
    return false;
  }
  return true;
}

bool valid(std::string_view bytes, Limits limits) {
  Scanner s(bytes, limits);
  s.blanks();
  if (!s.value(0)) return false;
  s.blanks();
  return s.at_end();
}

// Calls member for each entry as soon as its value has been scanned, so some calls may already
// have been made when a later fault returns false. The raw text is a view into bytes and lives
// only as long as they do. A false from member ends the scan.
bool members(std::string_view bytes, const std::function<bool(const std::string&, std::string_view)>& member,
             Limits limits) {
  Scanner s(bytes, limits);
  s.blanks();
  std::string key;
  const bool ok = s.object(0, &key, [&](const std::string& name) {
    const std::size_t start = s.offset();
    if (!s.value(1)) return false;
    return member(name, bytes.substr(start, s.offset() - start));
  });
  if (!ok) return false;
  s.blanks();
  return s.at_end();
}

bool string_value(std::string_view raw, std::string& out) {
  Scanner s(raw);
  // No blanks are skipped, so raw has to be exactly the string with its quotes.
  return s.string(&out) && s.at_end();
}

}  // namespace codec::json_scan
