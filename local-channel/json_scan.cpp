/*
 * Checks JSON text in place with a recursive-descent scanner that moves one cursor forward and
 * builds no values. `valid`, `members` and `string_value` each create their own Scanner, let it
 * consume one value, object or string, and then require the end of the input. Text is produced
 * just where an output string is passed, so member keys and the input of `string_value` are
 * decoded while other strings are only checked. A false result leaves the cursor wherever scanning
 * stopped, so a failed scanner is not resumed.
 */
#include "local-channel/json_scan.h"

#include <cstdint>

namespace local_channel::json_scan {

namespace {

class Scanner {
 public:
  Scanner(std::string_view bytes, Limits limits)
      : p_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(p_ + bytes.size()), limits_(limits) {}

  const unsigned char* position() const { return p_; }
  bool at_end() const { return p_ == end_; }
  bool peek(unsigned char c) const { return p_ < end_ && *p_ == c; }
  bool take(unsigned char c) {
    if (!peek(c)) return false;
    ++p_;
    return true;
  }

  void blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // `depth` counts the containers already open, and the caller has skipped blanks. With max_depth
  // 1, `[1]` passes and `[[1]]` fails when the inner array arrives as level 2; the limit also
  // bounds the recursion and so the stack.
  bool value(int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return string(nullptr);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  // A string at p_; decoded into `out` when given.
  bool string(std::string* out) {
    if (!take('"')) return false;
    for (;;) {
      // A stretch of plain ASCII goes out in one append; a quote, a backslash, a control character
      // or a byte from 0x80 up ends it. Since the append comes before the checks, `out` can hold
      // partial text when the result is false.
      const unsigned char* run = p_;
      while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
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

  bool object(int depth) {
    if (depth > limits_.max_depth) return false;
    ++p_;
    blanks();
    // The empty object is accepted only here: after a comma the loop demands a key, so `{"a":1,}`
    // is refused.
    if (take('}')) return true;
    for (;;) {
      blanks();
      if (!string(nullptr)) return false;
      blanks();
      if (!take(':')) return false;
      blanks();
      if (!value(depth)) return false;
      blanks();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool array(int depth) {
    if (depth > limits_.max_depth) return false;
    ++p_;
    blanks();
    if (take(']')) return true;
    for (;;) {
      blanks();
      if (!value(depth)) return false;
      blanks();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

 private:
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool digits() {
    const unsigned char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  // Stops at the first byte that cannot continue the number and leaves it to the caller: `01` is
  // consumed as `0`, and the `1` then fails the caller's check for a comma, a closing bracket or
  // the end.
  bool number() {
    take('-');
    if (take('0')) {
      // no leading zeros
    } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
      digits();
    } else {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool hex4(std::uint32_t& v) {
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

  static void put(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string* out) {
    ++p_;  // the backslash
    if (p_ == end_) return false;
    const unsigned char c = *p_++;
    char plain = 0;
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
          // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) put(*out, cp);
        return true;
      }
      default: return false;
    }
    if (out) *out += plain;
    return true;
  }

  // One well-formed multi-byte UTF-8 sequence at p_.
  bool utf8() {
    const unsigned char c = *p_;
    const std::ptrdiff_t left = end_ - p_;
    // `cont` does no bounds check, so each branch tests `left` first and lets || stop before a
    // read past the end.
    auto cont = [&](int i) { return (p_[i] & 0xC0) == 0x80; };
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
      // Reached for a stray continuation byte (80 to BF), for C0 and C1, which could only begin
      // overlong forms, and for F5 upward, which would lie beyond U+10FFFF.
      return false;
    }
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  Limits limits_;
};

}  // namespace

bool valid(std::string_view bytes, Limits limits) {
  Scanner s(bytes, limits);
  s.blanks();
  if (!s.value(0)) return false;
  s.blanks();
  return s.at_end();
}

bool members(std::string_view bytes, const std::function<bool(const std::string&, std::string_view)>& member,
             Limits limits) {
  Scanner s(bytes, limits);
  s.blanks();
  // The outer object is opened here rather than through object(), so the depth limit needs its own
  // test, and the member values below start from depth 1.
  if (!s.take('{') || limits.max_depth < 1) return false;
  s.blanks();
  if (!s.take('}')) {
    std::string key;
    for (;;) {
      s.blanks();
      key.clear();
      if (!s.string(&key)) return false;
      s.blanks();
      if (!s.take(':')) return false;
      s.blanks();
      const auto* start = s.position();
      if (!s.value(1)) return false;
      std::string_view raw(reinterpret_cast<const char*>(start), s.position() - start);
      // The callback runs before the rest of the object is checked, and once for each repeat of a
      // key, so it may have acted on several members when the walk still ends in false.
      if (!member(key, raw)) return false;
      s.blanks();
      if (s.take('}')) break;
      if (!s.take(',')) return false;
    }
  }
  s.blanks();
  return s.at_end();
}

bool string_value(std::string_view raw, std::string& out) {
  Scanner s(raw, {});
  // string() appends, hence the clear. No blanks are skipped, so `raw` must begin at the quote, as
  // a string value handed out by members does.
  out.clear();
  return s.string(&out) && s.at_end();
}

}  // namespace local_channel::json_scan
