/*
 * Answers permission queries from a script that the object shares with its prompt threads. An
 * answered request runs on a detached thread, which stores a decision in the script if there is
 * none yet, so later status reads see it.
 */
#include "native/platform/sim/permissions.h"

#include <mutex>
#include <thread>

namespace platform::sim {

struct Permissions::State {
  std::mutex mutex;
  PermissionScript script;
  int prompts = 0;
};

Permissions::Permissions(PermissionScript script, Clock& clock) : state_(std::make_shared<State>()), clock_(clock) {
  state_->script = script;
}

int Permissions::microphoneStatus() {
  std::lock_guard lock(state_->mutex);
  return state_->script.microphone;
}

int Permissions::listenEventAccess() {
  std::lock_guard lock(state_->mutex);
  return state_->script.listenEvent;
}

void Permissions::requestMicrophoneAccess(std::function<void(bool granted)> completion) {
  std::optional<double> after;
  {
    std::lock_guard lock(state_->mutex);
    ++state_->prompts;
    // The system asks only while nothing has been decided; otherwise it answers at once.
    if (state_->script.microphone != av_status::notDetermined) after = 0;
    else after = state_->script.answerAfter;
  }
  if (!after || !completion) return;
  // The thread shares ownership of the state and may outlive this object, but the clock is a plain
  // pointer and has to outlive the thread.
  std::thread([state = state_, clock = &clock_, after = *after, completion = std::move(completion)] {
    if (after > 0) clock->sleepFor(after);
    bool granted;
    {
      std::lock_guard lock(state->mutex);
      // Looked at again after the sleep: of two pending prompts the first to wake decides, and the
      // second reports that decision.
      if (state->script.microphone == av_status::notDetermined)
        state->script.microphone = state->script.grants ? av_status::authorized : av_status::denied;
      granted = state->script.microphone == av_status::authorized;
    }
    // Called without the lock, so the completion may query the permissions again.
    completion(granted);
  }).detach();
}

int Permissions::prompts() const {
  std::lock_guard lock(state_->mutex);
  return state_->prompts;
}

}  // namespace platform::sim
