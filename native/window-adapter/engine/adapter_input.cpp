// The input service: delivery, take and put-back, point and click.
#include "native/window-adapter/engine/adapter.h"
#include <algorithm>

#include "native/window-adapter/input/deliver.h"
#include "native/window-adapter/input/hand.h"
#include "native/window-adapter/input/presented.h"
#include "native/window-adapter/read/climb.h"
#include "native/window-adapter/read/picture.h"
#include "native/window-adapter/read/title_bar.h"
#include "native/window-adapter/read/window_number.h"
#include "native/window-adapter/input/put_back.h"

namespace adapter {

// Serves the input requests: each entry point decides whether the request may run, builds a Desk
// from the adapter's state and callbacks, calls the free function of the same name and sends one
// answer under the request's id. Deliver, hand and put-back flush queued messages before the input
// work starts, while take does not. Put-back alone skips ready(). A delivery needs more than the
// others, so deliveryDesk() wraps the Desk with window lookups, looks, quoting and picture
// digests.
Desk Adapter::desk() {
  return Desk{platform_,
              *input_.events,
              input_.own,
              input_.saved,
              input_.sessionLocked,
              [this] { sampleLock(); },
              [this] { updateInputWatch(); },
              [this](pid_t pid) -> std::optional<AppAccess::Kind> {
                // Looked up on every call, so an app that has left the table gives nullopt and not
                // an access kind remembered from earlier.
                auto found = apps_.find(pid);
                if (found == apps_.end()) return std::nullopt;
                return access(*found->second).kind;
              },
              [this](const Pressed<Element>& pressed) { return mayLookAgain(pressed); }};
}

// True only while everything behind the press still holds: a rule is set, accessibility is
// available, the subject is not forgotten, and the app's access is exactly `windows`. Any other
// access kind gives false.
bool Adapter::mayLookAgain(const Pressed<Element>& pressed) {
  if (!rule_ || !AX::available() || forgotten_.contains(pressed.subject)) return false;
  auto window = windows_.find(pressed.subject);
  // The key alone is not enough. The entry must still hold the very element that was pressed.
  if (window == windows_.end() || !(window->second->element == pressed.window)) return false;
  auto app = apps_.find(window->second->pid);
  return app != apps_.end() && access(*app->second).kind == AppAccess::Kind::windows;
}

// Replaces the lock probe. desk() hands it on, so a Desk built after this call gets the new one.
void Adapter::watchSession(std::function<bool()> locked) { input_.sessionLocked = std::move(locked); }

void Adapter::deliver(std::uint64_t id, const Delivery& delivery) {
  // Refused before the rule, deadline or trust are looked at.
  if (delivery.dialog) {
    send_(Message::delivered(id, Report::refusedFor(Reason::unsupported)));
    return;
  }
  // Working in front needs the state saved by a take. Without it the answer is a refused report,
  // not an error message.
  if (delivery.foreground && !input_.saved) {
    send_(Message::delivered(id, Report::refusedFor(Reason::memberActive)));
    return;
  }
  if (!ready(id)) return;
  // A click waits for its window and its landing.
  flush_();
  // A named local, because deliveryDesk() takes it by non-const reference. Keep it alive until the
  // delivery returns.
  Desk on = desk();
  DeliveryDesk d = deliveryDesk(on);
  Delivered answer = adapter::deliver(d, delivery);
  // Two outcomes share the variant: a Report, refusals included, goes out as delivered, and an
  // AdapterError goes out as an error.
  if (const auto* report = std::get_if<Report>(&answer)) send_(Message::delivered(id, *report));
  else send_(Message::error(id, std::get<AdapterError>(answer)));
}

DeliveryDesk Adapter::deliveryDesk(Desk& on) {
  using platform::RectF;
  // Nearly all of these callbacks capture `this`, so the result must not outlive the adapter.
  return DeliveryDesk{
      on,
      [this](const std::string& key) -> std::shared_ptr<WindowEntry> {
        // The shared pointer keeps the entry alive for its holder even if a later callback drops
        // it from the table. An unknown key gives null.
        auto found = windows_.find(key);
        return found == windows_.end() ? nullptr : found->second;
      },
      [this](const std::string& key) { return forgotten_.contains(key); },
      [this](const WindowEntry& window) { return app(window); },
      [this](WindowEntry& window) { close(window, false); },
      [this](WindowEntry& window) { forget(window); },
      [this](const AppEntry& app) { return access(app).kind; },
      [this](WindowEntry& window, AppEntry& app) { return look(window, app); },
      [this](WindowEntry& window, AppEntry& app, const std::optional<std::string>& title) {
        switch (refresh(window, app, title)) {
          case Refresh::unavailable: return Refreshed::unavailable;
          case Refresh::same: return Refreshed::same;
          case Refresh::newDocument: return Refreshed::newDocument;
          case Refresh::excluded: return Refreshed::excluded;
        }
        // Reached only by a value outside the enumerators, which then counts as unavailable.
        return Refreshed::unavailable;
      },
      [](const ControlRegistry::Entry& entry, WindowEntry& window, AppEntry& app, const std::optional<RectF>& frame) {
        return resolve(entry, window.element, app.element, frame);
      },
      [](WindowEntry& window, AppEntry& app) { return presentationOf(window.element, app.element); },
      [this](const OpenedWindows<Element>& opened, WindowEntry& window, AppEntry& app) {
        return quotes(opened, window, app);
      },
      [this] { tick(); },
      [this] { return reading_.imagesAvailable(); },
      [this](WindowEntry&, AppEntry& app, const Place& place, const KeptRegion* kept,
             const RectF& frame) -> std::optional<std::string> {
        // The picture is taken by window number, found by matching the frame and pid against a
        // fresh window list.
        auto number = imageWindowNumber(frame, app.pid, listedWindows(platform_.windowServer, list_option::noDesktop));
        auto whole = Rect::from(frame, frame.origin);
        if (!number || !whole) return std::nullopt;
        // The picture never takes the last 0.3 s of the request.
        double limit = std::min(1.0, AX::deadline() - 0.3 - platform_.clock.uptime());
        // With 5 s left the limit is 1 s, with 0.9 s left it is 0.6 s, and with 0.2 s left it is
        // negative, so no picture is taken.
        if (!(limit > 0)) return std::nullopt;
        auto picture = reading_.shoot(*number, app.pid, frame.size, limit);
        if (!picture) return std::nullopt;
        auto pixels = pixelRect(place.region, *whole, picture->width, picture->height);
        if (!pixels) return std::nullopt;
        std::optional<RectF> band;
        // A band that cannot be mapped to pixels ends the attempt. Going on without it would give
        // a digest over different input.
        if (kept && kept->titleBar.band) {
          band = pixelRect(*kept->titleBar.band, *whole, picture->width, picture->height);
          if (!band) return std::nullopt;
        }
        return regionDigest(*picture, *pixels, band);
      },
      [this](WindowEntry& window, AppEntry& app, const RectF& frame) {
        return titleBarNow(look(window, app), frame, [&](const std::optional<std::string>& title) {
          return shownTitleBar(window.element, title, frame);
        });
      }};
}

// Collects the text of whatever the input opened. Nothing opened gives an empty Quoted; anything
// that cannot be identified or shown gives nullopt for the whole, even if another part was already
// read.
std::optional<Quoted> Adapter::quotes(const OpenedWindows<Element>& opened, WindowEntry& window, AppEntry& app) {
  auto shown = [](const Fetch<Look>& look) { return look.isOk() && !look.value().withheld; };
  Quoted out;
  if (opened.dialog) {
    std::shared_ptr<WindowEntry> other;
    // A sheet must be a direct child of this window and is checked through this window's look. Any
    // other dialog needs an entry of its own.
    if (opened.sheet) {
      auto parent = AX::parent(*opened.dialog);
      if (!parent.isOk() || !parent.value() || !(*parent.value() == window.element)) return std::nullopt;
    } else if (!(other = entry(*opened.dialog, app))) {
      return std::nullopt;
    }
    WindowEntry& quoted = other ? *other : window;
    auto first = look(quoted, app);
    if (!shown(first)) return std::nullopt;
    std::string text = dialogTextOf(*opened.dialog, window.readingChars);
    // Looked at again after the text was read, so text is dropped if the window became withheld or
    // unreadable meanwhile.
    if (!shown(look(quoted, app))) return std::nullopt;
    // The condition groups as (has text or is a sheet). An empty sheet therefore quotes "", while
    // an empty separate dialog falls back to its title, cut to the limit of the window that
    // received the input.
    out.dialog = !text.empty() || opened.sheet ? text : cutTo(first.value().head.title.value_or(""), window.readingChars);
  }
  if (opened.window) {
    auto opening = entry(*opened.window, app);
    if (!opening) return std::nullopt;
    auto seen = look(*opening, app);
    if (!shown(seen)) return std::nullopt;
    out.window = cutTo(seen.value().head.title.value_or(""), window.readingChars);
  }
  return out;
}

void Adapter::take(std::uint64_t id, const TakeRequest& request) {
  if (!ready(id)) return;
  Desk on = desk();
  // Qualified because the member function of the same name would otherwise hide the free one.
  if (auto error = adapter::take(on, request)) send_(Message::error(id, *error));
  else send_(Message::taken(id));
}

void Adapter::putBack(std::uint64_t id, const PutBackRequest& request) {
  // Answered whatever the rule, deadline or trust; without a take it touches nothing.
  flush_();
  Desk on = desk();
  send_(Message::putBackDone(id, adapter::putBack(on, request)));
}

// Shared by point and click; `clicks` selects both the action and the kind of answer.
void Adapter::hand(std::uint64_t id, const PointerRequest& request, bool clicks) {
  if (!ready(id)) return;
  // The landing wait may block the main thread.
  flush_();
  Desk on = desk();
  if (auto error = adapter::hand(on, request, clicks)) send_(Message::error(id, *error));
  else send_(clicks ? Message::clicked(id) : Message::pointed(id));
}

void Adapter::point(std::uint64_t id, const PointerRequest& request) { hand(id, request, false); }

void Adapter::click(std::uint64_t id, const PointerRequest& request) { hand(id, request, true); }

}  // namespace adapter
