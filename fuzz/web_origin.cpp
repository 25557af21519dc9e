// Web origins: a comparable host is its own comparable host, holds no byte
// the rules forbid, and classifying any address never throws.
#include "fuzz/check.h"
#include "native/window-adapter/apps/web_origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes(data, size);
  if (const auto host = adapter::comparableHost(bytes)) {
    FUZZ_CHECK(!adapter::hasForbiddenByte(*host));
    const auto again = adapter::comparableHost(*host);
    FUZZ_CHECK(again && *again == *host);
  }
  if (const auto split = adapter::scheme(bytes)) (void)adapter::httpOrigin(split->name, split->tail);
  (void)adapter::Site::classify(bytes);
  return 0;
}
