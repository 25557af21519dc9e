/*
 * Plays the permission guide's application and panel from a script. A Guidance and the controllers
 * it makes share one State; guide() adds windows to it and sets timers on the main loop, and a
 * timer or a direct close() ends in State::close, which signals the observers before it queues the
 * hiding. The mutex guards the shared lists and is not held during calls to the workspace or a run
 * loop.
 */
#include "native/platform/sim/guidance.h"

#include <atomic>
#include <map>

namespace platform::sim {

namespace {

class SimWindow final : public AppWindow {
 public:
  bool isVisible() const override { return visible; }
  // Atomic because isVisible reads it without the mutex while the main loop's job may write it.
  std::atomic<bool> visible = true;
  // Guarded by State's mutex; marks the time between the signals and the hiding, so a second close
  // in it tells nobody.
  bool closing = false;
};

struct Observer {
  RunLoop* queue;
  SourceId source;
  std::function<void()> handler;
};

}  // namespace

struct Guidance::State {
  Workspace* workspace;
  RunLoop* main;
  GuidanceScript script;
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<SimWindow>> windows;
  std::map<ObservationToken, Observer> observers;
  ObservationToken nextToken = 1;
  std::vector<GuidanceRecord> records;
  std::optional<ActivationPolicy> policy;

  // The observers first, the window still visible; it is hidden by a job queued after
  // them, so an observer that decides at once still sees it.
  void close(std::size_t index) {
    std::vector<Observer> told;
    std::shared_ptr<SimWindow> window;
    {
      std::lock_guard lock(mutex);
      if (index >= windows.size() || !windows[index]->visible || windows[index]->closing) return;
      // Copied so that the signals go out after the mutex is released; the map gives them in order
      // of registration, as tokens only rise.
      for (auto& [token, observer] : observers) told.push_back(observer);
      window = windows[index];
      window->closing = true;
    }
    for (auto& observer : told) observer.queue->signal(observer.source, observer.handler);
    main->post([window] { window->visible = false; });
  }
};

namespace {

class Controller final : public GuidanceController {
 public:
  Controller(std::shared_ptr<Guidance::State> state, GuidanceConfiguration configuration)
      : state_(std::move(state)), configuration_(std::move(configuration)) {}

  void guide(PrivacyPane pane, const std::vector<std::string>& suggestedApps, std::optional<RectF> source) override {
    state_->workspace->openURL(privacyPaneURL(pane));
    std::vector<std::pair<std::size_t, double>> closes;
    {
      std::lock_guard lock(state_->mutex);
      state_->records.push_back({configuration_, pane, suggestedApps, source.has_value()});
      for (const auto& after : state_->script.windows) {
        // The index is taken before the window is added. With two windows already there and a
        // script of nothing, then 3 seconds, the new ones are 2 and 3, and only index 3 gets a
        // timer.
        if (after) closes.push_back({state_->windows.size(), *after});
        state_->windows.push_back(std::make_shared<SimWindow>());
      }
    }
    for (auto [index, after] : closes) {
      // A weak pointer, so a waiting timer does not keep the state alive; if the state is gone,
      // the timer does nothing.
      std::weak_ptr<Guidance::State> weak = state_;
      state_->main->postAfter(after, [weak, index] {
        if (auto state = weak.lock()) state->close(index);
      });
    }
  }

 private:
  std::shared_ptr<Guidance::State> state_;
  GuidanceConfiguration configuration_;
};

}  // namespace

Guidance::Guidance(Workspace& workspace, RunLoop& main, GuidanceScript script) : state_(std::make_shared<State>()) {
  state_->workspace = &workspace;
  state_->main = &main;
  state_->script = std::move(script);
}

bool Guidance::setActivationPolicy(ActivationPolicy policy) {
  std::lock_guard lock(state_->mutex);
  state_->policy = policy;
  return true;
}

std::vector<std::shared_ptr<AppWindow>> Guidance::windows() {
  std::lock_guard lock(state_->mutex);
  return {state_->windows.begin(), state_->windows.end()};
}

ObservationToken Guidance::observeWillClose(RunLoop& queue, std::function<void()> handler) {
  SourceId source = queue.addSource();
  std::lock_guard lock(state_->mutex);
  ObservationToken token = state_->nextToken++;
  state_->observers[token] = Observer{&queue, source, std::move(handler)};
  return token;
}

void Guidance::removeObserver(ObservationToken token) {
  Observer observer;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->observers.find(token);
    if (it == state_->observers.end()) return;
    // Copied before the erase, since the queue and source are still needed once the mutex is
    // released.
    observer = it->second;
    state_->observers.erase(it);
  }
  observer.queue->removeSource(observer.source);
}

std::shared_ptr<GuidanceController> Guidance::makeGuidance(const GuidanceConfiguration& configuration) {
  return std::make_shared<Controller>(state_, configuration);
}

void Guidance::close(std::size_t index) { state_->close(index); }

std::vector<GuidanceRecord> Guidance::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::optional<ActivationPolicy> Guidance::policy() const {
  std::lock_guard lock(state_->mutex);
  return state_->policy;
}

}  // namespace platform::sim
