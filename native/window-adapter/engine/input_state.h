// What the input service keeps between requests: the take in force, the lock
// on input with the adapter's own events, and the login session's answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "native/window-adapter/engine/saved.h"
#include "native/window-adapter/input/own_input.h"

namespace adapter {

struct InputState {
  std::optional<Saved> saved;
  OwnInput own;
  std::unique_ptr<EventSystem> events;
  // Until the session is watched, it counts as locked: nothing is put in.
  std::function<bool()> sessionLocked = [] { return true; };
};

}  // namespace adapter
