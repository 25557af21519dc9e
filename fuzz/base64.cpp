// Base64: only the canonical text of some bytes decodes (encoding the result
// gives the text back, so padding bits and padding are exact), and any bytes
// encode to text that decodes to them.
#include "codec/base64.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::bytes(data, size);
  if (auto decoded = codec::base64::decode(input)) FUZZ_CHECK(codec::base64::encode(*decoded) == input);
  const std::string text = codec::base64::encode(input);
  const auto back = codec::base64::decode(text);
  FUZZ_CHECK(back && *back == input);
  FUZZ_CHECK(text.size() == (size + 2) / 3 * 4);
  return 0;
}
