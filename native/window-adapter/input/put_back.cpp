/*
 * Decides which parts of the earlier state to put back and runs those steps in a fixed order,
 * stopping when the caller says so.
 */
#include "native/window-adapter/input/put_back.h"

namespace adapter {

PutBackPlan putBackPlan(PutBackMode mode, bool moved, bool asLeft, Recorded saved, bool menuOpen) {
  if (!moved) return {};
  switch (mode) {
    case PutBackMode::interrupted:
    // Without asLeft nothing is restored; menu and pointer are left alone either way.
    case PutBackMode::unsent: return {false, asLeft, asLeft && saved.window, asLeft && saved.focus, false};
    case PutBackMode::whole: return {menuOpen, true, saved.window, saved.focus, true};
    case PutBackMode::nothing: return {};
  }
  return {};
}

bool restore(const PutBackPlan& plan, const std::function<bool()>& mayContinue, const RestoreSteps& steps) {
  auto step = [&](bool planned, const std::function<void()>& action) {
    if (!planned) return true;
    if (!mayContinue()) return false;
    if (action) action();
    return true;
  };
  if (!step(plan.menu, steps.menu) || !step(plan.app, steps.app)) return false;
  if (plan.window) {
    if (!mayContinue()) return false;
    if (steps.window) steps.window();
    // Asked again between the two window actions, so a stop can fall after the first.
    if (!mayContinue()) return false;
    if (steps.raise) steps.raise();
  }
  return step(plan.focus, steps.focus) && step(plan.pointer, steps.pointer);
}

}  // namespace adapter
