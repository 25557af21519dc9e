// The window adapter's engine: owns every piece of adapter state on the main
// thread and answers every request. It starts closed (nothing is read before
// the first well-formed exclusions request) and closes again, dropping all
// state, on a malformed one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "native/platform/platform.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/missing_windows.h"
#include "native/window-adapter/engine/app_access.h"
#include "native/window-adapter/engine/entries.h"
#include "native/window-adapter/engine/exclusion_rule.h"
#include "native/window-adapter/engine/forgotten_keys.h"
#include "native/window-adapter/engine/read_gate.h"
#include "native/window-adapter/engine/saved.h"
#include "native/window-adapter/engine/window_summary.h"
#include "native/window-adapter/engine/window_table.h"
#include "native/window-adapter/wire/message.h"
#include "native/window-adapter/wire/request.h"

namespace adapter {

// What a read, deliver, take, point or click reports when it fails.
struct Failure {
  AdapterError wire;
};

class Adapter {
 public:
  using Send = std::function<void(const Message&)>;
  using Table = WindowTable<pid_t, Element, WindowSummary, MissingWindows>;

  // `locked` answers whether the login session is locked (always, by default).
  Adapter(platform::Platform platform, platform::RunLoop& main, Send send,
          std::function<bool()> locked = [] { return true; });

  // One frame body and the uptime at which it was split off the input.
  void handle(std::string_view body, double receivedAt);

  void ended(pid_t pid);
  AppAccess access(const AppEntry& app) const;
  void stopLooking(AppEntry& app);
  void forget(WindowEntry& window, bool fromScan);
  void close(WindowEntry& window, bool fromScan);
  // The live app entry of a window; nothing when its app is gone or the pid was reused.
  std::shared_ptr<AppEntry> app(const WindowEntry& window);
  // The entry of a window element, made when need be; nothing when no lifetime can be drawn.
  std::shared_ptr<WindowEntry> entry(const Element& element, AppEntry& app);
  // The live entry a request names, or the failure the reading and input services
  // answer: "excluded" for a forgotten key, else unknown-subject.
  std::variant<std::shared_ptr<WindowEntry>, Failure> subject(const std::string& key,
                                                              const std::optional<std::string>& lifetime) const;

  // --- state (the reading and input services use it on the main thread)
  std::optional<std::unordered_set<std::string>> registered;
  Send send;
  // Makes every message sent so far leave the process; called before work that
  // may block the main thread, so that earlier answers are not held behind it.
  std::function<void()> flush = [] {};
  AdapterError malformedRequest;
  pid_t ownPid;
  pid_t parentPid;
  std::optional<std::string> ownBundle;
  std::optional<ExclusionRule> rule;
  std::shared_ptr<ReadGate> gate = ReadGate::make();
  ForgottenKeys forgotten{1024};
  std::map<pid_t, std::shared_ptr<AppEntry>> apps;
  std::map<std::string, std::shared_ptr<WindowEntry>> windows;
  std::unordered_map<Element, std::string> byElement;
  Table table;
  bool surveying = false;
  double nextSurvey = 0;
  bool suspended = false;
  platform::TimerRef discoveryTimer;
  std::optional<platform::ObservationToken> launches;
  std::set<std::string> dirty;
  bool flushing = false;
  platform::TimerRef inputTimer;
  std::optional<Saved> saved;
  double watchUntil = 0;
  std::function<bool()> sessionLocked;
  std::optional<platform::ObservationToken> terminations;
  std::optional<std::pair<bool, std::uint64_t>> screenRecording;
  std::uint64_t passes = 0;

  platform::Platform platform;
  platform::RunLoop& main;

 private:
  void failClosed();
  void exclude(const Exclusions& exclusions);
  void route(const Request& request);
  // The failures of a put-back, empty when everything was put back; ends the take.
  std::vector<PutBackFailure> putBack(const PutBackRequest& request);
  void renewAndClose(WindowEntry& window);
  void removeObserverSources(AppEntry& app);
};

}  // namespace adapter
