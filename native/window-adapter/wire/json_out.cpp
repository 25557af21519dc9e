#include "native/window-adapter/wire/json_out.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "codec/json_text.h"
#include "codec/utf8.h"

namespace adapter {
namespace {

// ASCII from the space up, other than '"' and '\\': bytes that go out as they are
// and need no UTF-8 check.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

void JsonOut::string(std::string_view value) {
  text_ += '"';
  // Most texts of a message are plain ASCII: copied at once, in one pass.
  if (std::all_of(value.begin(), value.end(), [](char c) { return kPlain[static_cast<unsigned char>(c)]; })) {
    text_ += value;
  } else {
    codec::json_text::append_escaped(text_, value);
    if (!codec::utf8::valid(value)) failed_ = true;
  }
  text_ += '"';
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
