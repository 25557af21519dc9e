/*
 * Answers questions about simulated processes and delivers their exits. A watch is a record in the
 * shared state plus a source on the caller's run loop; the returned handle owns both and gives
 * them up on cancel or destruction.
 */
#include <cerrno>

#include "native/platform/sim/processes.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

namespace {

class SimExitWatch final : public ExitWatch {
 public:
  SimExitWatch(std::weak_ptr<State> state, std::uint64_t id, Delivery delivery)
      : state_(std::move(state)), id_(id), delivery_(delivery) {}
  ~SimExitWatch() override { cancel(); }
  void cancel() override {
    // The handle does not keep the desktop's state alive; if that is gone, only the run loop
    // source is left to remove.
    if (auto state = state_.lock()) {
      std::lock_guard lock(state->mutex);
      state->exitWatches.erase(id_);
    }
    if (delivery_.loop && delivery_.source) delivery_.loop->removeSource(delivery_.source);
    // Cleared so that a second cancel, such as the destructor's, does not remove the source again.
    delivery_ = {};
  }

 private:
  std::weak_ptr<State> state_;
  std::uint64_t id_;
  Delivery delivery_;
};

}  // namespace

bool State::processExists(pid_t pid) {
  return pid == selfPid || pid == parentPid || running(pid) || processes.count(pid);
}

void SimProcesses::addProcess(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  state_->processes.insert(pid);
}

pid_t SimProcesses::selfPid() {
  std::lock_guard lock(state_->mutex);
  return state_->selfPid;
}

pid_t SimProcesses::parentPid() {
  std::lock_guard lock(state_->mutex);
  return state_->parentPid;
}

// Returns the error number itself, and 0 when the process exists.
int SimProcesses::signalZero(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  if (pid <= 0) return EINVAL;
  bool exists = state_->processExists(pid);
  return exists ? 0 : ESRCH;
}

std::shared_ptr<ExitWatch> SimProcesses::watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) {
  if (pid <= 0 || !handler) return nullptr;
  Delivery delivery{&queue, queue.addSource()};
  std::lock_guard lock(state_->mutex);
  std::uint64_t id = state_->nextToken++;
  // Checked and recorded under one lock, so an exit cannot slip in between. For a process already
  // gone the handler is delivered right away.
  bool exists = state_->processExists(pid);
  if (exists) state_->exitWatches[id] = ExitRecord{pid, delivery, handler};
  else state_->deliver(delivery, handler);
  return std::make_shared<SimExitWatch>(state_, id, delivery);
}

std::optional<std::string> SimProcesses::executablePath() {
  std::lock_guard lock(state_->mutex);
  return state_->ownExecutable;
}

}  // namespace platform::sim
