// The input watch: a 0.1 s timer, running only while something needs it,
// samples the caller's lock on input and tells the desktop app when the
// user's own input changed (while input is taken, or within 30 s of a
// "Watch"), and lets the tick attribute fresh input to watched windows.
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/input/put_back.h"

namespace adapter {
namespace {

constexpr double kWatchWindow = 30.0;
constexpr double kTickInterval = 0.1;
constexpr double kTickBudget = 0.1;

}  // namespace

void Adapter::watch(std::uint64_t id) {
  if (!ready(id)) return;
  notices_.watchUntil = platform_.clock.uptime() + kWatchWindow;
  // An "Activity" notice for input not yet seen may come before the answer.
  sampleLock();
  updateInputWatch();
  send_(Message::watching(id, input_.own.lock.activity(platform_.clock.uptime())));
}

void Adapter::updateInputWatch() {
  bool needed = input_.saved.has_value() || notices_.watchUntil > platform_.clock.uptime();
  for (auto it = windows_.begin(); !needed && it != windows_.end(); ++it) needed = it->second->watched;
  auto& timer = notices_.inputTimer;
  if (!needed) {
    if (timer) timer->invalidate();
    timer.reset();
    return;
  }
  if (timer) return;
  // The first tick counts only input that comes after this moment.
  notices_.clock.sample(platform_.clock.uptime(), [this](std::uint32_t type) { return input_.events->count(type); },
                        [this](std::uint32_t type) { return input_.events->sinceLast(type); },
                        [this] { return input_.events->now(); });
  std::weak_ptr<Adapter*> life = life_;
  timer = main_.addTimer(kTickInterval, true, [life](platform::Timer&) {
    if (auto self = life.lock()) (*self)->watchTick();
  });
}

void Adapter::watchTick() {
  AX::begin(kTickBudget, false);
  // The timer may be invalidated inside sampleLock; this firing still ticks.
  std::shared_ptr<Adapter*> keep = life_;
  sampleLock();
  tick();
}

void Adapter::sampleLock() {
  auto sampled = input_.own.sampleLock(*input_.events);
  auto& saved = input_.saved;
  if (saved && saved->raisedFocus) saved->raisedFocus = focusAfterInput<Element>(saved->raisedFocus, sampled.kinds);
  const bool watching = notices_.watchUntil > platform_.clock.uptime();
  if (sampled.changed && (saved || watching))
    send_(Message::activity(input_.own.lock.activity(platform_.clock.uptime())));
  if (!saved && !watching) updateInputWatch();
}

}  // namespace adapter
