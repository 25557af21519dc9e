// Scene files: any text gives a scene or a message, never a crash or an
// exception; a text that is not strict JSON never gives a scene.
#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "native/platform/sim/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes(data, size);
  const auto scene = platform::sim::parseScene(text);
  if (std::holds_alternative<std::string>(scene)) return 0;
  FUZZ_CHECK(codec::strict_json::value(codec::strict_json::parse(text, {.depth = 512, .repeated_keys = true})));
  return 0;
}
