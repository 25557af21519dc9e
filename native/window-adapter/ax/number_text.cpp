#include "native/window-adapter/ax/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace adapter {

std::optional<std::string> numberText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  std::to_chars_result result;
  if (std::trunc(value) == value && std::fabs(value) < 1e15) {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  return std::string(buffer, result.ptr);
}

}  // namespace adapter
