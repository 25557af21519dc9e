// Taking input, pointing and clicking at a point, and putting back: the input
// requests that act on the system rather than on one control. They work over
// the platform and over what the engine hands in (`Desk`).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "native/platform/platform.h"
#include "native/window-adapter/apps/withholding.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/input/own_input.h"
#include "native/window-adapter/input/take_record.h"
#include "native/window-adapter/wire/payloads.h"
#include "native/window-adapter/wire/reasons.h"

namespace adapter {

// What input needs of the engine; every member is set by it.
struct Desk {
  platform::Platform platform;
  EventSystem& events;
  OwnInput& own;
  std::optional<TakeRecord>& saved;
  std::function<bool()> sessionLocked;
  // Samples the own lock and lets the engine act on the sample (activity notices,
  // the focus a click left).
  std::function<void()> sampleLock;
  std::function<void()> updateInputWatch;
  // Nothing for an app the engine has no entry for.
  std::function<std::optional<AppAccess::Kind>(pid_t)> access;
  std::function<bool(const Pressed<Element>&)> mayLookAgain;

  std::uint64_t nowMs() const;
};

// The focused application and its pid.
std::optional<std::pair<Element, pid_t>> focusedApp(Desk& desk);

std::optional<AdapterError> take(Desk& desk, const TakeRequest& request);
std::optional<AdapterError> hand(Desk& desk, const PointerRequest& request, bool clicks);
std::vector<PutBackFailure> putBack(Desk& desk, const PutBackRequest& request);

// The menu a press opened that the put-back may close, and whether one is open now.
std::optional<Element> pressedMenu(Desk& desk, const std::optional<Pressed<Element>>& record);
std::optional<bool> stillOpen(Desk& desk, const std::optional<Pressed<Element>>& record);
// After a click: the focus of the raised app, while the user has not acted.
void rememberRaisedFocus(Desk& desk);

}  // namespace adapter
