#include "relay/catalog/document_scan.h"

#include "codec/utf8.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace mcp {
namespace {

enum class Kind { none, null, boolean, number, string, array, object };

constexpr std::array<std::string_view, 12> answer_keys = {"unavailable", "lost",    "lostRead", "lostSave",
                                                          "lostForget",  "repeat",  "invalid",  "storage",
                                                          "refused",     "foreground", "mismatch", "outdated"};

// A JSON scanner over the bytes: grammar, UTF-8 and escapes exactly as
// nlohmann's parser accepts them, building nothing. Only the few values the
// catalog checks look at are reported back.
class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  std::optional<ScannedDocument> document() {
    if (literal("\xEF\xBB\xBF")) {
    }  // a byte order mark, skipped like the parser does
    space();
    if (!at('{')) return fail();
    if (!members(Level::top)) return fail();
    space();
    if (p_ != end_) return fail();
    if (!revision_ || !instructions_ || !answers_ || !tools_) return std::nullopt;
    doc_.revision = *revision_;
    return std::move(doc_);
  }

 private:
  enum class Level { top, answers, tool, other };
  static constexpr int depth_limit = 1024;

  std::optional<ScannedDocument> fail() { return std::nullopt; }
  bool at(unsigned char c) const { return p_ != end_ && *p_ == c; }
  void space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // One value. `kind` tells what it was; a number's value is kept when it is
  // an unsigned integer (for the revision).
  bool value(Level inner, Kind& kind, int depth) {
    if (depth > depth_limit || p_ == end_) return false;
    switch (*p_) {
      case '{':
        kind = Kind::object;
        return members(inner, depth + 1);
      case '[':
        kind = Kind::array;
        return elements(inner, depth + 1);
      case '"':
        kind = Kind::string;
        return string(nullptr);
      case 't':
        kind = Kind::boolean;
        return literal("true");
      case 'f':
        kind = Kind::boolean;
        return literal("false");
      case 'n':
        kind = Kind::null;
        return literal("null");
      default:
        kind = Kind::number;
        return number();
    }
  }

  bool members(Level level, int depth = 1) {
    ++p_;  // '{'
    space();
    if (level == Level::answers) answers_seen_.fill(false);
    if (level == Level::tool) tool_named_ = false;
    if (at('}')) return ++p_, true;
    std::string key;
    for (;;) {
      if (!at('"') || !string(&key)) return false;
      space();
      if (!at(':')) return false;
      ++p_;
      space();
      if (!member(level, key, depth)) return false;
      space();
      if (at(',')) {
        ++p_;
        space();
        continue;
      }
      if (!at('}')) return false;
      ++p_;
      return true;
    }
  }

  // A member's value, noting what the checks need; a later member of the
  // same name overrides an earlier one.
  bool member(Level level, const std::string& key, int depth) {
    Kind kind = Kind::none;
    if (level == Level::top && key == "revision") {
      if (!value(Level::other, kind, depth)) return false;
      revision_ = kind == Kind::number ? unsigned_value_ : std::nullopt;
      if (revision_ == 0u) revision_.reset();
      return true;
    }
    if (level == Level::top && key == "answers") {
      answers_ = false;
      if (!value(Level::answers, kind, depth)) return false;
      if (kind == Kind::object) {
        answers_ = true;
        for (bool seen : answers_seen_) answers_ = answers_ && seen;
      }
      return true;
    }
    if (level == Level::top && key == "tools") {
      tools_bad_ = false;
      doc_.names.clear();
      const unsigned char* start = p_;
      if (!value(Level::tool, kind, depth)) return false;
      tools_ = kind == Kind::array && !tools_bad_;
      doc_.tools = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
      return true;
    }
    std::string* text = nullptr;
    bool* flag = nullptr;
    if (level == Level::top && key == "instructions") {
      text = &doc_.instructions;
      flag = &instructions_;
    } else if (level == Level::answers) {
      for (std::size_t i = 0; i < answer_keys.size(); ++i)
        if (key == answer_keys[i]) {
          text = &doc_.answers[i];
          flag = &answers_seen_[i];
        }
    } else if (level == Level::tool && key == "name") {
      text = &tool_name_;
      flag = &tool_named_;
    }
    if (text != nullptr && at('"')) {
      *flag = true;
      return string(text);
    }
    if (flag != nullptr) *flag = false;
    return value(Level::other, kind, depth);
  }

