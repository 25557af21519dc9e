// One app scan, off the main thread: identify the app when it is new, decide
// how far it may be read, read its window list and look at each window, all
// through the read permit. What it finds travels back to the main thread in a
// box held by the read gate, so a scan begun under an older rule never
// publishes. A scan changes no engine state.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "native/platform/platform.h"
#include "native/window-adapter/apps/app_access.h"
#include "native/window-adapter/apps/entries.h"
#include "native/window-adapter/engine/listing_state.h"
#include "native/window-adapter/engine/read_gate.h"

namespace adapter {

struct Scanned {
  std::shared_ptr<AppEntry> app;                  // the known entry, or the one identified
  std::shared_ptr<platform::AXObserver> observer;  // a new listing observer, when one was needed
  ListingState::Table::Scan scan;
};

struct ScanJob {
  std::shared_ptr<AppEntry> app;  // nothing: identify the pid
  pid_t pid = 0;
  std::optional<std::string> ownBundle;
  std::optional<std::unordered_set<std::string>> registered;
  std::optional<ExclusionRule> rule;
  ReadGate::Permit permit;
  bool needsObserver = false;
  std::vector<Element> previous;  // the app's windows known before
  ListingState::Table::Ticket ticket;
};

// Makes the listing observer of an app through the permit; nothing on failure.
using ObserverMaker =
    std::function<std::shared_ptr<platform::AXObserver>(const AppEntry& app, const ReadGate::Permit& permit)>;

constexpr double kScanBudget = 2.2;

// Opens the thread's budget and scans; nothing when the permit was stale from
// the start.
std::shared_ptr<Held<Scanned>> scanApp(platform::Platform platform, const ScanJob& job, const ObserverMaker& observe);

}  // namespace adapter
