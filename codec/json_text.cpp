/*
 * Turns nlohmann values into compact JSON text along two routes. The recursive write() appends
 * straight to the caller's buffer and serves append_compact and append_dump, which differ in the
 * error handler alone. append_compact_escaped and measure run nlohmann's serializer into a sink
 * that escapes or counts the text as it arrives. Both routes need the same text for the same
 * value, or measured sizes would not match what is appended.
 */
#include "codec/json_text.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <utility>

#include "codec/plain_bytes.h"
#include "codec/utf8.h"

namespace codec::json_text {

namespace {

using nlohmann::json;

// Bytes that escaping `c` adds to it.
std::size_t escape_extra(unsigned char c) {
  if (c == '"' || c == '\\') return 1;
  if (c < 0x20) return (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') ? 1 : 5;
  return 0;
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      static constexpr char hex[] = "0123456789abcdef";
      const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(escaped, 6);
    }
  }
}

// Sinks for nlohmann's serializer: one counts, one escapes as it appends.
class Measure : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit Measure(Size& size) : size_(size) {}
  void write_character(char c) override {
    ++size_.compact;
    // The string value "a" arrives as three bytes with its quotes: compact 3, escaped 5, since
    // both quotes gain a backslash.
    size_.escaped += 1 + escape_extra(static_cast<unsigned char>(c));
  }
  void write_characters(const char* s, std::size_t n) override {
    size_.compact += n;
    size_.escaped += n;
    for (std::size_t i = 0; i < n; ++i) size_.escaped += escape_extra(static_cast<unsigned char>(s[i]));
  }

 private:
  Size& size_;
};

class Escape : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit Escape(std::string& out) : out_(out) {}
  // The serializer has already escaped the strings, so this is the second layer: a newline arrives
  // as a backslash and an n, and the backslash is doubled.
  void write_character(char c) override { append_escaped(out_, std::string_view(&c, 1)); }
  void write_characters(const char* s, std::size_t n) override { append_escaped(out_, std::string_view(s, n)); }

 private:
  std::string& out_;
};

void serialize(const json& value, nlohmann::detail::output_adapter_t<char> sink,
               json::error_handler_t handler = json::error_handler_t::replace) {
  nlohmann::detail::serializer<json> s(std::move(sink), ' ', handler);
  // Neither pretty-printed nor forced to ASCII, so non-ASCII text stays as UTF-8, as in write().
  s.dump(value, false, false, 0);
}

// The compact writer: what dump() writes, without its serializer's per-byte
// sink. Numbers with a fraction, binary values and strings that are not
// UTF-8 are rare and go to the serializer, which alone knows their form
// (and throws or replaces as `handler` says).
void write(std::string& out, const json& value, json::error_handler_t handler) {
  const auto text = [&](const std::string& s) {
    // Applies to keys as well as values. If the strict handler throws here, `out` keeps what was
    // appended before it.
    if (!utf8::valid(s)) return serialize(json(s), nlohmann::detail::output_adapter<char>(out), handler);
    out += '"';
    append_escaped(out, s);
    out += '"';
  };
  const auto decimal = [&](auto n) {
    // The longest 64-bit results, -9223372036854775808 and 18446744073709551615, take 20
    // characters, so to_chars cannot run out of room.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  };
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      // The default object type is a sorted map, so keys come out in ascending byte order.
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!std::exchange(first, false)) out += ',';
        text(key);
        out += ':';
        // One call per nesting level, so stack use grows with the depth of the value.
        write(out, member, handler);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value.get_ref<const json::array_t&>()) {
        if (!std::exchange(first, false)) out += ',';
        write(out, element, handler);
      }
      out += ']';
      return;
    }
    case json::value_t::string: return text(value.get_ref<const std::string&>());
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case json::value_t::null: out += "null"; return;
    case json::value_t::number_integer: return decimal(value.get<std::int64_t>());
    case json::value_t::number_unsigned: return decimal(value.get<std::uint64_t>());
    default: return serialize(value, nlohmann::detail::output_adapter<char>(out), handler);
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  for (;;) {
    // Copies whole runs between escapes: a"b appends a, then the escaped quote, then b. The end
    // test must come before the read of *p, as a run may reach the end.
    const auto* run = p;
    p = plain_bytes::unescaped_run(p, end);
    out.append(reinterpret_cast<const char*>(run), p - run);
    if (p == end) return;
    append_escape(out, *p++);
  }
}

void append_compact(std::string& out, const json& value) { write(out, value, json::error_handler_t::replace); }

void append_dump(std::string& out, const json& value) { write(out, value, json::error_handler_t::strict); }

void append_compact_escaped(std::string& out, const json& value) { serialize(value, std::make_shared<Escape>(out)); }

Size measure(const json& value) {
  Size size;
  // Replaces invalid UTF-8 as append_compact does, so the replacement characters are counted too.
  serialize(value, std::make_shared<Measure>(size));
  return size;
}

}  // namespace codec::json_text
