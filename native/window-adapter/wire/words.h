// Lookup of an enumeration's case by its wire word: exact, case-sensitive.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace adapter {

template <class Enum>
std::optional<Enum> fromWord(std::span<const std::string_view> words, std::string_view text) {
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == text) return static_cast<Enum>(i);
  return std::nullopt;
}

}  // namespace adapter
