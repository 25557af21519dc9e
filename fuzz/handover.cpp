// The session handover: a text that decodes encodes to a text that decodes to
// the same handover; nothing throws on any text.
#include "fuzz/check.h"
#include "relay/restart/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto handover = restart::Handover::decode(fuzz::bytes(data, size));
  if (!handover) return 0;
  const std::string text = handover->encode();
  const auto again = restart::Handover::decode(text);
  FUZZ_CHECK(again && *again == *handover);
  FUZZ_CHECK(again->encode() == text);
  return 0;
}
