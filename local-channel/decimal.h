// Decimal numbers in the channel's texts (the WSL process proof, the board pointer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace local_channel {

// 1 to `width` ASCII digits whose value fits in 64 bits; nothing otherwise.
inline std::optional<std::uint64_t> decimal(std::string_view text, std::size_t width) {
  if (text.empty() || text.size() > width) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace local_channel
