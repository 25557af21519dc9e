/*
 * Keeps notification observers for simulated apps and queues their callbacks on a run loop. An
 * observer's data sits in a record in the shared State, found by id under the state's lock; the
 * SimObserver object holds just the id, the pid and a weak pointer to that State. Registering
 * fills the record's set, adding a source lets deliveries through, and emit matches a notification
 * against the records and passes a job to each matching source.
 */
#include <algorithm>

#include "native/platform/sim/accessibility.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

namespace {

class SimObserver final : public AXObserver {
 public:
  SimObserver(std::weak_ptr<State> state, std::uint64_t id, pid_t pid)
      : state_(std::move(state)), id_(id), pid_(pid) {}
  // The source goes first, because removeSource looks up the loop in the record that is erased
  // next. If the State is already gone, there is nothing left to undo.
  ~SimObserver() override {
    removeSource();
    if (auto state = state_.lock()) {
      std::lock_guard lock(state->mutex);
      state->observers.erase(id_);
    }
  }

  AXError addNotification(const Element& element, const std::string& notification) override {
    return change(element, notification, true);
  }
  AXError removeNotification(const Element& element, const std::string& notification) override {
    return change(element, notification, false);
  }

  void addSource(RunLoop& loop) override {
    // Drops an earlier source first, so an observer has at most one, and moving to another loop
    // leaves none behind on the old one.
    removeSource();
    auto state = state_.lock();
    if (!state) return;
    SourceId source = loop.addSource();
    std::lock_guard lock(state->mutex);
    auto& record = state->observers[id_];
    record.loop = &loop;
    record.source = source;
  }

  void removeSource() override {
    auto state = state_.lock();
    if (!state) return;
    RunLoop* loop = nullptr;
    SourceId source = 0;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->observers.find(id_);
      if (it == state->observers.end()) return;
      // The swap leaves a null loop and source 0 in the record. From then on emit skips this
      // observer, and a second call, such as the one in the destructor, does nothing.
      std::swap(loop, it->second.loop);
      std::swap(source, it->second.source);
    }
    if (loop && source) loop->removeSource(source);
  }

  bool sourceInstalled() const override {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    auto it = state->observers.find(id_);
    return it != state->observers.end() && it->second.source != 0;
  }

  pid_t pid() const override { return pid_; }

 private:
  // The order of the checks decides which error wins: without trust the answer is apiDisabled even
  // if the element is dead too. Refused calls are logged like successful ones, except when the
  // State itself is gone.
  AXError change(const Element& element, const std::string& notification, bool add) {
    auto state = state_.lock();
    if (!state) return AXError::invalidUIElementObserver;
    std::lock_guard lock(state->mutex);
    const char* call = add ? "addNotification" : "removeNotification";
    AXError result = AXError::success;
    Node* node = state->live(element);
    auto it = state->observers.find(id_);
    if (!state->trusted) {
      result = AXError::apiDisabled;
    } else if (it == state->observers.end()) {
      result = AXError::invalidUIElementObserver;
    } else if (!node) {
      result = AXError::invalidUIElement;
    } else if (node->pid != pid_) {
      result = AXError::illegalArgument;
    } else if (node->notificationError) {
      result = *node->notificationError;
    } else if (add) {
      // The set holds pairs of element id and name, so one name may be registered on several
      // elements, but a repeated pair is refused.
      if (!it->second.registered.insert({element.id, notification}).second) result = AXError::notificationAlreadyRegistered;
    } else if (it->second.registered.erase({element.id, notification}) == 0) {
      result = AXError::notificationNotRegistered;
    }
    state->logMessage(call, element, {notification}, result);
    return result;
  }

  std::weak_ptr<State> state_;
  std::uint64_t id_;
  pid_t pid_;
};

}  // namespace

void SimAccessibility::emit(const Element& element, const std::string& notification) {
  std::lock_guard lock(state_->mutex);
  Node* node = state_->find(element.id);
  if (!node) return;
  std::uint64_t app = appElementId(node->pid);
  for (auto& [id, observer] : state_->observers) {
    if (observer.pid != node->pid || !observer.source) continue;
    // A registration on the app's own element covers all elements of that pid. The callback still
    // gets the element that was emitted, not the app.
    if (!observer.registered.count({element.id, notification}) && !observer.registered.count({app, notification})) continue;
    // The job owns its copy of the callback, since the record may be erased before the job runs.
    auto callback = observer.callback;
    state_->deliver(Delivery{observer.loop, observer.source},
                    [callback, element, notification] { callback(element, notification); });
  }
}

AXResult<std::shared_ptr<AXObserver>> SimAccessibility::createObserver(pid_t pid, ObserverCallback callback) {
  std::lock_guard lock(state_->mutex);
  // Arguments are checked before trust, so pid 0 gives illegalArgument even when untrusted.
  if (pid <= 0 || !callback) return {AXError::illegalArgument, nullptr};
  if (!state_->trusted) return {AXError::apiDisabled, nullptr};
  std::uint64_t id = state_->nextObserver++;
  // The record starts with no loop and source 0, so nothing is delivered until addSource.
  state_->observers[id] = ObserverRecord{pid, std::move(callback), nullptr, 0, {}};
  return {AXError::success, std::make_shared<SimObserver>(state_, id, pid)};
}

}  // namespace platform::sim
