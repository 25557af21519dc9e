#include "native/window-adapter/wire/json_out.h"

#include <charconv>

#include "codec/utf8.h"

namespace adapter {

void JsonOut::string(std::string_view value) {
  static constexpr char hex[] = "0123456789abcdef";
  text_ += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  unsigned char high = 0;  // any byte above 0x7f: then the text needs a UTF-8 check
  for (std::size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    high |= c;
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    text_.append(value.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\b': text_ += "\\b"; break;
      case '\f': text_ += "\\f"; break;
      case '\n': text_ += "\\n"; break;
      case '\r': text_ += "\\r"; break;
      case '\t': text_ += "\\t"; break;
      default: {
        char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        text_.append(escaped, 6);
      }
    }
  }
  text_.append(value.data() + run, value.size() - run);
  text_ += '"';
  if ((high & 0x80) && !codec::utf8::valid(value)) failed_ = true;
}

void JsonOut::number(std::uint64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
}

void JsonOut::number(std::int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
}

std::optional<std::string> JsonOut::take() {
  if (failed_ || !fitsFrame(text_.size())) return std::nullopt;
  return std::move(text_);
}

}  // namespace adapter
