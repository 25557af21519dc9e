// The click machinery and the press at a place.
#include <algorithm>

#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/input/click.h"
#include "native/window-adapter/input/deliver.h"
#include "native/window-adapter/windows/window_list.h"

namespace adapter {
namespace {

// The longest time aim() keeps trying for a proven hit, and the pause between tries, both in the
// unit of the clock's uptime.
constexpr double kAimWithin = 0.5;
constexpr double kAimPoll = 0.02;
// Ends the climb in chainAt even if parent links form a loop.
constexpr int kClimbLimit = 64;

Fetch<std::optional<bool>> enabledFlag(const Element& element) { return AX::flag(element, "AXEnabled"); }

// A presentation can be read in full and still not list the window, so both conditions count.
bool holds(const std::optional<Presentation<Element>>& presentation, const WindowEntry& window) {
  return presentation && presentation->windows.count(window.element) > 0;
}

// A refusal becomes a report with its reason; an error of another kind, such as unavailable or
// lost, stays an error.
Delivered asDelivered(const AdapterError& error) {
  if (error.kind == AdapterError::Kind::refused) return Report::refusedFor(error.reason);
  return error;
}

}  // namespace

// Builds the steps aim and dispatch as closures over shared state and hands them with checkPlace
// to checkedClick. Once that gives no error, the press is recorded and a fresh presentation is
// compared with `current`, the one read before the click, to report what opened.
Delivered click(DeliveryDesk& d, const Delivery& delivery, const ClickTarget& target, WindowEntry& window,
                AppEntry& app, const Presentation<Element>& current,
                const std::function<std::optional<Reason>()>& checkPlace) {
  Desk& desk = d.desk;
  auto& platform = desk.platform;
  bool menuBefore = true;
  // Window number of the first proven hit. Later hits have to give the same number, which ties the
  // dispatch to the window that was aimed at.
  std::optional<std::uint32_t> hitNumber;

  // Run again before each step that acts, because the calls in between take time. The lock is
  // sampled first so that its facts are fresh; then the first obstacle found decides the error:
  // lock, secure input, or an expired or unavailable delivery.
  auto interrupted = [&]() -> std::optional<AdapterError> {
    desk.sampleLock();
    LockFacts lock{desk.saved ? std::optional(desk.saved->inputs) : std::nullopt, desk.own.lock.inputs,
                   desk.own.lock.held, desk.sessionLocked()};
    if (auto reason = lockRefusal(lock)) return AdapterError::refusedFor(*reason);
    if (platform.events.isSecureEventInputEnabled()) return AdapterError::refusedFor(Reason::excluded);
    if (!AX::available() || desk.nowMs() >= delivery.expiresAt) return AdapterError::of(AdapterError::Kind::unavailable);
    return std::nullopt;
  };

  // Lists the elements from the one hit at the point up to the target, which comes last when it is
  // reached. The chain may end without the target, so a returned chain alone proves nothing.
  auto chainAt = [&](platform::Point at) -> std::optional<std::vector<Element>> {
    if (!AX::available()) return std::nullopt;
    auto found = platform.accessibility.elementAtPosition(app.element.ref, static_cast<float>(at.x),
                                                          static_cast<float>(at.y));
    if (!found.ok()) return std::nullopt;
    std::vector<Element> chain;
    Element e{found.value};
    for (int i = 0; i < kClimbLimit; ++i) {
      auto pid = platform.accessibility.pid(e.ref);
      // An element of another process ends the climb before it is added, so the chain can be
      // empty.
      if (!pid.ok() || pid.value != app.pid) break;
      chain.push_back(e);
      if (e == target.node) break;
      auto parent = AX::parent(e);
      if (!parent.isOk() || !parent.value()) break;
      e = *parent.value();
    }
    return chain;
  };
  // For a target outside a menu, the app's focused window must be this very window; a failed read
  // counts as no.
  auto menuOwner = [&] {
    if (target.menu) return true;
    auto focused = AX::value(app.element, "AXFocusedWindow");
    if (!focused.isOk()) return false;
    auto element = AX::element(focused.value());
    return element && *element == window.element;
  };
  // Returns nothing when the hit is proven, otherwise the reason it is not.
  auto hit = [&](platform::Point at) -> std::optional<Reason> {
    auto number = hitWindow<Element>(
        target.node, [&] { return chainAt(at); },
        [&] {
          auto front = focusedApp(desk);
          return front && front->second == app.pid;
        },
        [&] {
          return clickTarget<ListedWindow>(at, target.frame, app.pid, target.inMenu, target.menu, menuOwner,
                                           listedWindows(platform.windowServer, list_option::onScreenNoDesktop),
                                           matching,
                                           [&](platform::Point p) { return windowServerTarget(platform.windowServer, p); });
        });
    // If the first hit was on window 12 and a later one lands on window 15, the click is refused
    // though both were hits.
    if (!number || (hitNumber && *hitNumber != *number)) return Reason::regionChanged;
    hitNumber = number;
    return std::nullopt;
  };
  auto recordMenuBefore = [&] {
    auto menu = openMenu(target.node);
    // Only a successful read that finds no menu clears the flag; a failed read leaves it as if a
    // menu had been open.
    menuBefore = !(menu.isOk() && !menu.value());
  };

  // Brings the app and window forward, then works out the point afresh in each round until the hit
  // is proven, so a control that moves while the window rises is followed. Only an unproven hit is
  // tried again; a missing frame or point ends the aim at once.
  auto aim = [&]() -> AimResult {
    if (auto error = interrupted()) return *error;
    // Noted before the first change, so an interruption midway still leaves a record of what was
    // being raised.
    if (desk.saved) desk.saved->raised = std::pair{app.pid, window.element};
    // Unchecked: the hit proof shows whether they worked.
    platform.accessibility.setAttributeValue(app.element.ref, "AXFrontmost", platform::Value(true));
    if (auto error = interrupted()) return *error;
    platform.accessibility.setAttributeValue(window.element.ref, "AXMain", platform::Value(true));
    if (auto error = interrupted()) return *error;
    platform.accessibility.performAction(window.element.ref, "AXRaise");
    // The accessibility deadline can cut the wait short but never lengthen it.
    double deadline = std::min(AX::deadline(), platform.clock.uptime() + kAimWithin);
    for (;;) {
      std::optional<platform::Point> point;
      if (!target.place) {
        auto frame = AX::many(target.node, {"AXPosition", "AXSize"});
        if (!frame.isOk() || frame.value().size() != 2 || frame.value()[0].isNone() || frame.value()[1].isNone())
          return AdapterError::refusedFor(Reason::subjectUnavailable);
        auto controlFrame = AX::frame(frame.value()[0], frame.value()[1]);
        // Inside a menu the clip applies only when target.menu is set; outside one it always does.
        std::optional<platform::RectF> clip = target.inMenu ? (target.menu ? target.clip : std::nullopt) : target.clip;
        point = clickPoint(controlFrame, clip);
        if (!point) return AdapterError::refusedFor(Reason::covered);
      } else {
        // A place is relative to the window, so its point holds only while the window keeps the
        // frame the target was made with; any other frame is refused without another try.
        auto frame = liveFrame(window.element);
        if (!frame || !target.frame || !sameFrame(*frame, *target.frame))
          return AdapterError::refusedFor(Reason::regionChanged);
        point = placePoint(*target.place, frame->origin);
        if (!point) return AdapterError::refusedFor(Reason::regionChanged);
      }
      if (auto error = interrupted()) return *error;
      auto reason = provedAfter(recordMenuBefore, [&] { return hit(*point); });
      if (!reason) return *point;
      // The time is checked after the attempt, so there is at least one try even when the deadline
      // has already passed. The last reason found is the one reported.
      if (!(platform.clock.uptime() < deadline)) return AdapterError::refusedFor(*reason);
      platform.clock.sleepFor(kAimPoll);
    }
  };

  auto dispatch = [&](platform::Point at) -> std::optional<AdapterError> {
    // The place check may have taken time: prove the hit once more.
    if (target.place)
      if (auto reason = hit(at)) return AdapterError::refusedFor(*reason);
    if (auto error = interrupted()) return *error;
    // Passed as callables, so each fact is read when dispatchClick asks for it and not frozen
    // here.
    DispatchFacts facts{desk.sessionLocked,
                        [&]() -> std::optional<Reason> {
                          desk.sampleLock();
                          return inputRefusal(desk.saved ? std::optional(desk.saved->inputs) : std::nullopt,
                                              desk.own.lock.inputs, desk.own.lock.held);
                        },
                        [&] { return platform.events.isSecureEventInputEnabled(); },
                        [&] { return !AX::available() || desk.nowMs() >= delivery.expiresAt; },
                        [&](platform::Point p) { return windowServerTarget(platform.windowServer, p); },
                        [&](const EventList& events) { return desk.own.post(events, desk.events); }};
    return dispatchClick(at, hitNumber, facts);
  };

  if (auto error = checkedClick(aim, checkPlace, dispatch)) return asDelivered(*error);
  // Recorded before the reads below, which can fail: a click whose outcome is lost is still on
  // record as a press.
  if (desk.saved) desk.saved->pressed = Pressed<Element>{target.node, window.key, app.pid, window.element, menuBefore};
  rememberRaisedFocus(desk);
  auto presented = d.presentation(window, app);
  // From here on a failure is lost and not a refusal, since a refusal would say that nothing was
  // clicked.
  if (!presented) return AdapterError::of(AdapterError::Kind::lost);
  auto opened = presented->opened(current);
  if (!opened) return AdapterError::of(AdapterError::Kind::lost);
  auto quoted = d.quotes(*opened, window, app);
  if (!quoted || !AX::available()) return AdapterError::of(AdapterError::Kind::lost);
  return Report::delivered(quoted->dialog, quoted->window, true);
}

// Refuses from what is already known, then takes the baseline presentation, and leaves the slower
// picture check to checkPlace, which click() receives as a callback.
Delivered press(DeliveryDesk& d, const Place& place, const Delivery& delivery, const SubjectFacts& subject,
                WindowEntry& window, AppEntry& app, const Head& head) {
  Desk& desk = d.desk;
  if (delivery.intent.kind != Intent::Kind::press) return Report::refusedFor(Reason::unsupported);
  auto entry = window.registry.entry(delivery.control);
  if (!entry || !head.frame) {
    // An unknown control still goes through refusal(), so another reason it finds can take
    // precedence; detachedControl is the fallback.
    TargetFacts detached{Resolution::detached, false, false, 0, false, true};
    auto reason = refusal(delivery, subject, [&] { return detached; });
    return Report::refusedFor(reason.value_or(Reason::detachedControl));
  }
  // The climb to the control, trivially attached when it is the window itself.
  auto climbTo = [&](const std::optional<platform::RectF>& frame) {
    if (entry->node == window.element) return Climbed{Resolution::attached, {}, frame, {window.element}, std::nullopt};
    return d.resolve(*entry, window, app, frame);
  };
  // Reads the presentation anew on each call, so the check before the click does not rest on the
  // earlier answer about what covers the control.
  auto targetOf = [&](const Climbed& climbed) {
    if (climbed.resolution != Resolution::attached) return TargetFacts::unresolved(climbed.resolution);
    auto presentation = d.presentation(window, app);
    if (!holds(presentation, window)) return TargetFacts::unresolved(Resolution::unanswered);
    return drawnTarget<Element>(*entry, climbed.anchor, climbed.path, presentation->covers(climbed.anchor),
                                enabledFlag);
  };
  if (auto reason = refusal(delivery, subject, [&] { return targetOf(climbTo(head.frame)); }))
    return Report::refusedFor(*reason);
  if (!delivery.foreground) return Report::refusedFor(Reason::needsForeground);
  auto before = d.presentation(window, app);
  if (!holds(before, window)) return Report::refusedFor(Reason::subjectUnavailable);
  d.tick();
  // Compared after the tick, and for equality: a difference in either direction refuses the press.
  if (window.memberInput != delivery.memberInput) return Report::refusedFor(Reason::memberActive);

  auto checkPlace = [&]() -> std::optional<Reason> {
    auto frame = liveFrame(window.element);
    // head.frame is known to be set here, because press() has already returned without it.
    if (!frame || !sameFrame(*frame, *head.frame)) return Reason::regionChanged;
    // Never in a browser; never without pictures; never under secure input.
    if (app.identity.browser || !d.imagesAvailable() || desk.platform.events.isSecureEventInputEnabled())
      return Reason::regionChanged;
    Climbed climbed = climbTo(frame);
    if (auto reason = refusal(delivery, subject, [&] { return targetOf(climbed); })) return reason;
    auto kept = window.regions.find(delivery.control);
    // Points into window.regions, so the entry has to stay in place while the probes use it.
    const KeptRegion* keptRegion = kept == window.regions.end() ? nullptr : &kept->second;
    // The control's drawn bounds relative to the window's origin, or nothing when the climb fails
    // or ends at another anchor than the registered one.
    auto regionOf = [&](const Climbed& c, const platform::RectF& windowFrame) -> std::optional<Rect> {
      if (c.resolution != Resolution::attached || c.anchor != entry->anchor) return std::nullopt;
      return drawnBounds(liveFrame(entry->node), c.clip, windowFrame.origin);
    };
    PlaceProbes probes{
        [&](const std::string& key) -> std::optional<Rect> {
          auto masked = window.registry.entry(key);
          if (!masked) return std::nullopt;
          return Rect::enclosing(liveFrame(masked->node), frame->origin);
        },
        [&] { return d.titleBar(window, app, *frame); },
        [&]() -> std::optional<std::string> {
          auto digest = d.digest(window, app, place, keptRegion, *frame);
          if (!digest) return std::nullopt;
          // The picture took time: the window and the control must still be where they were.
          auto still = liveFrame(window.element);
          if (!still || !sameFrame(*still, *frame)) return std::nullopt;
          // A climb that no longer reaches the control gives no region, which differs from
          // place.region and so voids the digest too.
          if (regionOf(climbTo(still), *still) != place.region) return std::nullopt;
          return digest;
        }};
    return placeRefusal(place, keptRegion, regionOf(climbed, *frame), frame, probes);
  };
  // With a place set, aim() takes its point from the window's frame and dispatch proves the hit a
  // second time.
  ClickTarget aimAt{entry->node, false, std::nullopt, head.frame, head.frame, place};
  return click(d, delivery, aimAt, window, app, *before, checkPlace);
}

}  // namespace adapter
