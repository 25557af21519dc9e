#include "native/window-adapter/engine/adapter.h"

#include "native/window-adapter/apps/window_programs.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace adapter {
namespace {

constexpr double kRequestBudget = 2.2;
constexpr double kExclusionsDrain = 1.0;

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

Adapter::Adapter(platform::Platform platform, platform::RunLoop& main, Send send, std::function<void()> flush)
    : platform_(platform),
      main_(main),
      send_(std::move(send)),
      flush_(std::move(flush)),
      malformedRequest_(malformedAnswer()),
      reading_(ReadingState::over(platform)) {
  recognition_.service = Recognition::make(main_, platform_.recognizer, send_);
  input_.events = std::make_unique<SystemEvents>(platform_.events, platform_.clock);
  listing_.ownPid = platform_.processes.selfPid();
  listing_.parentPid = platform_.processes.parentPid();
  if (auto executable = platform_.processes.executablePath()) listing_.ownBundle = enclosingBundle(*executable);
}

void Adapter::handle(std::string_view body, double receivedAt) {
  // Time spent waiting in the frame queue counts against the request's budget.
  AX::begin(kRequestBudget, false);
  AX::setDeadline(receivedAt + kRequestBudget);
  Decoded decoded = decodeRequest(body);
  if (const auto* bad = std::get_if<Malformed>(&decoded)) {
    if (bad->exclude) failClosed();
    if (bad->id) send_(Message::error(*bad->id, malformedRequest_));
    return;
  }
  route(std::get<Request>(decoded), receivedAt);
}

void Adapter::route(const Request& request, double receivedAt) {
  const std::uint64_t id = request.id;
  std::visit(
      [&](const auto& payload) {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, Request::Exclude>) exclude(id, payload.exclusions);
        else if constexpr (std::is_same_v<P, Request::Open>) send_(Message::error(id, AdapterError::of(AdapterError::Kind::unsupported)));
        else if constexpr (std::is_same_v<P, Request::List>) list(id);
        else if constexpr (std::is_same_v<P, Request::Watch>) watch(id);
        else if constexpr (std::is_same_v<P, Request::Read>) read(id, payload.read);
        else if constexpr (std::is_same_v<P, Request::Deliver>) deliver(id, payload.delivery);
        else if constexpr (std::is_same_v<P, Request::Take>) take(id, payload.take);
        else if constexpr (std::is_same_v<P, Request::PutBack>) putBack(id, payload.putBack);
        else if constexpr (std::is_same_v<P, Request::Point>) point(id, payload.point);
        else if constexpr (std::is_same_v<P, Request::Click>) click(id, payload.click);
        else if constexpr (std::is_same_v<P, Request::Recognize>) recognizeInTime(id, payload.png, receivedAt);
        else static_assert(sizeof(P) == 0, "every request kind is routed");
      },
      request.payload);
}

void Adapter::unavailable(std::uint64_t id) { send_(Message::error(id, AdapterError::of(AdapterError::Kind::unavailable))); }

bool Adapter::ready(std::uint64_t id) {
  if (!rule_ || !(platform_.clock.uptime() < AX::deadline()) || !platform_.accessibility.isProcessTrusted()) {
    unavailable(id);
    return false;
  }
  refreshBrowsers();
  return true;
}

