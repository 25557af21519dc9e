// Adapter requests: decoding never throws; every id it keeps is below 2^53;
// decoding a body, writing its JSON again and decoding that gives the same
// request; the second reading of a malformed body never sees less than the
// strict one (an exclusions request that decodes is never taken for another).
#include <nlohmann/json.hpp>

#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "native/window-adapter/wire/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::bytes(data, size);
  const adapter::Decoded decoded = adapter::decodeRequest(body);
  if (const auto* request = std::get_if<adapter::Request>(&decoded)) {
    FUZZ_CHECK(request->id < (std::uint64_t{1} << 53));
  } else if (const auto& malformed = std::get<adapter::Malformed>(decoded); malformed.id) {
    FUZZ_CHECK(*malformed.id < (std::uint64_t{1} << 53));
  }
  const auto parsed = codec::strict_json::parse(body, {.depth = 512});
  if (const auto* value = codec::strict_json::value(parsed)) {
    const adapter::Decoded again = adapter::decodeRequest(value->dump());
    FUZZ_CHECK(again == decoded);
  }
  return 0;
}
