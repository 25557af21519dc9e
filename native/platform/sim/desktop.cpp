/*
 * Builds the shared State from a scene and runs the work it puts off. The constructor copies the
 * settings, launches the apps and then sets the front one; the destructor waits for the workers
 * that later has started. Run-loop jobs go through deliver instead, and the log calls read or
 * clear the State under its lock.
 */
#include "native/platform/sim/desktop.h"

#include <algorithm>

#include "native/platform/sim/state.h"

namespace platform::sim {

Desktop& DesktopPart::desktop() const { return *state_->owner; }

void State::deliver(const Delivery& delivery, Job job) {
  // Without both a loop and a source the job is dropped, not kept for later.
  if (delivery.loop && delivery.source) delivery.loop->signal(delivery.source, std::move(job));
}

// Call this without holding the state's lock: work with no delay runs at once on the caller's
// thread and may need the lock, and a delay makes this method take it.
void State::later(double delay, std::function<void()> work) {
  if (!(delay > 0)) {
    work();
    return;
  }
  std::lock_guard lock(mutex);
  // The thread keeps a pointer to the clock, which must therefore outlive it.
  Clock* on = &clock;
  workers.emplace_back([on, delay, work = std::move(work)] {
    on->sleepFor(delay);
    work();
  });
}

Desktop::Desktop(Scene scene, Clock& clock) {
  state_ = std::make_shared<State>(clock);
  State& s = *state_;
  s.owner = this;
  s.nodes[kSystemWide] = Node{};
  s.trusted = scene.trusted;
  s.secureInput = scene.secureInput;
  s.captureGranted = scene.captureGranted;
  s.displayListFails = scene.displayListFails;
  s.windowListFails = scene.windowListFails;
  s.osMajor = scene.osMajor;
  s.selfPid = scene.selfPid;
  s.parentPid = scene.parentPid;
  s.ownExecutable = scene.ownExecutable;
  s.pointer = scene.pointer;
  s.urlHandlers = scene.urlHandlers;
  s.files = scene.files;
  s.bundleInfo = scene.bundleInfo;
  s.random = scene.randomSeed;
  s.randomFails = scene.randomFails;
  s.session = scene.session;
  s.displays = scene.displays;
  s.windows = scene.windows;
  // Without a value in the scene, the State keeps its own default.
  if (scene.recognition) s.recognition = *scene.recognition;
  for (auto& setup : scene.apps) launch(std::move(setup));
  std::lock_guard lock(s.mutex);
  s.setFront(scene.frontmost);
}

Desktop::~Desktop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    // The threads are joined outside the lock, because a completion that needs it would otherwise
    // wait forever for this destructor.
    workers.swap(state_->workers);
  }
  for (auto& worker : workers) worker.join();
}

Platform Desktop::platform() {
  return Platform{clock(), *this, *this, *this, *this, *this, *this, *this, *this, *this};
}

Clock& Desktop::clock() { return state_->clock; }

std::vector<LoggedMessage> Desktop::messages() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::size_t Desktop::messageCount(const std::string& call) const {
  std::lock_guard lock(state_->mutex);
  return std::count_if(state_->log.begin(), state_->log.end(),
                       [&](const LoggedMessage& message) { return message.call == call; });
}

void Desktop::clearLog() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
  // Posted and opened items go too, so a test can start counting afresh.
  state_->posted.clear();
  state_->opened.clear();
}

}  // namespace platform::sim
