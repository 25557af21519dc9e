#include "native/window-adapter/wire/json_out.h"

#include <charconv>

#include "codec/json_text.h"
#include "codec/utf8.h"

namespace adapter {

void JsonOut::string(std::string_view value) {
  text_ += '"';
  codec::json_text::append_escaped(text_, value);
  text_ += '"';
  if (!codec::utf8::valid(value)) failed_ = true;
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
