#include "native/window-adapter/ax/missing_windows.h"

#include <array>

namespace adapter {
namespace {

constexpr std::array<std::string_view, 10> words{
    "identity", "windows",  "cannotComplete", "invalidApplication", "invalidArray",
    "head",     "address",  "deadline",       "secureInput",        "listChanged"};

}  // namespace

std::string_view rawValue(MissingWindows reason) { return words[static_cast<std::size_t>(reason)]; }

std::optional<MissingWindows> missingWindows(std::string_view raw) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == raw) return static_cast<MissingWindows>(i);
  }
  return std::nullopt;
}

}  // namespace adapter
