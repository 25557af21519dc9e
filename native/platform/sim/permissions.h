// sim::Permissions: the microphone's status and its prompt, and input-monitoring
// access, as a scene scripts them. The prompt is answered on a thread of its own
// after `answerAfter` seconds on the given clock (never, when nothing); the answer
// becomes the new status.
#pragma once

#include <memory>
#include <optional>

#include "native/platform/clock.h"
#include "native/platform/permissions.h"

namespace platform::sim {

struct PermissionScript {
  int microphone = av_status::notDetermined;
  int listenEvent = hid_access::unknown;
  std::optional<double> answerAfter = 0.05;  // nothing: the user never answers
  bool grants = false;                       // what the user answers
};

class Permissions final : public platform::Permissions {
 public:
  Permissions(PermissionScript script, Clock& clock);

  int microphoneStatus() override;
  void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
  int listenEventAccess() override;

  int prompts() const;  // microphone prompts shown so far

 private:
  struct State;
  std::shared_ptr<State> state_;
  Clock& clock_;
};

}  // namespace platform::sim
