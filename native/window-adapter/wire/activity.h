// The state of the lock on input, as the "Activity" notice and the
// "Watching" answer carry it.
#pragma once

#include <cstdint>
#include <optional>

namespace adapter {

class JsonOut;

struct Activity {
  bool held = false;
  std::optional<std::uint64_t> idleMs;
  std::uint64_t inputs = 0;

  bool operator==(const Activity&) const = default;
  void write(JsonOut& out) const;

  // max(now - latest, 0) seconds in whole milliseconds; nothing when no latest
  // input is known or the gap is 1e9 seconds or more.
  static std::optional<std::uint64_t> idleSince(std::optional<double> latest, double now);
};

}  // namespace adapter
