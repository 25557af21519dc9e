// The listing service: answers "List" from the window table, and keeps the
// table current between scans through a window-list observer per app whose
// notifications mark the app's page for a rescan. A listing reads no
// accessibility attributes.
#include <algorithm>

#include "native/window-adapter/engine/adapter.h"

namespace adapter {
namespace {

const std::vector<std::string>& listingNotifications() {
  static const std::vector<std::string> names{
      "AXWindowCreated",       "AXUIElementDestroyed", "AXTitleChanged", "AXWindowMiniaturized",
      "AXWindowDeminiaturized", "AXMainWindowChanged", "AXWindowMoved",  "AXWindowResized",
      "AXValueChanged",        "AXLayoutChanged"};
  return names;
}

}  // namespace

void Adapter::list(std::uint64_t id) {
  // Closed: nothing may be read yet.
  if (!rule_) {
    send_(Message::listed(id, {}, true));
    return;
  }
  if (!ready(id)) return;
  AX::readThroughSecureInput();
  auto& table = listing_.table;
  bool partial = table.partial();
  if (!trustedNow()) {
    suspendOnce();
    send_(Message::listed(id, {}, true));
    return;
  }
  listing_.suspended = false;

  std::optional<pid_t> front;
  if (auto app = platform_.workspace.frontmostApplication()) front = app->processIdentifier();
  // The grant the last discovery pass saw holds until the next pass.
  const auto& recorded = listing_.screenRecording;
  const bool images = (!recorded || recorded->granted) && reading_.imagesAvailable();

  // The subjects of the last answer are written over in place: their texts keep
  // their room from one answer to the next, so a steady listing allocates nothing.
  std::vector<SubjectInfo>& subjects = listing_.subjects;
  std::size_t count = 0;
  std::vector<WindowEntry*> given;
  given.reserve(subjects.size());
  bool late = false;
  for (const auto& [pid, page] : table.pages) {
    auto found = apps_.find(pid);
    if (found == apps_.end()) continue;
    const AppEntry& app = *found->second;
    if (app.running->isTerminated() || access(app).kind == AppAccess::Kind::never) continue;
    const AppIdentity& identity = app.identity;
    const bool hidden = app.running->isHidden();
    const Allows allows{!identity.java, images, Allows::all()};
    for (const auto& [element, row] : page->rows) {
      if (identity.browser && !rule_->mayReadPage(row.address)) continue;
      if (!(platform_.clock.uptime() < AX::deadline())) {
        late = true;
        break;
      }
      auto window = listing_.entries.find(element);
      if (window == listing_.entries.end()) {
        partial = true;
        continue;
      }
      WindowEntry& entry = *window->second;
      if (count == subjects.size()) subjects.emplace_back();
      SubjectInfo& info = subjects[count++];
      info.address = row.address;
      info.allows = allows;
      info.app.id = identity.id;
      info.app.name = identity.name;
      info.firstHistory = entry.firstHistory;
      info.inFront = row.main && front == pid;
      info.lifetime = entry.lifetime;
      if (identity.browser) info.outsideBrowser = identity.id;
      else info.outsideBrowser.reset();
      info.state = row.minimized || hidden ? SubjectState::hidden : SubjectState::live;
      info.subject = entry.key;
      info.title = row.title;
      given.push_back(&entry);
    }
    if (late) break;
  }
  subjects.resize(count);
  if (late) partial = true;
  if (!trustedNow()) {
    suspendOnce();
    send_(Message::listed(id, {}, true));
    return;
  }
  listing_.suspended = false;
  Message answer = Message::listed(id, std::move(subjects), partial);
  const bool sent = send_(answer);
  subjects = std::move(std::get<Message::Listed>(answer.payload).subjects);
  // A window counts as given to the desktop app only once it is in the answer sent.
  if (!sent) return;
  for (WindowEntry* entry : given) entry->listed = true;
}

std::shared_ptr<platform::AXObserver> Adapter::observeListing(platform::Platform platform, const AppEntry& app,
                                                              std::weak_ptr<Adapter*> context,
                                                              const ReadGate::Permit& permit) {
  const double saved = AX::deadline();
  AX::setDeadline(std::min(saved, platform.clock.uptime() + static_cast<double>(AX::messagingTimeout)));
  std::shared_ptr<platform::AXObserver> made;
  if (AX::available()) {
    // The callback names its observer by identity; the slot is filled once it exists.
    auto slot = std::make_shared<const platform::AXObserver*>(nullptr);
    auto created = platform.accessibility.createObserver(
        app.pid, [context, slot](const platform::Element& element, const std::string& name) {
          if (auto self = context.lock()) (*self)->listingChanged(*slot, Element{element}, name);
        });
    if (created.ok() && created.value) {
      *slot = created.value.get();
      bool registered = subscribe(
          listingNotifications(), [&] { return AX::available() && permit.isCurrent(); },
          [&](const std::string& name) { return created.value->addNotification(app.element.ref, name); });
      if (registered) made = created.value;
    }
  }
  AX::setDeadline(saved);
  return made;
}

void Adapter::listingChanged(const platform::AXObserver* observer, const Element& element, const std::string& name) {
  if (!observer) return;
  std::shared_ptr<AppEntry> app;
  for (const auto& [pid, entry] : apps_)
    if (entry->listingObserver.get() == observer) app = entry;
  if (!app) return;
  auto& table = listing_.table;
  std::shared_ptr<WindowEntry> window;
  if (auto key = byElement_.find(element); key != byElement_.end())
    if (auto found = windows_.find(key->second); found != windows_.end()) window = found->second;
  auto page = table.page(app->pid);

  if (name == "AXUIElementDestroyed") {
    if (window) close(*window, false);
    else if (page && page->busy) table.changed(app->pid, element);
    return;
  }
  bool known = window || (page && page->rows.count(element));
  if (element == app->element) table.hideAll(app->pid);
  else if (known) table.changed(app->pid, element);
  else if (name == "AXTitleChanged" || name == "AXWindowCreated" || name == "AXMainWindowChanged") table.changed(app->pid);
}

}  // namespace adapter
