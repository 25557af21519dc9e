/*
 * Appends strings and numbers to the JSON text and hands the result over once. A bad string does
 * not stop the writing; it sets failed_, which take() turns into an empty result.
 */
#include "native/window-adapter/wire/json_out.h"

#include <charconv>

#include "codec/json_text.h"
#include "codec/plain_bytes.h"
#include "codec/utf8.h"

namespace adapter {

void JsonOut::string(std::string_view value) {
  text_ += '"';
  // Most texts of a message are plain ASCII: copied at once, in one pass.
  const auto* begin = reinterpret_cast<const unsigned char*>(value.data());
  if (codec::plain_bytes::ascii_run(begin, begin + value.size()) == begin + value.size()) {
    text_ += value;
  } else {
    codec::json_text::append_escaped(text_, value);
    if (!codec::utf8::valid(value)) failed_ = true;
  }
  text_ += '"';
}

void JsonOut::number(std::uint64_t value) {
  char digits[24];
  // Twenty characters hold any 64-bit value, sign included, so the conversion cannot run out of
  // room.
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
  // Moves the text out, so call this last and only once.
  return std::move(text_);
}

}  // namespace adapter
