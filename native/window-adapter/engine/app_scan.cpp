/*
 * Scans one app: it opens the time budget, settles the app and its access, and has the permit hold
 * a record that the rest fills in. Rows enter that record one at a time as windows are looked at,
 * while withheld, gone and excluded windows gather in a local scan that is moved over at the end.
 * Each write goes through the permit, so a refused one ends the walk or is dropped. A scan that
 * could not finish says why in its missing reason.
 */
#include "native/window-adapter/engine/app_scan.h"

#include <variant>

#include "native/window-adapter/engine/look.h"

namespace adapter {
namespace {

enum class Seen { stored, withheld, excluded, gone, timedOut, refused };

using Box = std::shared_ptr<Held<Scanned>>;

Seen lookOne(const Element& window, const AppEntry& app, const AppAccess& access, const ExclusionRule* rule,
             const ReadGate::Permit& permit, const Box& held) {
  // A refusal is tested before the look itself, and the value is taken once gone and timed out are
  // ruled out.
  auto [look, refused] = lookAt(window, app.pid, access, rule, permit);
  if (refused) return Seen::refused;
  if (look.isGone()) return Seen::gone;
  if (look.isTimedOut()) return Seen::timedOut;
  const Look& seen = look.value();
  if (!seen.withheld) {
    bool stored = permit.update(held, [&](Scanned& record) {
      record.scan.rows.insert_or_assign(window, WindowSummary::of(seen.head, seen.address));
    });
    return stored ? Seen::stored : Seen::refused;
  }
  // The withholding reason decides: one that forgets makes the window excluded, any other keeps it
  // as withheld.
  return forgets(*seen.withheld) ? Seen::excluded : Seen::withheld;
}

void scanWindows(const ScanJob& job, const AppEntry& app, const AppAccess& access, const ObserverMaker& observe,
                 const Box& held) {
  const auto& permit = job.permit;
  const ExclusionRule* rule = job.rule ? &*job.rule : nullptr;
  if (job.needsObserver) {
    auto observer = observe ? observe(app, permit) : nullptr;
    permit.update(held, [&](Scanned& record) { record.observer = observer; });
  }
  const bool pages = access.kind == AppAccess::Kind::pages;
  ListingState::Table::Scan scan;
  std::unordered_set<Element> stored;
  std::vector<Element> looked;

  auto listed = permit.run([&] { return AX::windows(app.element); });
  if (!listed) {
    scan.missing = MissingWindows::listChanged;
  } else if (auto* reason = std::get_if<MissingWindows>(&*listed)) {
    // With no list to check against, an app read as pages has all its known windows withheld;
    // another app just reports the reason.
    if (pages) scan.withheld.insert(job.previous.begin(), job.previous.end());
    scan.missing = *reason;
  } else {
    // Windows that vanished from the list are looked at too, and found gone.
    std::vector<Element> windows = std::get<std::vector<Element>>(*listed);
    // With A and B listed and B and C known before, the walk is A, B, C: B is not looked at twice.
    std::unordered_set<Element> seen(windows.begin(), windows.end());
    for (const auto& known : job.previous)
      if (seen.insert(known).second) windows.push_back(known);
    const MissingWindows late = pages ? MissingWindows::address : MissingWindows::head;
    for (const auto& window : windows) {
      if (!AX::available()) {
        scan.missing = MissingWindows::deadline;
        break;
      }
      looked.push_back(window);
      Seen outcome = lookOne(window, app, access, rule, permit, held);
      if (outcome == Seen::refused || !permit.isCurrent()) {
        scan.missing = MissingWindows::listChanged;
        break;
      }
      switch (outcome) {
        case Seen::stored: stored.insert(window); break;
        case Seen::withheld: scan.withheld.insert(window); break;
        case Seen::excluded: scan.excluded.insert(window); break;
        case Seen::gone: scan.gone.insert(window); break;
        // This leaves the switch, not the loop, so one slow window does not stop the others from
        // being looked at.
        case Seen::timedOut: scan.missing = late; break;
        case Seen::refused: break;
      }
    }
    // A browser's page that could not be checked is not shown.
    if (pages && scan.missing) {
      // If the deadline falls after A is stored and B and C were known before, B and C become
      // withheld.
      auto withhold = [&](const Element& window) {
        if (!stored.count(window) && !scan.excluded.count(window)) scan.withheld.insert(window);
      };
      for (const auto& window : looked) withhold(window);
      for (const auto& window : job.previous) withhold(window);
    }
  }
  // The fields are moved one by one because the record already holds the rows; assigning the whole
  // scan would wipe them.
  permit.update(held, [&](Scanned& record) {
    record.scan.withheld = std::move(scan.withheld);
    record.scan.gone = std::move(scan.gone);
    record.scan.excluded = std::move(scan.excluded);
    record.scan.missing = scan.missing;
  });
}

}  // namespace

std::shared_ptr<Held<Scanned>> scanApp(platform::Platform platform, const ScanJob& job, const ObserverMaker& observe) {
  AX::begin(kScanBudget, true);
  auto app = job.app ? job.app : identify(platform, job.pid, job.ownBundle, job.registered);
  const ExclusionRule* rule = job.rule ? &*job.rule : nullptr;
  AppAccess access = app ? appAccess(app->identity.id, app->identity.withheldBy, app->identity.browser, rule)
                         : AppAccess::never(Withholding::notTold);
  Scanned record{app, nullptr, {}};
  if (!app) record.scan.missing = MissingWindows::identity;
  // A null box comes from the permit alone; an app that could not be identified still returns a
  // record.
  auto held = job.permit.hold(std::move(record));
  if (!held) return nullptr;
  // An app that may never be read keeps a complete scan without rows.
  if (app && access.kind != AppAccess::Kind::never) scanWindows(job, *app, access, observe, held);
  return held;
}

}  // namespace adapter
