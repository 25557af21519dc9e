/*
 * Keeps the simulated set of apps: launching, ending, hiding and activating them, and telling
 * observers about it. The State methods do the work and expect the mutex to be held; the
 * SimWorkspace and SimApp methods that use them see to the locking. A record is marked terminated
 * rather than removed, so a pid can occur more than once in `apps`, and running() finds the live
 * one. Notes are posted with the lock held, but each handler is passed to deliver() as a job for
 * its observer's run loop.
 */
#include <algorithm>

#include "native/platform/sim/state.h"
#include "native/platform/sim/workspace.h"

namespace platform::sim {

namespace {

std::string scheme(const std::string& url) {
  auto colon = url.find(':');
  return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

}  // namespace

// A handle to one launch of an app. It finds its record by its own address, not by pid, so after a
// relaunch with the same pid the old handle still reports the terminated app.
class SimApp final : public RunningApplication {
 public:
  SimApp(std::weak_ptr<State> state, pid_t pid) : state_(std::move(state)), pid_(pid) {}

  pid_t processIdentifier() const override { return pid_; }
  std::optional<std::string> bundleIdentifier() const override {
    // read() yields an optional around the field's own optional; value_or folds a lost record and
    // an unset field into one empty answer.
    return read([](const AppRecord& r) { return r.setup.bundleId; }).value_or(std::nullopt);
  }
  std::optional<std::string> bundleURL() const override {
    return read([](const AppRecord& r) { return r.setup.bundlePath; }).value_or(std::nullopt);
  }
  std::optional<std::string> executableURL() const override {
    return read([](const AppRecord& r) { return r.setup.executablePath; }).value_or(std::nullopt);
  }
  std::optional<std::string> localizedName() const override {
    return read([](const AppRecord& r) { return r.setup.name; }).value_or(std::nullopt);
  }
  ActivationPolicy activationPolicy() const override {
    return read([](const AppRecord& r) { return r.setup.policy; }).value_or(ActivationPolicy::prohibited);
  }
  // With the state or the record gone, the app counts as terminated.
  bool isTerminated() const override { return read([](const AppRecord& r) { return r.terminated; }).value_or(true); }
  bool isHidden() const override { return read([](const AppRecord& r) { return r.hidden; }).value_or(false); }
  bool isActive() const override {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    return record && !record->terminated && state->frontmost == pid_;
  }
  bool activate(std::uint32_t) override {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    if (!record || record->terminated) return false;
    // Unhides without posting a note; setFront then posts the activation if the front app changes.
    record->hidden = false;
    state->setFront(pid_);
    return true;
  }
  bool hide() override { return setHidden(true); }
  bool unhide() override { return setHidden(false); }

 private:
  // Runs `field` under the lock and returns a decayed copy rather than a reference into the
  // record. Empty when the desktop is gone or the record is not found.
  template <class F>
  auto read(F field) const -> std::optional<std::decay_t<decltype(field(std::declval<const AppRecord&>()))>> {
    auto state = state_.lock();
    if (!state) return std::nullopt;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    if (!record) return std::nullopt;
    return field(*record);
  }

  bool setHidden(bool hidden) {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    AppRecord* record = state->record(this);
    if (!record || record->terminated) return false;
    // Asking for the state it already has succeeds without a second note.
    if (record->hidden != hidden) {
      record->hidden = hidden;
      state->postNote(hidden ? workspace_note::didHideApplication : workspace_note::didUnhideApplication, record->object);
    }
    return true;
  }

