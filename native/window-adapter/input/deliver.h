// Delivering one input to one control: the checks in their fixed order, the
// plan, a second look right before acting, then the action, the write or the
// click, and what the input opened. Also the press at a place and the click
// machinery both share. The engine hands in what it owns (`DeliveryDesk`).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "native/window-adapter/apps/app_access.h"
#include "native/window-adapter/apps/entries.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/input/checks.h"
#include "native/window-adapter/input/hand.h"
#include "native/window-adapter/read/climb.h"
#include "native/window-adapter/windows/presentation.h"
#include "native/window-adapter/wire/payloads.h"
#include "native/window-adapter/wire/reasons.h"

namespace adapter {

// A control found again from its registry entry (the climb of the reading).
using Climbed = Climb;

enum class Refreshed : std::uint8_t { same, newDocument, unavailable, excluded };

// What an input opened, as the desktop app is told it.
struct Quoted {
  std::optional<std::string> dialog;
  std::optional<std::string> window;
};

struct DeliveryDesk {
  Desk& desk;
  std::function<std::shared_ptr<WindowEntry>(const std::string& key)> window;
  std::function<bool(const std::string& key)> forgotten;
  std::function<std::shared_ptr<AppEntry>(const WindowEntry&)> app;
  std::function<void(WindowEntry&)> close;
  std::function<void(WindowEntry&)> forget;
  std::function<AppAccess::Kind(const AppEntry&)> access;
  std::function<Fetch<Look>(WindowEntry&, AppEntry&)> look;
  std::function<Refreshed(WindowEntry&, AppEntry&, const std::optional<std::string>& title)> refresh;
  std::function<Climbed(const ControlRegistry::Entry&, WindowEntry&, AppEntry&,
                        const std::optional<platform::RectF>& frame)>
      resolve;
  std::function<std::optional<Presentation<Element>>(WindowEntry&, AppEntry&)> presentation;
  std::function<std::optional<Quoted>(const OpenedWindows<Element>&, WindowEntry&, AppEntry&)> quotes;
  // Counts the user's input into the window entries.
  std::function<void()> tick;
  std::function<bool()> imagesAvailable;
  // The pixel proof of a place: the digest of its region now, leaving out the
  // kept title bar's band.
  std::function<std::optional<std::string>(WindowEntry&, AppEntry&, const Place&, const KeptRegion*,
                                           const platform::RectF& frame)>
      digest;
  std::function<std::optional<TitleBar>(WindowEntry&, AppEntry&, const platform::RectF& frame)> titleBar;
};

using Delivered = std::variant<Report, AdapterError>;

Delivered deliver(DeliveryDesk& desk, const Delivery& delivery);

// The press at a place, once the subject is known.
Delivered press(DeliveryDesk& desk, const Place& place, const Delivery& delivery, const SubjectFacts& subject,
                WindowEntry& window, AppEntry& app, const Head& head);

struct ClickTarget {
  Element node;
  bool inMenu = false;
  std::optional<platform::RectF> menu;
  std::optional<platform::RectF> frame;  // the window's, from the look
  std::optional<platform::RectF> clip;
  std::optional<Place> place;
};

// Raises the window, proves where a click lands, clicks once, reports what opened.
Delivered click(DeliveryDesk& desk, const Delivery& delivery, const ClickTarget& target, WindowEntry& window,
                AppEntry& app, const Presentation<Element>& current,
                const std::function<std::optional<Reason>()>& checkPlace = [] { return std::optional<Reason>(); });

// The frame an element reports now (position and size in one message).
std::optional<platform::RectF> liveFrame(const Element& element);

}  // namespace adapter
