// Looks and refresh: before the engine reads a window or acts in it, it looks
// at the window again (is it still a window, is it withheld, which page does
// it show) and settles its document; a new document renews the window's
// history, control keys and kept regions.
#include <deque>

#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/engine/look.h"

namespace adapter {
namespace {

constexpr int kWebAreaSearch = 200;  // elements taken, breadth first
constexpr int kWebAreaChildren = 50;

// A browser window's web area, breadth first; nothing when none is found in time.
std::optional<Element> webAreaOf(const Element& window) {
  std::deque<Element> queue{window};
  for (int taken = 0; !queue.empty() && taken < kWebAreaSearch && AX::available(); ++taken) {
    Element element = queue.front();
    queue.pop_front();
    auto head = AX::many(element, {"AXRole", "AXSubrole"});
    if (!head.isOk() || head.value().size() != 2) continue;
    Facts facts;
    facts.role = AX::string(head.value()[0]);
    facts.subrole = AX::string(head.value()[1]);
    if (!facts.role) continue;
    if (isProtected(facts)) continue;  // and its subtree
    if (*facts.role == "AXWebArea") return element;
    auto children = AX::children(element, kWebAreaChildren);
    if (children.isOk()) queue.insert(queue.end(), children.value().nodes.begin(), children.value().nodes.end());
  }
  return std::nullopt;
}

}  // namespace

Fetch<Look> Adapter::look(WindowEntry& window, AppEntry& app) {
  // Taken on the main thread, where the gate cannot move meanwhile.
  auto permit = gate_->permit();
  auto seen = lookAt(window.element, app.pid, access(app), rule_ ? &*rule_ : nullptr, permit).look;
  if (seen.isOk()) {
    const Look& look = seen.value();
    WindowSummary now = WindowSummary::of(look.head, look.address);
    listing_.table.check(app.pid, window.element, [&now](const WindowSummary& row) { return row == now; });
    if (look.withheld && forgets(*look.withheld)) forget(window);
  }
  return seen;
}

Adapter::Refresh Adapter::refresh(WindowEntry& window, AppEntry& app, const std::optional<std::string>& title) {
  const bool browser = app.identity.browser;
  std::optional<Element> webArea;
  std::optional<std::string> address;
  if (browser) {
    webArea = webAreaOf(window.element);
    if (!webArea) return Refresh::unavailable;
    auto url = AX::value(*webArea, "AXURL");
    if (!url.isOk()) return Refresh::unavailable;
    address = AX::string(url.value());
    if (!address) return Refresh::unavailable;
    if (!rule_ || !rule_->mayReadPage(address)) {
      forget(window);
      return Refresh::excluded;
    }
  } else {
    auto document = AX::value(window.element, "AXDocument");
    if (!document.isOk()) return Refresh::unavailable;
    // A window without a document is told apart by its title.
    address = AX::string(document.value());
    if (!address) address = title;
  }
  const std::optional<Element> before = window.webArea;
  window.webArea = webArea;
  if (!window.documentSeen) {
    window.document = address;
    window.documentSeen = true;
    return Refresh::same;
  }
  if (address == window.document && webArea == before) return Refresh::same;

  window.document = address;
  listing_.table.changed(app.pid, window.element);
  ++window.serial;
  window.renewRegistry();  // no key is ever handed out twice for one window
  window.revision = 0;
  window.regions.clear();
  if (window.listed) send_(Message::changed(Change::content(window.key, window.history(), window.lifetime, 0)));
  return Refresh::newDocument;
}

}  // namespace adapter
