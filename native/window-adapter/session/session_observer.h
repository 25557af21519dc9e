// The login session's lock answer: locked when the screen is locked, another user's
// session is active, the displays sleep, the screen saver is up or the login window is in
// front, and whenever a fact cannot be read. A "Session" message goes out on the first
// poll and each time the answer flips.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/platform.h"
#include "native/window-adapter/wire/message.h"

namespace adapter {

struct SessionState {
  bool switchedOut = false;    // the session resigned active (fast user switching)
  bool screensAsleep = false;  // the screens went to sleep
  std::optional<bool> last;    // the answer last computed and sent; unknown before the first poll

  bool isLocked() const { return last.value_or(true); }

  // Computes the answer from five facts (each possibly unknown); returns it when it
  // differs from `last` or `last` was unknown, else nothing. Updates `last`.
  std::optional<bool> change(std::optional<bool> onConsole, std::optional<bool> loginDone,
                             std::optional<bool> displayAwake, const std::optional<std::string>& frontmost,
                             std::optional<bool> saverVisible);
};

inline constexpr const char* kLoginWindowBundle = "com.apple.loginwindow";
inline constexpr double kSessionPollInterval = 1.0;

// The five facts as the system tells them now.
struct SessionFacts {
  std::optional<bool> onConsole;
  std::optional<bool> loginDone;
  std::optional<bool> displayAwake;
  std::optional<std::string> frontmost;  // "" for a frontmost app without bundle identifier
  std::optional<bool> saverVisible;
};

SessionFacts readSessionFacts(platform::Platform& platform);

// The default reader: the facts from the system, then `change` on the state.
std::optional<bool> readSession(platform::Platform& platform, SessionState& state);

// Lives on the thread that runs `loop` (the main thread): notifications, the timer and
// `locked` all run there, so it takes no locks.
class SessionObserver {
 public:
  using Send = std::function<void(const Message&)>;
  using Read = std::function<std::optional<bool>(SessionState&)>;

  // Observes the five workspace notifications on `loop`, starts the 1 s poll timer there,
  // and polls once (so a "Session" message is sent now). `read` defaults to readSession.
  SessionObserver(Send send, platform::Platform platform, platform::RunLoop& loop, Read read = nullptr);
  ~SessionObserver();
  SessionObserver(const SessionObserver&) = delete;
  SessionObserver& operator=(const SessionObserver&) = delete;

  // Polls, then answers the state's lock answer.
  bool locked();
  const SessionState& state() const { return state_; }

 private:
  void poll();
  void noted(const std::string& name);

  SessionState state_;
  Read read_;
  Send send_;
  platform::Platform platform_;
  std::vector<platform::ObservationToken> observers_;
  platform::TimerRef timer_;
};

}  // namespace adapter
