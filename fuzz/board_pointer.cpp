// The board pointer: only the two sentence forms parse, the text is kept as
// given, and it parses again to the same pointer.
#include "fuzz/check.h"
#include "local-channel/board_pointer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);
  const auto pointer = local_channel::pointer::Pointer::parse(text);
  if (!pointer) return 0;
  FUZZ_CHECK(pointer->text() == text);
  FUZZ_CHECK(text.starts_with("Board: ") && text.ends_with("board_read."));
  const auto again = local_channel::pointer::Pointer::parse(pointer->text());
  FUZZ_CHECK(again && again->text() == text);
  return 0;
}