  // Weak because State owns this object through AppRecord::object; a shared pointer would form a
  // cycle that keeps both alive.
  std::weak_ptr<State> state_;
  pid_t pid_;
};

// ---------------------------------------------------------------- apps, under the lock

AppRecord* State::running(pid_t pid) {
  for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
    if (it->setup.pid == pid && !it->terminated) return &*it;
  }
  return nullptr;
}

void State::postNote(const std::string& name, AppRef app) {
  WorkspaceNotification note{name, std::move(app)};
  for (auto& [token, observation] : workspaceObservers) {
    if (observation.name != name) continue;
    // The job gets its own copy of the handler, as the observation may be removed before the job
    // runs.
    auto handler = observation.handler;
    deliver(observation.delivery, [handler, note] { handler(note); });
  }
}

AppRecord* State::record(const SimApp* object) {
  for (auto& app : apps) {
    if (app.object.get() == object) return &app;
  }
  return nullptr;
}

AppRef State::objectOf(pid_t pid) {
  AppRecord* app = running(pid);
  return app ? app->object : nullptr;
}

void State::setFront(std::optional<pid_t> pid) {
  // An app that is not running cannot be in front; the request then clears the front app and posts
  // nothing.
  if (pid && !running(*pid)) pid.reset();
  bool changed = frontmost != pid;
  frontmost = pid;
  if (changed && pid) postNote(workspace_note::didActivateApplication, objectOf(*pid));
}

void State::terminate(pid_t pid) {
  AppRecord* app = running(pid);
  if (!app) return;
  // Marked before the note goes out, so from here on a lookup by pid no longer finds this app.
  app->terminated = true;
  destroy(appElementId(pid));
  std::erase_if(windows, [pid](const WindowSpec& window) { return window.pid == pid; });
  if (frontmost == pid) frontmost.reset();
  postNote(workspace_note::didTerminateApplication, app->object);
  // Exit watches fire once: each match is delivered and erased, and erase() hands back the next
  // valid iterator.
  for (auto it = exitWatches.begin(); it != exitWatches.end();) {
    if (it->second.pid == pid) {
      deliver(it->second.delivery, it->second.handler);
      it = exitWatches.erase(it);
    } else {
      ++it;
    }
  }
}

void State::launch(AppSpec setup) {
  // A live app with this pid is ended first, so its termination note and exit watches are handed
  // over before the new record exists.
  if (running(setup.pid)) terminate(setup.pid);
  pid_t pid = setup.pid;
  NodeSpec element = setup.element;
  if (!element.attributes.count("AXRole")) element.set("AXRole", "AXApplication");
  // The element id is derived from the pid, so the previous run's node can still occupy it and has
  // to make way for the insert.
  nodes.erase(appElementId(pid));
  insert(std::move(element), pid, 0, appElementId(pid));
  resolveRefs();
  if (setup.bundlePath && setup.info) bundleInfo[*setup.bundlePath] = *setup.info;
  // The tree has gone to insert(); the record keeps an empty spec, which is why a relaunch has to
  // build a new element.
  setup.element = NodeSpec{};
  AppRecord record;
  record.hidden = setup.hidden;
  record.setup = std::move(setup);
  record.object = nullptr;
  apps.push_back(std::move(record));
}

// ---------------------------------------------------------------- test controls

AppRef SimWorkspace::launch(AppSpec app) {
  // One lock covers the record, its object and the note, so no other thread that takes the lock
  // sees the record with a null object. back() is the entry just pushed.
  std::lock_guard lock(state_->mutex);
  pid_t pid = app.pid;
  state_->launch(std::move(app));
  auto object = std::make_shared<SimApp>(state_, pid);
  state_->apps.back().object = object;
  state_->postNote(workspace_note::didLaunchApplication, object);
  return object;
}

void SimWorkspace::terminate(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  state_->terminate(pid);
}

AppRef SimWorkspace::relaunchSamePid(pid_t pid) {
  AppSpec setup;
  {
    // Scoped so that the lock is released before launch() takes it; the spec is copied because the
    // record pointer must not be used outside the lock.
    std::lock_guard lock(state_->mutex);
    AppRecord* app = state_->running(pid);
    if (!app) return nullptr;
    setup = app->setup;
  }
  // The tree starts afresh: a bare application element.
  setup.element = node("AXApplication");
  if (setup.name) setup.element.set("AXTitle", *setup.name);
  return launch(std::move(setup));
}

void SimWorkspace::setFrontmost(std::optional<pid_t> pid) {
  std::lock_guard lock(state_->mutex);
  state_->setFront(pid);
}

void SimWorkspace::setHidden(pid_t pid, bool hidden) {
  // No lock is taken here, as runningApplication and the handle's methods lock for themselves.
  AppRef app = runningApplication(pid);
  if (!app) return;
  if (hidden) app->hide();
  else app->unhide();
}

void SimWorkspace::postWorkspace(const std::string& name, std::optional<pid_t> pid) {
  std::lock_guard lock(state_->mutex);
  state_->postNote(name, pid ? state_->objectOf(*pid) : nullptr);
}

void SimWorkspace::setUrlHandlers(const std::string& scheme, std::optional<std::vector<std::string>> bundlePaths) {
  std::lock_guard lock(state_->mutex);
  if (bundlePaths) state_->urlHandlers[scheme] = std::move(*bundlePaths);
  else state_->urlHandlers.erase(scheme);
}

std::vector<std::string> SimWorkspace::openedURLs() const {
  std::lock_guard lock(state_->mutex);
  return state_->opened;
}

std::optional<ActivationPolicy> SimWorkspace::ownActivationPolicy() const {
  std::lock_guard lock(state_->mutex);
  return state_->ownPolicy;
}

// ---------------------------------------------------------------- the workspace

std::vector<AppRef> SimWorkspace::runningApplications() {
  std::lock_guard lock(state_->mutex);
  std::vector<AppRef> out;
  for (auto& app : state_->apps) {
    if (!app.terminated) out.push_back(app.object);
  }
  return out;
}

std::vector<AppRef> SimWorkspace::runningApplications(const std::string& bundleIdentifier) {
  std::lock_guard lock(state_->mutex);
  std::vector<AppRef> out;
  for (auto& app : state_->apps) {
    if (!app.terminated && app.setup.bundleId == bundleIdentifier) out.push_back(app.object);
  }
  return out;
}

AppRef SimWorkspace::runningApplication(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  return state_->objectOf(pid);
}

AppRef SimWorkspace::frontmostApplication() {
  std::lock_guard lock(state_->mutex);
  // Applies a delayed activation that has come due, so the front app read below is current.
  state_->settleActivation();
  return state_->frontmost ? state_->objectOf(*state_->frontmost) : nullptr;
}

ObservationToken SimWorkspace::addObserver(const std::string& name, RunLoop& queue,
                                      std::function<void(const WorkspaceNotification&)> handler) {
  // The run loop is called outside the lock, here and in removeObserver. Its address is stored, so
  // it must outlive the observation.
  SourceId source = queue.addSource();
  std::lock_guard lock(state_->mutex);
  ObservationToken token = state_->nextToken++;
  state_->workspaceObservers[token] = WorkspaceObservation{name, Delivery{&queue, source}, std::move(handler)};
  return token;
}

void SimWorkspace::removeObserver(ObservationToken token) {
  Delivery delivery;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->workspaceObservers.find(token);
    if (it == state_->workspaceObservers.end()) return;
    delivery = it->second.delivery;
    state_->workspaceObservers.erase(it);
  }
  delivery.loop->removeSource(delivery.source);
}

std::optional<std::vector<std::string>> SimWorkspace::applicationsToOpen(const std::string& url) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->urlHandlers.find(scheme(url));
  // An empty handler list counts the same as no entry.
  if (it == state_->urlHandlers.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

bool SimWorkspace::openURL(const std::string& url) {
  std::lock_guard lock(state_->mutex);
  // The URL is just recorded for openedURLs(); the call succeeds whatever it holds.
  state_->opened.push_back(url);
  return true;
}

bool SimWorkspace::setActivationPolicy(ActivationPolicy policy) {
  std::lock_guard lock(state_->mutex);
  state_->ownPolicy = policy;
  return true;
}

}  // namespace platform::sim
