// Discovery: which apps run and which windows they show, learnt without ever
// blocking the main thread on another app. Launches, terminations and a 0.25 s
// timer lead to `discover`, which now and then surveys the running apps in the
// background and lets every due page of the table be scanned; each scan hands
// its result back through the read gate.
#include <cerrno>

#include "native/window-adapter/apps/window_programs.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/engine/registered_browsers.h"
#include "native/window-adapter/windows/window_list.h"

namespace adapter {
namespace {

constexpr double kDiscoveryInterval = 0.25;
constexpr double kSurveySpacing = 3.0;  // start to start
constexpr unsigned kScanThreads = 4;

template <class F>
auto holding(const std::weak_ptr<Adapter*>& life, F body) {
  return [life, body = std::move(body)](auto&&... args) {
    if (auto self = life.lock()) body(**self, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace

Adapter::~Adapter() {
  stopDiscovery();
  listing_.background.reset();
}

Background& Adapter::background() {
  if (!listing_.background) listing_.background = std::make_shared<ThreadPool>(kScanThreads);
  return *listing_.background;
}

bool Adapter::trustedNow() { return platform_.accessibility.isProcessTrusted(); }

void Adapter::suspendOnce() {
  if (listing_.suspended) return;
  listing_.table.suspend();
  listing_.suspended = true;
}

void Adapter::start() {
  std::weak_ptr<Adapter*> life = life_;
  auto& workspace = platform_.workspace;
  listing_.launches =
      workspace.addObserver(platform::workspace_note::didLaunchApplication, main_,
                            holding(life, [](Adapter& self, const platform::WorkspaceNotification& note) {
                              self.launched(note);
                            }));
  listing_.discoveryTimer =
      main_.addTimer(kDiscoveryInterval, true, holding(life, [](Adapter& self, platform::Timer&) { self.discover(); }));
  listing_.terminations =
      workspace.addObserver(platform::workspace_note::didTerminateApplication, main_,
                            holding(life, [](Adapter& self, const platform::WorkspaceNotification& note) {
                              self.terminated(note);
                            }));
}

void Adapter::stopDiscovery() {
  if (listing_.discoveryTimer) listing_.discoveryTimer->invalidate();
  listing_.discoveryTimer.reset();
  for (auto* token : {&listing_.launches, &listing_.terminations}) {
    if (*token) platform_.workspace.removeObserver(*token);
    *token = 0;
  }
}

void Adapter::launched(const platform::WorkspaceNotification& note) {
  if (!rule_ || !note.application) return;
  pid_t pid = note.application->processIdentifier();
  if (pid < 1 || pid == listing_.ownPid || pid == listing_.parentPid) return;
  // The pid was reused: the old app is over.
  auto known = apps_.find(pid);
  if (known != apps_.end() && known->second->running.get() != note.application.get()) ended(pid);
  listing_.table.add(pid);
  discover();
}

void Adapter::terminated(const platform::WorkspaceNotification& note) {
  if (!note.application) return;
  for (const auto& [pid, app] : apps_) {
    if (app->running.get() == note.application.get()) {
      ended(pid);
      return;
    }
  }
  // A newer process under the same pid keeps its entry.
  pid_t pid = note.application->processIdentifier();
  if (!apps_.count(pid)) ended(pid);
}

void Adapter::discover() {
  if (!rule_) return;
  if (!trustedNow()) {
    suspendOnce();
    return;
  }
  listing_.suspended = false;
  double now = platform_.clock.uptime();
  if (!listing_.surveying && !(now < listing_.nextSurvey)) {
    refreshBrowsers();
    listing_.surveying = true;
    std::weak_ptr<Adapter*> life = life_;
    platform::Platform platform = platform_;
    platform::RunLoop* main = &main_;
    background().post([life, platform, main, now] {
      auto owners = windowOwners(platform.windowServer);
      std::vector<pid_t> running;
      if (owners) {
        for (const auto& app : platform.workspace.runningApplications())
          if (app->activationPolicy() != platform::ActivationPolicy::prohibited && !app->isTerminated())
            running.push_back(app->processIdentifier());
      }
      main->post([life, now, owners = std::move(owners), running = std::move(running)]() mutable {
        if (auto self = life.lock()) (*self)->surveyed(now, std::move(owners), std::move(running));
      });
    });
  }
  startScans();
}

void Adapter::surveyed(double start, std::optional<std::unordered_set<pid_t>> owners, std::vector<pid_t> running) {
  listing_.surveying = false;
  listing_.nextSurvey = start + kSurveySpacing;
  if (!rule_) return;
  auto& table = listing_.table;
  if (!trustedNow()) {
    suspendOnce();
    table.surveyed = false;
    return;
  }
  listing_.suspended = false;
  if (!owners) {
    table.surveyed = false;
    return;
  }
  owners->insert(running.begin(), running.end());
  for (pid_t pid : *owners)
    if (pid >= 1 && pid != listing_.ownPid && pid != listing_.parentPid) table.add(pid);
  table.surveyed = true;
  startScans();
}

void Adapter::startScans() {
  if (!rule_) return;
  double now = platform_.clock.uptime();
  auto& table = listing_.table;
  std::vector<pid_t> pids;
  pids.reserve(table.pages.size());
  for (const auto& [pid, page] : table.pages) pids.push_back(pid);

  std::vector<ScanJob> jobs;
  for (pid_t pid : pids) {
    auto ticket = table.begin(pid, now);
    if (!ticket) continue;
    std::shared_ptr<AppEntry> app;
    if (auto known = apps_.find(pid); known != apps_.end()) app = known->second;
    if (app && app->running->isTerminated()) {
      ended(pid);
      continue;
    }
    std::vector<Element> previous;
    for (const auto& [key, window] : windows_)
      if (window->pid == pid) previous.push_back(window->element);
    jobs.push_back(ScanJob{app, pid, listing_.ownBundle, listing_.registered, rule_, gate_->permit(),
                           !app || !app->listingObserver, std::move(previous), *ticket});
  }
  if (jobs.empty()) return;
  const std::uint64_t pass = ++listing_.passes;

  std::weak_ptr<Adapter*> life = life_;
  platform::Platform platform = platform_;
  platform::RunLoop* main = &main_;
  // The pool outlives its jobs: the engine's destructor waits for them.
  Background* pool = &background();
  pool->post([life, platform, main, pool, pass, jobs = std::move(jobs)] {
    bool granted = platform.windowServer.preflightScreenCaptureAccess();
    main->post([life, granted, pass] {
      if (auto self = life.lock())
        (*self)->listing_.screenRecording = latestPass((*self)->listing_.screenRecording, {granted, pass});
    });
    for (const auto& job : jobs) {
      pool->post([life, platform, main, job] {
        auto held = scanApp(platform, job, [life, platform](const AppEntry& app, const ReadGate::Permit& permit) {
          return observeListing(platform, app, life, permit);
        });
        main->post([life, held, pid = job.pid, ticket = job.ticket] {
          if (auto self = life.lock()) (*self)->publish(held, pid, ticket);
        });
      });
    }
  });
}

void Adapter::publish(std::shared_ptr<Held<Scanned>> held, pid_t pid, ListingState::Table::Ticket ticket) {
  auto& table = listing_.table;
  std::optional<Scanned> record = gate_->take(held);
  if (!record) {
    // Refused or dropped by new exclusions: the page is scanned again when next due.
    ListingState::Table::Scan refused;
    refused.missing = MissingWindows::listChanged;
    table.finish(pid, ticket, refused, platform_.clock.uptime());
    return;
  }
  bool trusted = trustedNow();
  if (trusted) listing_.suspended = false;
  else suspendOnce();
  if (!table.finish(pid, ticket, record->scan, platform_.clock.uptime())) return;
  if (!trusted) {
    table.suspend();
    return;
  }
  auto app = record->app;
  if (!app) {
    if (platform_.processes.signalZero(pid) == ESRCH) ended(pid);
    return;
  }
  if (app->running->isTerminated()) {
    ended(pid);
    return;
  }
  apps_[pid] = app;
  if (!app->exitSource) watchExit(app);
  if (record->observer && !app->listingObserver) {
    app->listingObserver = record->observer;
    app->listingObserver->addSource(main_);
  }
  auto known = [this](const Element& element) -> std::shared_ptr<WindowEntry> {
    auto key = byElement_.find(element);
    if (key == byElement_.end()) return nullptr;
    auto window = windows_.find(key->second);
    return window == windows_.end() ? nullptr : window->second;
  };
  for (const auto& element : record->scan.gone)
    if (auto window = known(element)) close(*window, true);
  for (const auto& element : record->scan.excluded) {
    if (auto window = known(element)) {
      forgotten_.insert(window->key);
      window->document.reset();
      window->webArea.reset();
      window->renewRegistry();
      close(*window, true);
    }
  }
  for (const auto& [element, row] : record->scan.rows)
    if (!entry(element, *app)) table.changed(pid, element);
}

void Adapter::watchExit(const std::shared_ptr<AppEntry>& app) {
  std::weak_ptr<Adapter*> life = life_;
  std::weak_ptr<AppEntry> watched = app;
  pid_t pid = app->pid;
  app->exitSource = platform_.processes.watchExit(pid, main_, [life, watched, pid] {
    auto self = life.lock();
    auto entry = watched.lock();
    if (!self || !entry) return;
    auto found = (*self)->apps_.find(pid);
    if (found != (*self)->apps_.end() && found->second == entry) (*self)->ended(pid);
  });
}

void Adapter::refreshBrowsers() {
  auto fresh = registeredBrowsers(platform_.workspace);
  auto& registered = listing_.registered;
  if (fresh == registered) return;
  std::vector<pid_t> pids;
  for (const auto& [pid, page] : listing_.table.pages) pids.push_back(pid);
  for (pid_t pid : pids) {
    auto found = apps_.find(pid);
    bool renew = found == apps_.end();
    if (!renew) {
      const auto& app = *found->second;
      auto bundle = app.running->bundleURL();
      renew = browserKind(app.identity.id, bundle, registered) != browserKind(app.identity.id, bundle, fresh);
    }
    if (renew) {
      // Identified and scanned anew.
      ended(pid);
      listing_.table.add(pid);
    }
  }
  registered = std::move(fresh);
}

}  // namespace adapter
