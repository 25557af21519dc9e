/*
 * Carries one delivery from request to report, going through the window twice: once to decide and
 * plan, and once more to confirm that what the plan rests on still holds. Both passes share the
 * window entry, whose revision goes up when the control turns up at a new anchor, so that
 * deliveries naming an older one can be told apart. Foreground clicks and presses at a place
 * branch off to `click` and `press`. Background actions go through `act`, after which the windows
 * before and after are compared for the report.
 */
#include "native/window-adapter/input/deliver.h"

#include "native/window-adapter/ax/ax_tree.h"
#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/input/plan.h"
#include "native/window-adapter/windows/window_list.h"

namespace adapter {
namespace {

Delivered refused(Reason reason) { return Report::refusedFor(reason); }
Delivered failure(AdapterError::Kind kind) { return AdapterError::of(kind); }

Fetch<std::optional<bool>> enabledFlag(const Element& element) { return AX::flag(element, "AXEnabled"); }

// A failed presentation and one that lacks the window itself both count as not held, so nothing is
// concluded about cover from a picture without that window.
bool holds(const std::optional<Presentation<Element>>& presentation, const WindowEntry& window) {
  return presentation && presentation->windows.count(window.element) > 0;
}

// Runs a background plan as one accessibility call. A `setValue` plan must carry text or a number,
// since whatever is not text is dereferenced as a number. Plans that refuse or are already
// satisfied end in `deliver` before this call.
platform::AXError act(platform::Accessibility& ax, const Element& element, const Plan& plan) {
  switch (plan.kind) {
    case Plan::Kind::perform: return ax.performAction(element.ref, plan.name);
    case Plan::Kind::setValue:
      if (const std::string* text = plan.value->asText()) return ax.setAttributeValue(element.ref, "AXValue", *text);
      return ax.setAttributeValue(element.ref, "AXValue", platform::Value(*plan.value->asNumber()));
    case Plan::Kind::setFlag: return ax.setAttributeValue(element.ref, plan.name, platform::Value(plan.flag));
    default: return platform::AXError::failure;
  }
}

}  // namespace

std::optional<platform::RectF> liveFrame(const Element& element) {
  auto read = AX::many(element, {"AXPosition", "AXSize"});
  if (!read.isOk() || read.value().size() != 2) return std::nullopt;
  return AX::frame(read.value()[0], read.value()[1]);
}

Delivered deliver(DeliveryDesk& d, const Delivery& delivery) {
  Desk& desk = d.desk;
  auto& platform = desk.platform;
  auto expired = [&] { return desk.nowMs() >= delivery.expiresAt; };

  // First pass: is the window still the one the desktop app saw?
  if (expired()) return failure(AdapterError::Kind::unavailable);
  // The lock is consulted only for foreground input: the count saved at the take is set against
  // the count just sampled. Without a take the saved count is empty, and a foreground press ends
  // as `memberActive`.
  if (delivery.foreground) {
    desk.sampleLock();
    LockFacts lock{desk.saved ? std::optional(desk.saved->inputs) : std::nullopt, desk.own.lock.inputs,
                   desk.own.lock.held, desk.sessionLocked()};
    if (auto reason = lockRefusal(lock)) return refused(*reason);
  }
  std::shared_ptr<WindowEntry> window = d.window(delivery.subject);
  if (!window) {
    if (d.forgotten(delivery.subject)) return refused(Reason::excluded);
    return failure(AdapterError::Kind::unknownSubject);
  }
  std::shared_ptr<AppEntry> app = d.app(*window);
  if (!app) {
    d.close(*window);
    return failure(AdapterError::Kind::unknownSubject);
  }
  if (platform.events.isSecureEventInputEnabled()) return refused(Reason::excluded);
  if (app->identity.id != delivery.app) return refused(Reason::excluded);
  AppAccess::Kind access = d.access(*app);
  if (access == AppAccess::Kind::never) {
    d.forget(*window);
    return refused(Reason::excluded);
  }
  if (delivery.lifetime && *delivery.lifetime != window->lifetime) return refused(Reason::subjectUnavailable);
  Fetch<Look> first = d.look(*window, *app);
  if (first.isGone()) {
    d.close(*window);
    return failure(AdapterError::Kind::unknownSubject);
  }
  if (first.isTimedOut()) return refused(Reason::subjectUnavailable);
  const Look& look = first.value();
  // A withheld look skips the title refresh. System dialogs and private windows go on with
  // `withheld` set in the subject facts, for `refusal` or `press` to judge; other kinds end here.
  if (!look.withheld) {
    switch (d.refresh(*window, *app, look.head.title)) {
      case Refreshed::unavailable: return refused(Reason::subjectUnavailable);
      case Refreshed::excluded: return refused(Reason::excluded);
      case Refreshed::same:
      case Refreshed::newDocument: break;
    }
  } else if (*look.withheld != Withholding::systemDialog && *look.withheld != Withholding::privateWindow) {
    return refused(Reason::excluded);
  }
  SubjectFacts subject{window->history(), window->lifetime, app->identity.id, look.withheld.has_value(),
                       window->memberInput, window->revision, !app->identity.java};
  if (delivery.place) return press(d, *delivery.place, delivery, subject, *window, *app, look.head);

  AXTree tree;
  tree.forDelivery = true;
  std::optional<ControlRegistry::Entry> entry;
  Climbed climbed;
  Facts facts;
  // Handed to `refusal` uncalled, so these reads happen only once it asks. It fills `entry`,
  // `climbed` and `facts` as it goes, and the planning below dereferences them: a pass from
  // `refusal` relies on this having run to its end.
  auto target = [&]() -> TargetFacts {
    entry = window->registry.entry(delivery.control);
    if (!entry) return TargetFacts::unresolved(Resolution::detached);
    climbed = d.resolve(*entry, *window, *app, look.head.frame);
    if (climbed.resolution != Resolution::attached) return TargetFacts::unresolved(climbed.resolution);
    Fetch<Facts> read = tree.facts(entry->node);
    if (read.isGone()) return TargetFacts::unresolved(Resolution::detached);
    if (read.isTimedOut()) return TargetFacts::unresolved(Resolution::unanswered);
    facts = read.value();
    // A new anchor is stored with the raised revision even if this delivery is then refused for
    // it. Going from revision 0, the entry is stored at 1; a later delivery that still says 0 is
    // refused, while one that says 1 can pass.
    bool moved = climbed.anchor != entry->anchor;
    if (moved) {
      window->revision += 1;
      window->registry.reanchor(delivery.control, climbed.anchor, window->revision);
    }
    auto presentation = d.presentation(*window, *app);
    if (!holds(presentation, *window)) return TargetFacts::unresolved(Resolution::unanswered);
    return TargetFacts{Resolution::attached,
                       entry->isProtected || isProtected(facts),
                       moved,
                       entry->reanchoredAt,
                       presentation->covers(climbed.anchor),
                       effectiveEnabled<Element>(climbed.path, enabledFlag)};
  };
  if (auto reason = refusal(delivery, subject, target)) return refused(*reason);
  bool hasSubmenu = false;
  // Only menu items are asked for children. A failed count refuses, since the plan would otherwise
  // take an item with a submenu for a plain one.
  if (facts.role == "AXMenuItem") {
    auto count = AX::count(entry->node, "AXChildren");
    if (!count.isOk()) return refused(Reason::subjectUnavailable);
    hasSubmenu = count.value() > 0;
  }
  PlanInput input{facts, entry->inMenu ? std::nullopt : isOffscreen(facts.frame, climbed.clip), hasSubmenu,
                  entry->inMenu};
  Plan background;
  ClickPlan foreground;
  if (delivery.foreground) {
    foreground = clickPlan(delivery.intent, input);
    if (foreground.kind == ClickPlan::Kind::refuse) return refused(foreground.reason);
  } else {
    background = plan(delivery.intent, input);
    if (background.kind == Plan::Kind::refuse) return refused(background.reason);
  }

  // Second pass, right before acting.
  Fetch<Look> second = d.look(*window, *app);
  if (second.isGone()) {
    d.close(*window);
    return failure(AdapterError::Kind::unknownSubject);
  }
  if (second.isTimedOut()) return refused(Reason::subjectUnavailable);
  const Look& again = second.value();
  if (again.withheld) return refused(Reason::excluded);
  switch (d.refresh(*window, *app, again.head.title)) {
    case Refreshed::unavailable: return refused(Reason::documentChanged);
    case Refreshed::excluded: return refused(Reason::excluded);
    case Refreshed::same:
    case Refreshed::newDocument: break;
  }
  // Checked after the refresh, so the caller's history must match the one the second look leaves
  // behind.
  if (window->history() != delivery.history) return refused(Reason::documentChanged);
  auto current = window->registry.entry(delivery.control);
  if (!current) return refused(Reason::detachedControl);
  Climbed now = d.resolve(*current, *window, *app, again.head.frame);
  if (auto reason = reasonOf(now.resolution)) return refused(*reason);
  // A move between the passes is recorded like one in the first pass, then refused, because the
  // plan was made against the old anchor.
  if (now.anchor != current->anchor) {
    window->revision += 1;
    window->registry.reanchor(delivery.control, now.anchor, window->revision);
    return refused(Reason::regionChanged);
  }
  auto before = d.presentation(*window, *app);
  if (!holds(before, *window)) return refused(Reason::subjectUnavailable);
  if (before->covers(now.anchor)) return refused(Reason::covered);
  WindowOrder order = WindowOrder::now(platform.workspace, platform.windowServer);
  auto shape = AX::many(entry->node, {"AXRole", "AXSubrole"});
  if (!shape.isOk() || shape.value().size() != 2) return refused(Reason::subjectUnavailable);
  Facts roleNow;
  roleNow.role = AX::string(shape.value()[0]);
  roleNow.subrole = AX::string(shape.value()[1]);
  // The plan was chosen for the role read in the first pass, so an element that has since changed
  // role or become protected must not receive it.
  if (roleNow.role != facts.role || isProtected(roleNow)) return refused(Reason::subjectUnavailable);
  auto enabled = effectiveEnabled<Element>(now.path, enabledFlag);
  if (!enabled) return refused(Reason::subjectUnavailable);
  if (!*enabled) return refused(Reason::disabled);
  // Counted late, so that the user's input during the reads above shows up. With 0 in the delivery
  // and 1 in the window after the tick, the delivery is refused.
  d.tick();
  if (window->memberInput != delivery.memberInput) return refused(Reason::memberActive);

  // Acting.
  if (delivery.foreground && foreground.kind == ClickPlan::Kind::click) {
    ClickTarget aimAt{entry->node, now.menu.has_value() || current->inMenu, now.menu, again.head.frame, now.clip,
                      std::nullopt};
    return click(d, delivery, aimAt, *window, *app, *before);
  }
  bool already = delivery.foreground ? foreground.kind == ClickPlan::Kind::already
                                     : background.kind == Plan::Kind::already;
  // The two passes use up time, so budget and deadline are checked again, even for a control
  // already in the wanted state. On this path nothing has been sent yet; from `act` on a failure
  // is `lost`, since the input may have taken effect.
  if (!AX::available() || expired()) return failure(AdapterError::Kind::unavailable);
  if (already) return Report::already();
  if (act(platform.accessibility, entry->node, background) != platform::AXError::success)
    return failure(AdapterError::Kind::lost);
  WindowOrder after = WindowOrder::now(platform.workspace, platform.windowServer);
  bool raised = order.raised(app->pid, again.head.frame, after);
  auto presented = d.presentation(*window, *app);
  if (!presented) return failure(AdapterError::Kind::lost);
  auto opened = presented->opened(*before);
  if (!opened) return failure(AdapterError::Kind::lost);
  auto quoted = d.quotes(*opened, *window, *app);
  if (!quoted) return failure(AdapterError::Kind::lost);
  if (!AX::available()) return failure(AdapterError::Kind::lost);
  // A second sample catches a raise that came only while the opened windows were being read.
  if (!raised) raised = order.raised(app->pid, again.head.frame, WindowOrder::now(platform.workspace, platform.windowServer));
  return Report::delivered(quoted->dialog, quoted->window, raised);
}

}  // namespace adapter
