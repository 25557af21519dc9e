#include "codec/json_text.h"

#include <memory>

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
  void write_character(char c) override { append_escaped(out_, std::string_view(&c, 1)); }
  void write_characters(const char* s, std::size_t n) override { append_escaped(out_, std::string_view(s, n)); }

 private:
  std::string& out_;
};

void serialize(const json& value, nlohmann::detail::output_adapter_t<char> sink) {
  nlohmann::detail::serializer<json> s(std::move(sink), ' ', json::error_handler_t::replace);
  s.dump(value, false, false, 0);
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!escape_extra(c)) continue;
    out.append(text.data() + run, i - run);
    append_escape(out, c);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

void append_compact(std::string& out, const json& value) {
  serialize(value, nlohmann::detail::output_adapter<char>(out));
}

void append_compact_escaped(std::string& out, const json& value) { serialize(value, std::make_shared<Escape>(out)); }

Size measure(const json& value) {
  Size size;
  serialize(value, std::make_shared<Measure>(size));
  return size;
}

}  // namespace codec::json_text
