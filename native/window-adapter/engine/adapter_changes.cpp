// Window change notices: once the desktop app reads a window, an observer per
// app reports changes inside its windows; the engine gathers the changed
// windows, re-checks them after a short delay and announces each once. Only
// windows the desktop app was given in a listing produce messages.
#include "native/window-adapter/engine/adapter.h"

namespace adapter {
namespace {

constexpr double kNoticeBudget = 0.15;
constexpr double kFlushDelay = 0.05;
constexpr double kFlushBudget = 0.25;

const std::vector<std::string>& windowNotifications() {
  static const std::vector<std::string> names{
      "AXValueChanged",       "AXUIElementDestroyed",   "AXCreated",          "AXTitleChanged",
      "AXFocusedUIElementChanged", "AXSelectedChildrenChanged", "AXSelectedRowsChanged", "AXRowCountChanged",
      "AXRowExpanded",        "AXRowCollapsed",         "AXWindowMiniaturized", "AXWindowDeminiaturized",
      "AXSheetCreated",       "AXLayoutChanged",        "AXMoved",            "AXResized",
      "AXElementBusyChanged"};
  return names;
}

}  // namespace

void Adapter::watchWindow(WindowEntry& window, AppEntry& app) {
  if (!window.watched) {
    window.watched = true;
    updateInputWatch();
  }
  if (app.observer || access(app).kind == AppAccess::Kind::never) return;
  std::weak_ptr<Adapter*> life = life_;
  auto created = platform_.accessibility.createObserver(
      app.pid, [life](const platform::Element& element, const std::string& name) {
        if (auto self = life.lock()) (*self)->observed(Element{element}, name);
      });
  if (!created.ok() || !created.value) return;
  auto observer = created.value;
  bool registered = subscribe(windowNotifications(), [] { return AX::available(); },
                              [&](const std::string& name) { return observer->addNotification(app.element.ref, name); });
  // Dropped otherwise: a later watch of any window of the app tries again.
  if (!registered) return;
  observer->addSource(main_);
  app.observer = observer;
}

void Adapter::observed(const Element& element, const std::string& name) {
  AX::begin(kNoticeBudget, true);
  auto known = [this](const Element& of) -> std::shared_ptr<WindowEntry> {
    auto key = byElement_.find(of);
    if (key == byElement_.end()) return nullptr;
    auto found = windows_.find(key->second);
    return found == windows_.end() ? nullptr : found->second;
  };
  if (name == "AXUIElementDestroyed") {
    if (auto window = known(element)) {
      close(*window, false);
      return;
    }
    std::vector<std::shared_ptr<WindowEntry>> holders;
    for (const auto& [key, window] : windows_)
      if (window->watched && window->registry.keyOf(element)) holders.push_back(window);
    for (const auto& window : holders) mark(*window);
    return;
  }
  auto pid = platform_.accessibility.pid(element.ref);
  if (!pid.ok()) return;
  std::vector<std::shared_ptr<WindowEntry>> candidates;
  for (const auto& [key, window] : windows_)
    if (window->watched && window->pid == pid.value) candidates.push_back(window);
  auto app = apps_.find(pid.value);
  if (app != apps_.end() && app->second->identity.browser) {
    auto itself = known(element);
    for (const auto& window : candidates)
      if (itself == window || window->webArea == element || window->registry.keyOf(element)) mark(*window);
    return;
  }
  if (candidates.size() == 1) return mark(*candidates.front());
  if (auto window = known(element); window && window->watched) return mark(*window);
  auto owner = AX::value(element, "AXWindow");
  if (!owner.isOk()) return;
  if (auto windowElement = AX::element(owner.value()))
    if (auto window = known(*windowElement); window && window->watched) mark(*window);
}

void Adapter::mark(WindowEntry& window) {
  notices_.dirty.insert(window.key);
  if (notices_.flushing) return;
  notices_.flushing = true;
  std::weak_ptr<Adapter*> life = life_;
  main_.postAfter(kFlushDelay, [life] {
    if (auto self = life.lock()) (*self)->flushDirty();
  });
}

void Adapter::flushDirty() {
  AX::begin(kFlushBudget, true);
  notices_.flushing = false;
  std::set<std::string> keys = std::move(notices_.dirty);  // ascending
  notices_.dirty.clear();
  for (const auto& key : keys) {
    // Keys not reached when the budget is spent are dropped.
    if (!AX::available()) break;
    auto found = windows_.find(key);
    if (found == windows_.end()) continue;
    std::shared_ptr<WindowEntry> window = found->second;
    auto owner = apps_.find(window->pid);
    if (owner == apps_.end()) continue;
    std::shared_ptr<AppEntry> app = owner->second;
    if (app->running->isTerminated()) continue;
    if (platform_.workspace.runningApplication(window->pid).get() != window->running.get()) continue;
    if (access(*app).kind == AppAccess::Kind::never) {
      forget(*window);
      continue;
    }
    auto seen = look(*window, *app);
    if (seen.isGone()) {
      close(*window, false);
      continue;
    }
    if (seen.isTimedOut()) continue;
    const Look& now = seen.value();
    if (!now.withheld) {
      Refresh settled = refresh(*window, *app, now.head.title);
      if (settled == Refresh::newDocument || settled == Refresh::excluded) continue;
    } else if (forgets(*now.withheld)) {
      continue;
    }
    ++window->revision;
    if (window->listed)
      send_(Message::changed(Change::content(window->key, window->history(), window->lifetime, window->revision)));
  }
}

}  // namespace adapter
