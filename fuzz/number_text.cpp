// Number text: any double that gets a text reads back as the same double.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "native/window-adapter/ax/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const auto text = adapter::numberText(value);
  if (!text) return 0;
  FUZZ_CHECK(!text->empty());
  if (std::isfinite(value)) {
    const double back = std::strtod(text->c_str(), nullptr);
    FUZZ_CHECK(back == value || (value == 0 && back == 0));
  }
  return 0;
}
