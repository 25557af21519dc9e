// UTF-8: the validator agrees with a plain decoder written from the standard
// (no overlongs, no surrogates, nothing past U+10FFFF); the scalar count and
// the prefix at a limit are consistent with it.
#include <optional>
#include <string>
#include <vector>

#include "codec/utf8.h"
#include "fuzz/check.h"

namespace {

// The scalar values of well-formed UTF-8, nothing for anything else.
std::optional<std::vector<char32_t>> decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int n;
    char32_t c;
    if (b < 0x80) n = 1, c = b;
    else if (b >= 0xC2 && b <= 0xDF) n = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, c = b & 0x07;
    else return std::nullopt;
    if (i + n > text.size()) return std::nullopt;
    for (int k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (t & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);
  const auto scalars = decode(text);
  FUZZ_CHECK(codec::utf8::valid(text) == scalars.has_value());
  if (!scalars) return 0;
  FUZZ_CHECK(codec::utf8::scalars(text) == scalars->size());
  std::string again;
  for (char32_t c : *scalars) codec::utf8::append(again, c);
  FUZZ_CHECK(again == text);
  const std::size_t limit = size ? data[0] % 16 : 0;
  const std::string_view cut = codec::utf8::prefix(text, limit);
  FUZZ_CHECK(text.starts_with(cut) && codec::utf8::valid(cut));
  FUZZ_CHECK(codec::utf8::scalars(cut) == std::min(limit, scalars->size()));
  return 0;
}
