// Checking JSON text without building values: a scanner that walks it in
// place, for bodies too large to copy (a 64 MiB frame is checked at memory
// speed) and for readers that want a few members and the raw text of others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace codec::json_scan {

struct Limits {
  // Containers may nest this many levels (the outer value is the first).
  int max_depth = 128;
  // A number that overflows a double is refused, as nlohmann's parser does.
  bool finite_numbers = false;
  // Only the text json_text::append_compact writes is accepted: no blanks,
  // object keys in ascending byte order (so none repeated), strings with
  // only the escapes it writes, numbers only as integers within 64 bits ("-0",
  // a fraction, an exponent or a larger integer would be written otherwise).
  // Such text is its value's compact text, without the value being built.
  bool canonical = false;
};

// Grammar, escapes and UTF-8 of RFC 8259. Each step reads one piece at the
// current byte and says whether it was well-formed; after a false the
// position is unspecified.
class Scanner {
 public:
  explicit Scanner(std::string_view bytes, Limits limits = {})
      : begin_(reinterpret_cast<const unsigned char*>(bytes.data())),
        p_(begin_),
        end_(begin_ + bytes.size()),
        limits_(limits) {}

  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  bool at_end() const { return p_ == end_; }
  // The current byte, 0 at the end.
  char current() const { return p_ < end_ ? static_cast<char>(*p_) : '\0'; }
  bool take(char c) {
    if (current() != c || p_ == end_) return false;
    ++p_;
    return true;
  }
  bool take(std::string_view word);
  void blanks() {
    if (limits_.canonical) return;
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // Any value; `depth` containers are open around it.
  bool value(int depth);
  // A string, decoded into `out` when given.
  bool string(std::string* out);
  // A number; `plain` gets its value when it is an integer without sign,
  // fraction or exponent that fits 64 bits.
  bool number(std::optional<std::uint64_t>* plain = nullptr);
  // An object: for each member its key is decoded into `key` and `member(key)`
  // is called at the start of the value, which it must read. Without `key`
  // the keys are checked only and `member` gets an empty one.
  template <class Member>
  bool object(int depth, std::string* key, Member&& member) {
    if (depth + 1 > limits_.max_depth || !take('{')) return false;
    blanks();
    if (take('}')) return true;
    std::string own, previous;
    if (limits_.canonical && !key) key = &own;
    for (bool first = true;; first = false) {
      if (current() != '"' || !string(key)) return false;
      if (limits_.canonical) {
        if (!first && !(previous < *key)) return false;
        previous = *key;
      }
      blanks();
      if (!take(':')) return false;
      blanks();
      if (!member(key ? *key : std::string())) return false;
      blanks();
      if (take('}')) return true;
      if (!take(',')) return false;
      blanks();
    }
  }
  // An array: `element()` is called at the start of each element.
  template <class Element>
  bool array(int depth, Element&& element) {
    if (depth + 1 > limits_.max_depth || !take('[')) return false;
    blanks();
    if (take(']')) return true;
    for (;;) {
      if (!element()) return false;
      blanks();
      if (take(']')) return true;
      if (!take(',')) return false;
      blanks();
    }
  }

 private:
  bool escape(std::string* out);
  bool compact_escape(unsigned char c) const;
  bool hex4(std::uint32_t& v);
  bool utf8();
  bool digits();

  const unsigned char* begin_;
  const unsigned char* p_;
  const unsigned char* end_;
  Limits limits_;
};

// True when `bytes` is exactly one JSON value with optional blanks around it.
bool valid(std::string_view bytes, Limits limits = {});

// Walks a top-level object: for each member calls `member(key, value)` with the
// key decoded and the value's raw JSON text (already checked). Returns false
// when the bytes are not one well-formed JSON object or `member` returns false.
bool members(std::string_view bytes, const std::function<bool(const std::string&, std::string_view)>& member,
             Limits limits = {});

// The decoded text of a raw JSON string value; false when `raw` is no string.
bool string_value(std::string_view raw, std::string& out);

}  // namespace codec::json_scan
