// What the listing service keeps between requests: the listing table, and
// what discovery needs to find apps and windows (who the adapter is, the
// registered browsers, the survey's schedule, the timer and the workspace
// observers, the latest screen-recording answer).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "native/platform/run_loop.h"
#include "native/platform/workspace.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/missing_windows.h"
#include "native/window-adapter/engine/background.h"
#include "native/window-adapter/engine/window_table.h"
#include "native/window-adapter/wire/subject.h"
#include "native/window-adapter/windows/window_summary.h"

namespace adapter {

struct WindowEntry;

struct ListingState {
  using Table = WindowTable<pid_t, Element, WindowSummary, MissingWindows>;

  // The screen-capture answer of one scan pass.
  struct Recording {
    bool granted = false;
    std::uint64_t pass = 0;
  };

  Table table;
  // Standardized bundle paths of the apps that open web addresses.
  std::optional<std::unordered_set<std::string>> registered;
  pid_t ownPid = 0;
  pid_t parentPid = 0;
  std::optional<std::string> ownBundle;
  bool surveying = false;
  double nextSurvey = 0;
  bool suspended = false;  // the table was suspended for missing trust
  platform::TimerRef discoveryTimer;
  platform::ObservationToken launches = 0;
  platform::ObservationToken terminations = 0;
  std::optional<Recording> screenRecording;
  std::uint64_t passes = 0;
  std::shared_ptr<Background> background;
  // The entry of each window element, as the engine's table of windows holds it:
  // found at once, where that table is ordered by key.
  std::unordered_map<Element, WindowEntry*> entries;
  // The last listing's subjects, kept so that the next one reuses their room.
  std::vector<SubjectInfo> subjects;
};

// The answer to keep: the newer pass wins, an equal pass too.
inline std::optional<ListingState::Recording> latestPass(const std::optional<ListingState::Recording>& current,
                                                         ListingState::Recording found) {
  if (!current || found.pass >= current->pass) return found;
  return current;
}

}  // namespace adapter
