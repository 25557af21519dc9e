/*
 * Boils several signals about the login session down to one locked or unlocked answer and sends it
 * when it changes. Notifications, a repeating timer and direct questions all end in the same poll,
 * which runs the reader on the shared state and sends what it returns. Two flags in that state
 * come only from notifications; the other facts are read afresh by the default reader each time. A
 * fact that can't be read travels as an empty optional and ends as locked.
 */
#include "native/window-adapter/session/session_observer.h"

#include <cmath>

namespace adapter {

namespace note = platform::workspace_note;

std::optional<bool> SessionState::change(std::optional<bool> onConsole, std::optional<bool> loginDone,
                                         std::optional<bool> displayAwake, const std::optional<std::string>& frontmost,
                                         std::optional<bool> saverVisible) {
  bool locked = true;
  // An empty optional compared with true is false, so an unknown fact leaves `locked` at true just
  // as an unfavourable one does.
  if (!switchedOut && !screensAsleep && onConsole == true && loginDone == true && displayAwake == true && frontmost) {
    locked = *frontmost == kLoginWindowBundle ? true : saverVisible.value_or(true);
  }
  // An empty `last` equals neither true nor false, so the first call returns its answer even when
  // that is locked.
  if (last == locked) return std::nullopt;
  last = locked;
  return locked;
}

namespace {

std::optional<bool> flag(const platform::Value* value) {
  if (!value || !value->asBool()) return std::nullopt;
  return *value->asBool();
}

// A window's layer when it is an integer (a real number with an integral value counts).
std::optional<std::int64_t> layerOf(const platform::Value& window) {
  const platform::Value* layer = window.find(platform::window_key::layer);
  if (!layer) return std::nullopt;
  if (auto integer = layer->asInteger()) return *integer;
  // The bound stays below 2^63 (about 9.223e18), beyond which the cast would be undefined. So
  // 1000.0 gives 1000, while 2.5 gives nothing.
  if (auto real = layer->asReal(); real && std::isfinite(*real) && std::trunc(*real) == *real &&
                                   std::fabs(*real) < 9.2e18) {
    return static_cast<std::int64_t>(*real);
  }
  return std::nullopt;
}

std::optional<bool> displayAwake(platform::WindowServer& server) {
  platform::DisplayList counted = server.onlineDisplayList(0);
  if (counted.error != platform::CGError::success || counted.count == 0) return std::nullopt;
  // The display set may change between the two calls, so the second result is checked on its own.
  platform::DisplayList listed = server.onlineDisplayList(counted.count);
  if (listed.error != platform::CGError::success || listed.displays.empty()) return std::nullopt;
  for (auto display : listed.displays) {
    if (!server.displayIsAsleep(display)) return true;
  }
  return false;
}

std::optional<bool> saverVisible(platform::WindowServer& server) {
  auto list = server.copyWindowInfo(platform::window_list::onScreenOnly | platform::window_list::excludeDesktopElements, 0);
  if (!list || !list->asArray()) return std::nullopt;
  // Entries are all checked first: one that isn't a dictionary makes the answer unknown even if a
  // saver window precedes it.
  for (auto& window : *list->asArray()) {
    if (!window.asDictionary()) return std::nullopt;
  }
  const std::int64_t saverLevel = platform::windowLevelForKey(platform::window_level_key::screenSaver);
  for (auto& window : *list->asArray()) {
    auto layer = layerOf(window);
    if (!layer) return std::nullopt;
    if (*layer == saverLevel) return true;
  }
  return false;
}

}  // namespace

SessionFacts readSessionFacts(platform::Platform& platform) {
  SessionFacts facts;
  if (auto session = platform.windowServer.copyCurrentSessionDictionary()) {
    facts.onConsole = flag(session->find(platform::session_key::onConsole));
    facts.loginDone = flag(session->find(platform::session_key::loginDone));
  }
  facts.displayAwake = displayAwake(platform.windowServer);
  // No frontmost application leaves the fact unknown, hence locked; one without an identifier
  // becomes "", which counts as known and doesn't lock by itself.
  if (auto front = platform.workspace.frontmostApplication()) facts.frontmost = front->bundleIdentifier().value_or("");
  facts.saverVisible = saverVisible(platform.windowServer);
  return facts;
}

std::optional<bool> readSession(platform::Platform& platform, SessionState& state) {
  SessionFacts facts = readSessionFacts(platform);
  return state.change(facts.onConsole, facts.loginDone, facts.displayAwake, facts.frontmost, facts.saverVisible);
}

SessionObserver::SessionObserver(Send send, platform::Platform platform, platform::RunLoop& loop, Read read)
    : read_(std::move(read)), send_(std::move(send)), platform_(platform) {
  if (!read_) read_ = [this](SessionState& state) { return readSession(platform_, state); };
  for (const char* name : {note::sessionDidResignActive, note::sessionDidBecomeActive, note::screensDidSleep,
                           note::screensDidWake, note::didActivateApplication}) {
    std::string noted = name;
    observers_.push_back(platform_.workspace.addObserver(
        noted, loop, [this, noted](const platform::WorkspaceNotification&) { this->noted(noted); }));
  }
  timer_ = loop.addTimer(kSessionPollInterval, true, [this](platform::Timer&) { poll(); });
  // Comes last, and may call `send_` before the constructor has returned.
  poll();
}

SessionObserver::~SessionObserver() {
  // The observers and the timer capture `this`, so both must be gone before the members are.
  for (auto token : observers_) platform_.workspace.removeObserver(token);
  if (timer_) timer_->invalidate();
}

bool SessionObserver::locked() {
  poll();
  return state_.isLocked();
}

void SessionObserver::poll() {
  if (auto answer = read_(state_)) send_(Message::session(*answer));
}

// The flag is set before polling so that this poll already counts it. An application activation
// matches no branch and just polls.
void SessionObserver::noted(const std::string& name) {
  if (name == note::sessionDidResignActive) state_.switchedOut = true;
  else if (name == note::sessionDidBecomeActive) state_.switchedOut = false;
  else if (name == note::screensDidSleep) state_.screensAsleep = true;
  else if (name == note::screensDidWake) state_.screensAsleep = false;
  poll();
}

}  // namespace adapter