  // Elements of an array; for the tools array (level tool) each must be an
  // object whose last "name" is a string.
  bool elements(Level level, int depth) {
    ++p_;  // '['
    space();
    if (at(']')) return ++p_, true;
    for (;;) {
      Kind kind = Kind::none;
      if (level == Level::tool) {
        if (at('{')) {
          if (!members(Level::tool, depth + 1)) return false;
          if (!tool_named_) tools_bad_ = true;
          doc_.names.push_back(std::move(tool_name_));
        } else {
          if (!value(Level::other, kind, depth)) return false;
          tools_bad_ = true;
        }
      } else if (!value(Level::other, kind, depth)) {
        return false;
      }
      space();
      if (at(',')) {
        ++p_;
        space();
        continue;
      }
      if (!at(']')) return false;
      ++p_;
      return true;
    }
  }

  static int hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool unicode_escape(unsigned& code) {
    if (end_ - p_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex(p_[i]);
      if (h < 0) return false;
      code = code * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }

  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A string at p_ (on its opening quote). With `out`, its decoded bytes.
  bool string(std::string* out) {
    ++p_;
    if (out) out->clear();
    for (;;) {
      const unsigned char* run = p_;
      while (p_ != end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      if (out) out->append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        // A run of non-ASCII bytes: well-formed UTF-8 as a whole or not at all
        // (a sequence never spans an escape, which is ASCII).
        const unsigned char* start = p_;
        while (p_ != end_ && *p_ >= 0x80) ++p_;
        std::string_view bytes(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        if (!codec::utf8::valid(bytes)) return false;
        if (out) out->append(bytes);
        continue;
      }
      // A backslash.
      if (++p_ == end_) return false;
      char decoded = 0;
      switch (*p_++) {
        case '"': decoded = '"'; break;
        case '\\': decoded = '\\'; break;
        case '/': decoded = '/'; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u': {
          unsigned code;
          if (!unicode_escape(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a lone low surrogate
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned second;
            if (!literal("\\u") || !unicode_escape(second) || second < 0xDC00 || second > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (second - 0xDC00);
          }
          if (out) append_utf8(*out, code);
          continue;
        }
        default:
          return false;
      }
      if (out) *out += decoded;
    }
  }

  static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // A number; unsigned_value_ holds it when it is an integer without sign,
  // fraction or exponent that fits 64 bits.
  bool number() {
    unsigned_value_.reset();
    const unsigned char* start = p_;
    bool negative = at('-');
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    std::uint64_t v = 0;
    bool fits = true;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && digit(*p_)) {
        unsigned d = *p_++ - '0';
        if (v > (UINT64_MAX - d) / 10) fits = false;
        v = v * 10 + d;
      }
    }
    bool integer = true;
    if (at('.')) {
      integer = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (at('e') || at('E')) {
      integer = false;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (integer && !negative && fits) {
      unsigned_value_ = v;
      return true;
    }
    if (integer && negative && fits && v <= std::uint64_t(INT64_MAX) + 1) return true;
    // Read as a double, like the parser, which refuses what overflows it.
    std::string token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
    return std::isfinite(std::strtod(token.c_str(), nullptr));
  }

  const unsigned char* p_;
  const unsigned char* end_;
  ScannedDocument doc_;
  std::string tool_name_;
  std::optional<std::uint64_t> unsigned_value_;
  std::optional<std::uint64_t> revision_;
  bool instructions_ = false;
  bool answers_ = false;
  std::array<bool, answer_keys.size()> answers_seen_{};
  bool tools_ = false;
  bool tools_bad_ = false;
  bool tool_named_ = false;
};

}  // namespace

std::optional<ScannedDocument> scan_document(std::string_view text) { return Scanner(text).document(); }

}  // namespace mcp
