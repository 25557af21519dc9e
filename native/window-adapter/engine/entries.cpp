/*
 * Draws random lifetime strings and replaces a window's kept regions, moving its revision on when
 * an old region changed or vanished.
 */
#include "native/window-adapter/engine/entries.h"

#include <array>
#include <vector>

namespace adapter {

std::optional<std::string> randomLifetime(platform::Random& source) {
  static constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  std::array<std::uint8_t, 64> buffer{};
  for (int round = 0; round < 64 && out.size() < 22; ++round) {
    if (!source.fill(buffer)) return std::nullopt;
    for (std::uint8_t byte : buffer) {
      // 248 is 4 times 62, so bytes from 248 up are dropped; keeping them would favour the first
      // eight characters.
      if (byte > 247 || out.size() >= 22) continue;
      out += alphabet[byte % 62];
    }
  }
  if (out.size() < 22) return std::nullopt;
  return out;
}

void WindowEntry::keepRegions(std::map<std::string, KeptRegion> fresh) {
  std::vector<std::string> changed;
  for (const auto& [key, region] : regions) {
    auto found = fresh.find(key);
    // Regions that are only in the fresh map are not collected, so an addition alone leaves the
    // revision as it was.
    if (found == fresh.end() || !(found->second == region)) changed.push_back(key);
  }
  if (!changed.empty()) {
    ++revision;
    for (const auto& key : changed)
      if (auto entry = registry.entry(key)) registry.reanchor(key, entry->anchor, revision);
  }
  regions = std::move(fresh);
}

}  // namespace adapter