void Adapter::exclude(std::uint64_t id, const Exclusions& exclusions) {
  flush_();
  // Nothing read under the old rule may be published afterwards.
  gate_->advance(kExclusionsDrain);
  const bool ruled = rule_.has_value();
  rule_ = ExclusionRule::compile(exclusions);
  auto& table = listing_.table;

  for (const auto& app : snapshot(apps_)) {
    AppAccess verdict = access(*app);
    if (verdict.kind == AppAccess::Kind::never) {
      stopLooking(*app);
      continue;
    }
    for (const auto& window : snapshot(windows_)) {
      if (window->pid != app->pid) continue;
      std::optional<std::string> listedAddress;
      if (auto page = table.page(app->pid)) {
        auto row = page->rows.find(window->element);
        if (row != page->rows.end()) listedAddress = row->second.address;
      }
      switch (relook(verdict, &*rule_, {listedAddress, window->document})) {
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
  if (ruled) {
    startScans();
  } else {
    start();
    discover();
  }
  send_(Message::excluded(id));
}

void Adapter::failClosed() {
  gate_->advance(0);
  rule_.reset();
  stopDiscovery();
  for (const auto& app : snapshot(apps_)) stopLooking(*app);
  std::vector<pid_t> pids;
  for (const auto& [pid, app] : apps_) pids.push_back(pid);
  for (const auto& [pid, page] : listing_.table.pages) pids.push_back(pid);
  for (pid_t pid : pids) ended(pid);
  for (const auto& window : snapshot(windows_)) renewAndClose(*window);
  listing_.table.surveyed = false;
  listing_.nextSurvey = 0;
  listing_.screenRecording.reset();
}

void Adapter::ended(pid_t pid) {
  listing_.table.quit(pid);
  auto found = apps_.find(pid);
  if (found != apps_.end()) {
    auto app = found->second;
    apps_.erase(found);
    if (app->exitSource) app->exitSource->cancel();
    app->exitSource.reset();
    removeObserverSources(*app);
  }
  for (const auto& window : snapshot(windows_))
    if (window->pid == pid) close(*window, false);
}

AppAccess Adapter::access(const AppEntry& app) const {
  const ExclusionRule* current = rule_ ? &*rule_ : nullptr;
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
  for (const auto& window : snapshot(windows_))
    if (window->pid == app.pid) renewAndClose(*window);
  listing_.table.hideAll(app.pid);
}

void Adapter::renewAndClose(WindowEntry& window) {
  forgotten_.insert(window.key);
  window.document.reset();
  window.webArea.reset();
  // Control keys handed out for a forgotten window are never handed out again.
  window.renewRegistry();
  close(window, false);
}

void Adapter::close(WindowEntry& window, bool fromScan) {
  auto found = windows_.find(window.key);
  if (found == windows_.end()) return;
  std::shared_ptr<WindowEntry> keep = found->second;  // the entry outlives its removal here
  windows_.erase(found);
  auto& saved = input_.saved;
  if (saved && saved->pressed && saved->pressed->subject == keep->key) saved->pressed.reset();
  if (!fromScan) listing_.table.changed(keep->pid, keep->element);
  auto mapped = byElement_.find(keep->element);
  if (mapped != byElement_.end() && mapped->second == keep->key) byElement_.erase(mapped);
  auto listed = listing_.entries.find(keep->element);
  if (listed != listing_.entries.end() && listed->second == keep.get()) listing_.entries.erase(listed);
  // Only windows the desktop app was given in a listing are announced.
  notices_.dirty.erase(keep->key);
  if (keep->listed) send_(Message::changed(Change::closedOf(keep->key, keep->lifetime)));
  updateInputWatch();
}

std::shared_ptr<AppEntry> Adapter::app(const WindowEntry& window) {
  auto found = apps_.find(window.pid);
  if (found == apps_.end()) return nullptr;
  if (!window.running || window.running->isTerminated()) return nullptr;
  auto current = platform_.workspace.runningApplication(window.pid);
  if (current.get() != window.running.get()) return nullptr;
  return found->second;
}

std::shared_ptr<WindowEntry> Adapter::entry(const Element& element, AppEntry& app) {
  auto mapped = byElement_.find(element);
  if (mapped != byElement_.end()) {
    auto found = windows_.find(mapped->second);
    if (found != windows_.end()) {
      if (found->second->running.get() == app.running.get()) return found->second;
      auto stale = found->second;
      close(*stale, false);
    }
  }
  auto lifetime = randomLifetime(platform_.random);
  if (!lifetime) return nullptr;
  auto made = std::make_shared<WindowEntry>(*lifetime, element, app.pid, app.running);
  windows_[made->key] = made;
  byElement_[element] = made->key;
  listing_.entries[element] = made.get();
  return made;
}

std::variant<std::shared_ptr<WindowEntry>, Failure> Adapter::subject(const std::string& key,
                                                                     const std::optional<std::string>& lifetime) const {
  auto found = windows_.find(key);
  if (found != windows_.end() && (!lifetime || *lifetime == found->second->lifetime)) return found->second;
  if (forgotten_.contains(key)) return Failure{AdapterError::refusedFor(Reason::excluded)};
  return Failure{AdapterError::of(AdapterError::Kind::unknownSubject)};
}

// ---------------------------------------------------------------- test hooks

void Adapter::adoptForTest(std::shared_ptr<AppEntry> app) {
  listing_.table.add(app->pid);
  apps_[app->pid] = std::move(app);
}

std::shared_ptr<ListingState::Table::Page> Adapter::pageForTest(pid_t pid) {
  listing_.table.add(pid);
  return listing_.table.page(pid);
}

void Adapter::takeForTest() { input_.saved = Saved{}; }

bool Adapter::inTakeForTest() const { return input_.saved.has_value(); }

ReadGate& Adapter::gateForTest() { return *gate_; }

void Adapter::useBackgroundForTest(std::shared_ptr<Background> background) {
  listing_.background = std::move(background);
}

Adapter::Census Adapter::censusForTest() const {
  return Census{rule_.has_value(), apps_.size(), windows_.size(), byElement_.size(), listing_.table.pages.size(),
                listing_.table.surveyed};
}

}  // namespace adapter
