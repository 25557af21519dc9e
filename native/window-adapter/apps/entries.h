// The engine's records of the apps it reads and the windows it has met.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "native/platform/accessibility.h"
#include "native/platform/platform.h"
#include "native/platform/processes.h"
#include "native/platform/random.h"
#include "native/platform/workspace.h"
#include "native/window-adapter/apps/withholding.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/windows/presentation.h"
#include "native/window-adapter/wire/app.h"
#include "native/window-adapter/wire/rect.h"

namespace adapter {

using ControlRegistry = Registry<Element>;

// A region kept from the last reading for the checks before an input.
struct KeptRegion {
  Rect rect;
  platform::RectF windowFrame;
  std::string digest;  // SHA-256 bytes
  std::map<std::string, Rect> masks;
  TitleBar titleBar;

  bool operator==(const KeptRegion&) const = default;
};

struct AppIdentity {
  std::string id;  // bundle identifier, else the executable's path
  std::optional<std::string> name;
  bool browser = false;
  bool java = false;
  std::optional<Withholding> withheldBy;
};

// What a window of the app allows: no input in the background to a Java app, a
// picture when `images` says the system gives one, every intent.
Allows windowAllows(const AppIdentity& identity, bool images);

struct AppEntry {
  AppEntry(pid_t pid, platform::AppRef running, Element element, AppIdentity identity)
      : pid(pid), running(std::move(running)), element(element), identity(std::move(identity)) {}

  const pid_t pid;
  const platform::AppRef running;
  const Element element;
  const AppIdentity identity;
  std::shared_ptr<platform::AXObserver> observer;
  std::shared_ptr<platform::AXObserver> listingObserver;
  std::shared_ptr<platform::ExitWatch> exitSource;
  bool manualAccessibility = false;
};

// The entry of a running app, identified by its bundle and the window-programs
// rules; nothing when the process is not (or no longer) a running app, has
// neither bundle identifier nor executable, or its browser kind is undecided.
// `registered` holds the standardized bundle paths of the web-address handlers.
std::shared_ptr<AppEntry> identify(platform::Platform& platform, pid_t pid, const std::optional<std::string>& ownBundle,
                                   const std::optional<std::unordered_set<std::string>>& registered);

// 22 characters of "0-9A-Za-z" from the random source; nothing when it fails.
std::optional<std::string> randomLifetime(platform::Random& source);

struct WindowEntry {
  WindowEntry(std::string lifetime, Element element, pid_t pid, platform::AppRef running)
      : key("w" + lifetime),
        lifetime(std::move(lifetime)),
        element(element),
        pid(pid),
        running(std::move(running)),
        firstHistory(key + ".1") {}

  const std::string key;
  const std::string lifetime;
  const Element element;
  const pid_t pid;
  const platform::AppRef running;
  const std::string firstHistory;
  std::uint64_t serial = 1;
  std::optional<std::string> document;
  bool documentSeen = false;
  ControlRegistry registry;
  std::uint64_t revision = 0;
  std::uint64_t memberInput = 0;
  std::int64_t readingChars = 0;
  bool listed = false;
  bool watched = false;
  std::optional<Element> webArea;
  std::map<std::string, KeptRegion> regions;

  std::string history() const { return key + "." + std::to_string(serial); }

  // Replaces the kept regions; a region changed or removed raises the
  // revision once and re-anchors its key at the new revision.
  void keepRegions(std::map<std::string, KeptRegion> fresh);

  // A fresh registry that goes on counting where the old one stopped.
  void renewRegistry() { registry = ControlRegistry(registry.next); }
};

}  // namespace adapter
