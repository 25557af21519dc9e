// The last checks before an input: what is known of the subject window, of the
// target control and of the lock on input, and the one refusal each failed
// check gives. Pure functions over plain records; the live facts come in as
// values or as callbacks asked only when their check is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/apps/entries.h"
#include "native/window-adapter/ax/fetch.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/read/climb.h"
#include "native/window-adapter/windows/presentation.h"
#include "native/window-adapter/wire/payloads.h"
#include "native/window-adapter/wire/reasons.h"
#include "native/window-adapter/wire/subject.h"

namespace adapter {

struct TargetFacts {
  Resolution resolution = Resolution::detached;
  bool isProtected = false;
  bool moved = false;
  std::uint64_t reanchoredAt = 0;
  bool covered = false;
  std::optional<bool> enabled;

  // A target that was not found, with every other fact at its default.
  static TargetFacts unresolved(Resolution resolution) { return TargetFacts{resolution, false, false, 0, false, {}}; }

  bool operator==(const TargetFacts&) const = default;
};

struct LockFacts {
  std::optional<std::uint64_t> taken;  // the count sent with the take in force
  std::uint64_t inputs = 0;
  bool held = false;
  bool locked = false;

  bool operator==(const LockFacts&) const = default;
};

// The facts of a control climbed to for a press at a place.
template <class T, class Entry>
TargetFacts drawnTarget(const Entry& entry, const std::vector<Step<T>>& anchor, const std::vector<T>& path,
                        bool covered, const std::function<Fetch<std::optional<bool>>(const T&)>& enabled) {
  return TargetFacts{Resolution::attached, entry.isProtected, anchor != entry.anchor, entry.reanchoredAt, covered,
                     effectiveEnabled<T>(path, enabled)};
}

// Subject checks first; the target is asked for only once they pass.
std::optional<Reason> refusal(const Delivery& delivery, const SubjectFacts& subject,
                              const std::function<TargetFacts()>& target);
std::optional<Reason> takeRefusal(const TakeRequest& request, const LockFacts& lock, std::uint64_t nowMs);
std::optional<Reason> lockRefusal(const LockFacts& lock);
std::optional<Reason> inputRefusal(std::optional<std::uint64_t> taken, std::uint64_t inputs, bool held);

// Frames compare as the platform compares rectangles: standardized first.
bool sameFrame(const platform::RectF& a, const platform::RectF& b);
bool sameFrame(const std::optional<platform::RectF>& a, const std::optional<platform::RectF>& b);

struct PlaceProbes {
  std::function<std::optional<Rect>(const std::string& key)> maskBounds = [](const std::string&) {
    return std::optional<Rect>();
  };
  std::function<std::optional<TitleBar>()> titleBar = [] { return std::optional<TitleBar>(TitleBar{}); };
  std::function<std::optional<std::string>()> digest;
};

// Whether the drawn region a place was taken from still stands as it was read;
// every failure is "region-changed".
std::optional<Reason> placeRefusal(const Place& place, const KeptRegion* kept, const std::optional<Rect>& region,
                                   const std::optional<platform::RectF>& windowFrame, const PlaceProbes& probes);

// The proof decides whether the action runs; after it, the proof decides again.
std::optional<Reason> provedAfter(const std::function<void()>& action,
                                  const std::function<std::optional<Reason>()>& proof);

}  // namespace adapter
