// The input service: delivery, take and put-back, point and click.
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/input/hand.h"
#include "native/window-adapter/input/put_back.h"

namespace adapter {

Desk Adapter::desk() {
  return Desk{platform_,
              *input_.events,
              input_.own,
              input_.saved,
              input_.sessionLocked,
              [this] { sampleLock(); },
              [this] { updateInputWatch(); },
              [this](pid_t pid) -> std::optional<AppAccess::Kind> {
                auto found = apps_.find(pid);
                if (found == apps_.end()) return std::nullopt;
                return access(*found->second).kind;
              },
              [this](const Pressed<Element>& pressed) { return mayLookAgain(pressed); }};
}

bool Adapter::mayLookAgain(const Pressed<Element>& pressed) {
  if (!rule_ || !AX::available() || forgotten_.contains(pressed.subject)) return false;
  auto window = windows_.find(pressed.subject);
  if (window == windows_.end() || !(window->second->element == pressed.window)) return false;
  auto app = apps_.find(window->second->pid);
  return app != apps_.end() && access(*app->second).kind == AppAccess::Kind::windows;
}

void Adapter::watchSession(std::function<bool()> locked) { input_.sessionLocked = std::move(locked); }

void Adapter::deliver(std::uint64_t id, const Delivery& delivery) {
  // Refused before the rule, deadline or trust are looked at.
  if (delivery.dialog) {
    send_(Message::delivered(id, Report::refusedFor(Reason::unsupported)));
    return;
  }
  if (delivery.foreground && !input_.saved) {
    send_(Message::delivered(id, Report::refusedFor(Reason::memberActive)));
    return;
  }
  if (!ready(id)) return;
  unavailable(id);
}

void Adapter::take(std::uint64_t id, const TakeRequest& request) {
  if (!ready(id)) return;
  Desk on = desk();
  if (auto error = adapter::take(on, request)) send_(Message::error(id, *error));
  else send_(Message::taken(id));
}

void Adapter::putBack(std::uint64_t id, const PutBackRequest& request) {
  // Answered whatever the rule, deadline or trust; without a take it touches nothing.
  flush_();
  Desk on = desk();
  send_(Message::putBackDone(id, adapter::putBack(on, request)));
}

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
