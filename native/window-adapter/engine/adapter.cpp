#include "native/window-adapter/engine/adapter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "native/window-adapter/engine/window_programs.h"

namespace adapter {
namespace {

constexpr double kRequestBudget = 2.2;
constexpr double kExclusionsDrain = 1.0;

AdapterError unavailable() { return AdapterError::of(AdapterError::Kind::unavailable); }

AdapterError malformedAnswer() {
  const char* value = std::getenv("QUORVANDEL_WINDOW_REQUEST_ERRORS");
  bool understood = value && std::strcmp(value, "1") == 0;
  return AdapterError::of(understood ? AdapterError::Kind::requestNotUnderstood : AdapterError::Kind::unavailable);
}

template <class Map>
auto snapshot(const Map& map) {
  std::vector<typename Map::mapped_type> out;
  out.reserve(map.size());
  for (const auto& [key, value] : map) out.push_back(value);
  return out;
}

}  // namespace

Adapter::Adapter(platform::Platform platform, platform::RunLoop& main, Send send, std::function<bool()> locked)
    : send(std::move(send)),
      malformedRequest(malformedAnswer()),
      ownPid(platform.processes.selfPid()),
      parentPid(platform.processes.parentPid()),
      sessionLocked(std::move(locked)),
      platform(platform),
      main(main) {
  if (auto executable = platform.processes.executablePath()) ownBundle = enclosingBundle(*executable);
}

void Adapter::handle(std::string_view body, double receivedAt) {
  // Time spent waiting in the frame queue counts against the request's budget.
  AX::begin(kRequestBudget, false);
  AX::setDeadline(receivedAt + kRequestBudget);
  Decoded decoded = decodeRequest(body);
  if (const auto* bad = std::get_if<Malformed>(&decoded)) {
    if (bad->exclude) failClosed();
    if (bad->id) send(Message::error(*bad->id, malformedRequest));
    return;
  }
  route(std::get<Request>(decoded));
}

void Adapter::route(const Request& request) {
  const std::uint64_t id = request.id;
  const auto& payload = request.payload;
  if (const auto* exclusions = std::get_if<Request::Exclude>(&payload)) {
    flush();
    exclude(exclusions->exclusions);
    send(Message::excluded(id));
    return;
  }
  if (std::holds_alternative<Request::Open>(payload)) {
    send(Message::error(id, AdapterError::of(AdapterError::Kind::unsupported)));
    return;
  }
  if (const auto* deliver = std::get_if<Request::Deliver>(&payload)) {
    if (deliver->delivery.dialog) {
      send(Message::delivered(id, Report::refusedFor(Reason::unsupported)));
      return;
    }
    if (deliver->delivery.foreground && !saved) {
      send(Message::delivered(id, Report::refusedFor(Reason::memberActive)));
      return;
    }
  }
  if (const auto* back = std::get_if<Request::PutBack>(&payload)) {
    // Answered whatever the rule, deadline or trust.
    send(Message::putBackDone(id, putBack(back->putBack)));
    return;
  }
  if (!rule) {
    if (std::holds_alternative<Request::List>(payload)) send(Message::listed(id, {}, true));
    else send(Message::error(id, unavailable()));
    return;
  }
  if (std::holds_alternative<Request::Recognize>(payload)) {
    // Text recognition answers by itself, later; not served yet.
    send(Message::error(id, unavailable()));
    return;
  }
  double now = platform.clock.uptime();
  if (!(now < AX::deadline()) || !platform.accessibility.isProcessTrusted()) {
    send(Message::error(id, unavailable()));
    return;
  }
  // Listing, reading, delivery, the input watch, take, point and click are
  // served by their own parts of the adapter (each may block: flush first);
  // until they are, the request is answered unavailable once every check
  // above has passed.
  send(Message::error(id, unavailable()));
}

std::vector<PutBackFailure> Adapter::putBack(const PutBackRequest&) {
  // Without a take there is nothing to put back. Restoring a take is not
  // served yet: such a put-back could not run, and it ends the take all the same.
  if (!saved) return {};
  saved.reset();
  return {PutBackFailure::unconfirmed};
}

void Adapter::exclude(const Exclusions& exclusions) {
  // Nothing read under the old rule may be published afterwards.
  gate->advance(kExclusionsDrain);
  bool hadRule = rule.has_value();
  rule = ExclusionRule::compile(exclusions);

  for (const auto& app : snapshot(apps)) {
    AppAccess verdict = access(*app);
    if (verdict.kind == AppAccess::Kind::never) {
      stopLooking(*app);
      continue;
    }
    for (const auto& window : snapshot(windows)) {
      if (window->pid != app->pid) continue;
      std::optional<std::string> listedAddress;
      if (auto page = table.page(app->pid)) {
        auto row = page->rows.find(window->element);
        if (row != page->rows.end()) listedAddress = row->second.address;
      }
      switch (relook(verdict, &*rule, {listedAddress, window->document})) {
        case Relook::stands: break;
        case Relook::unlisted: table.changed(app->pid, window->element); break;
        case Relook::forgotten:
          renewAndClose(*window);
          table.changed(app->pid, window->element);
          break;
      }
    }
    // Rows of a browser hold addresses read under the old rule.
    if (verdict.kind == AppAccess::Kind::pages) {
      if (auto page = table.page(app->pid)) {
        std::vector<Element> rows;
        for (const auto& [element, row] : page->rows) rows.push_back(element);
        for (const auto& element : rows) table.changed(app->pid, element);
      }
    }
  }
  std::vector<pid_t> pages;
  for (const auto& [pid, page] : table.pages) pages.push_back(pid);
  for (pid_t pid : pages) table.changed(pid);
  // With a rule in force before, the scans start again; a first rule starts
  // discovery. Both are served by discovery, which is not built yet.
  (void)hadRule;
}

void Adapter::failClosed() {
  gate->advance(0);
  rule.reset();
  if (discoveryTimer) discoveryTimer->invalidate();
  discoveryTimer.reset();
  for (auto* token : {&launches, &terminations}) {
    if (*token) platform.workspace.removeObserver(**token);
    token->reset();
  }
  for (const auto& app : snapshot(apps)) stopLooking(*app);
  std::vector<pid_t> pids;
  for (const auto& [pid, app] : apps) pids.push_back(pid);
  for (const auto& [pid, page] : table.pages) pids.push_back(pid);
  for (pid_t pid : pids) ended(pid);
  for (const auto& window : snapshot(windows)) renewAndClose(*window);
  table.surveyed = false;
  nextSurvey = 0;
  screenRecording.reset();
}

void Adapter::ended(pid_t pid) {
  table.quit(pid);
  auto found = apps.find(pid);
  if (found != apps.end()) {
    auto app = found->second;
    apps.erase(found);
    if (app->exitSource) app->exitSource->cancel();
    app->exitSource.reset();
    removeObserverSources(*app);
  }
  for (const auto& window : snapshot(windows))
    if (window->pid == pid) close(*window, false);
}

AppAccess Adapter::access(const AppEntry& app) const {
  const ExclusionRule* current = rule ? &*rule : nullptr;
  return appAccess(app.identity.id, app.identity.withheldBy, app.identity.browser, current);
}

void Adapter::removeObserverSources(AppEntry& app) {
  for (auto* observer : {&app.observer, &app.listingObserver}) {
    if (*observer) (*observer)->removeSource();
    observer->reset();
  }
}

void Adapter::stopLooking(AppEntry& app) {
  removeObserverSources(app);
  for (const auto& window : snapshot(windows))
    if (window->pid == app.pid) renewAndClose(*window);
  table.hideAll(app.pid);
}

void Adapter::renewAndClose(WindowEntry& window) {
  forgotten.insert(window.key);
  window.document.reset();
  window.webArea.reset();
  // Control keys handed out for a forgotten window are never handed out again.
  window.renewRegistry();
  close(window, false);
}

void Adapter::forget(WindowEntry& window, bool) { renewAndClose(window); }

void Adapter::close(WindowEntry& window, bool fromScan) {
  auto found = windows.find(window.key);
  if (found == windows.end()) return;
  std::shared_ptr<WindowEntry> keep = found->second;  // the entry outlives its removal here
  windows.erase(found);
  if (saved && saved->pressed && saved->pressed->subject == keep->key) saved->pressed.reset();
  if (!fromScan) table.changed(keep->pid, keep->element);
  auto mapped = byElement.find(keep->element);
  if (mapped != byElement.end() && mapped->second == keep->key) byElement.erase(mapped);
  dirty.erase(keep->key);
  // Only windows the desktop app was given in a listing are announced.
  if (keep->listed) send(Message::changed(Change::closedOf(keep->key, keep->lifetime)));
}

std::shared_ptr<AppEntry> Adapter::app(const WindowEntry& window) {
  auto found = apps.find(window.pid);
  if (found == apps.end()) return nullptr;
  if (!window.running || window.running->isTerminated()) return nullptr;
  auto current = platform.workspace.runningApplication(window.pid);
  if (current.get() != window.running.get()) return nullptr;
  return found->second;
}

std::shared_ptr<WindowEntry> Adapter::entry(const Element& element, AppEntry& app) {
  auto mapped = byElement.find(element);
  if (mapped != byElement.end()) {
    auto found = windows.find(mapped->second);
    if (found != windows.end()) {
      if (found->second->running.get() == app.running.get()) return found->second;
      auto stale = found->second;
      close(*stale, false);
    }
  }
  auto lifetime = randomLifetime(platform.random);
  if (!lifetime) return nullptr;
  auto made = std::make_shared<WindowEntry>(*lifetime, element, app.pid, app.running);
  windows[made->key] = made;
  byElement[element] = made->key;
  return made;
}

std::variant<std::shared_ptr<WindowEntry>, Failure> Adapter::subject(const std::string& key,
                                                                     const std::optional<std::string>& lifetime) const {
  auto found = windows.find(key);
  if (found != windows.end() && (!lifetime || *lifetime == found->second->lifetime)) return found->second;
  if (forgotten.contains(key)) return Failure{AdapterError::refusedFor(Reason::excluded)};
  return Failure{AdapterError::of(AdapterError::Kind::unknownSubject)};
}

}  // namespace adapter
