// The put-back of a take: what to restore, in which order, and whether what
// was restored stands. Pure; the engine supplies the actions and the reads.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "native/window-adapter/wire/payloads.h"

namespace adapter {

struct PutBackPlan {
  bool menu = false;
  bool app = false;
  bool window = false;
  bool focus = false;
  bool pointer = false;

  bool operator==(const PutBackPlan&) const = default;
  bool empty() const { return !(menu || app || window || focus || pointer); }
};

struct Recorded {
  bool window = false;
  bool focus = false;
};

PutBackPlan putBackPlan(PutBackMode mode, bool moved, bool asLeft, Recorded saved, bool menuOpen);

struct RestoreSteps {
  std::function<void()> menu, app, window, raise, focus, pointer;
};

// Runs the planned steps in order, asking before each whether it may go on;
// false when it stopped early.
bool restore(const PutBackPlan& plan, const std::function<bool()>& mayContinue, const RestoreSteps& steps);

template <class T>
bool restoredElement(const T& recorded, bool appInFront, const std::function<std::optional<T>()>& current) {
  if (!appInFront) return false;
  auto now = current();
  return now && *now == recorded;
}

template <class T>
bool focusAsLeft(const std::optional<T>& window, const std::optional<T>& focus, const T& raised,
                 const std::optional<T>& leftFocus) {
  return window && *window == raised && leftFocus && focus && *focus == *leftFocus;
}

// Only quiet input (releases, moves, modifier changes) lets the remembered focus survive.
// `Kind` is the input clock's kind, with a `quiet` case.
template <class T, class Kind>
std::optional<T> focusAfterInput(const std::optional<T>& focus, const std::vector<Kind>& kinds) {
  for (Kind kind : kinds)
    if (kind != Kind::quiet) return std::nullopt;
  return focus;
}

}  // namespace adapter
