/*
 * Manages the take of the user's pointer and focus: `take` records them, `hand` posts moves and
 * clicks, and `putBack` restores what it can and ends the take. They are tied together by
 * `desk.saved`, filled by `take` and emptied on the way out of `putBack`, and by the input count
 * in `desk.own.lock`, which shows whether the user has acted since. The count is sampled anew
 * before it is compared, because a stale one would hide recent input.
 */
#include "native/window-adapter/input/hand.h"

#include <cmath>

#include "native/window-adapter/input/checks.h"
#include "native/window-adapter/input/click.h"
#include "native/window-adapter/input/put_back.h"
#include "native/window-adapter/windows/window_list.h"
#include "native/window-adapter/wire/request.h"

namespace adapter {
namespace {

constexpr double kPutBackBudget = 1.0;
// In seconds: at most 0.5 of waiting in steps of 0.02, so about 25 looks at the front app.
constexpr double kFrontWait = 0.5;
constexpr double kFrontPoll = 0.02;

AdapterError refused(Reason reason) { return AdapterError::refusedFor(reason); }

// An element attribute read through the bounded layer; nothing when gone, late or no element.
std::optional<Element> elementAt(const Element& of, const std::string& attribute) {
  auto read = AX::value(of, attribute);
  if (!read.isOk()) return std::nullopt;
  return AX::element(read.value());
}

// `hand` passes this on as a callable, so asking again samples again and notices input that came
// in between.
std::optional<Reason> input(Desk& desk) {
  desk.sampleLock();
  const LockInput& lock = desk.own.lock;
  return inputRefusal(desk.saved ? std::optional(desk.saved->inputs) : std::nullopt, lock.inputs, lock.held);
}

bool writeFlag(Desk& desk, const Element& element, const char* attribute) {
  return desk.platform.accessibility.setAttributeValue(element.ref, attribute, platform::Value(true)) ==
         platform::AXError::success;
}

}  // namespace

std::uint64_t Desk::nowMs() const { return unixMillis(platform.clock); }

std::optional<std::pair<Element, pid_t>> focusedApp(Desk& desk) {
  auto app = elementAt(Element{desk.platform.accessibility.systemWide()}, "AXFocusedApplication");
  if (!app) return std::nullopt;
  auto pid = desk.platform.accessibility.pid(app->ref);
  if (!pid.ok()) return std::nullopt;
  return std::pair{*app, pid.value};
}

std::optional<AdapterError> take(Desk& desk, const TakeRequest& request) {
  desk.sampleLock();
  const LockInput& lock = desk.own.lock;
  LockFacts facts{desk.saved ? std::optional(desk.saved->inputs) : std::nullopt, lock.inputs, lock.held,
                  desk.sessionLocked()};
  if (auto reason = takeRefusal(request, facts, desk.nowMs())) return refused(*reason);
  auto cursor = desk.platform.events.pointerLocation();
  // Without a pointer position there would be nothing to go back to, so the take fails here, while
  // an earlier record is still untouched.
  if (!cursor) return AdapterError::of(AdapterError::Kind::unsupported);
  TakeRecord record;
  record.inputs = request.inputs;
  record.pointer = *cursor;
  // Having no focused app does not fail the take; the record then holds only the count and the
  // pointer. An app without access, or with `never`, is recorded by element and pid alone, and its
  // window and focus are not read.
  if (auto front = focusedApp(desk)) {
    record.app = front->first;
    record.pid = front->second;
    auto access = desk.access(front->second);
    if (access && *access != AppAccess::Kind::never) {
      record.window = elementAt(front->first, "AXFocusedWindow");
      record.focus = elementAt(front->first, "AXFocusedUIElement");
    }
  }
  // A take while another is in force starts afresh.
  desk.saved = std::move(record);
  checkInWithWindowServer(desk.platform.workspace);
  desk.own.lock.pointer = *cursor;
  desk.updateInputWatch();
  return std::nullopt;
}

std::optional<AdapterError> hand(Desk& desk, const PointerRequest& request, bool clicks) {
  std::vector<ListedWindow> onScreen;
  // Without a take no window can be reached.
  if (desk.saved) onScreen = listedWindows(desk.platform.windowServer, list_option::onScreen);
  // Mostly callables, so `handTarget` gets each answer as of the moment it asks. The last point is
  // a value read now, before the saved point is cleared below.
  HandFacts facts{desk.sessionLocked,
                  [&] { return input(desk); },
                  desk.saved ? desk.saved->lastPoint() : std::nullopt,
                  [&] { return desk.platform.events.isSecureEventInputEnabled(); },
                  [&] { return desk.nowMs(); },
                  [&] { return desk.events.pointer(); },
                  [&]() -> std::optional<std::pair<std::optional<std::string>, pid_t>> {
                    auto front = focusedApp(desk);
                    if (!front) return std::nullopt;
                    std::optional<std::string> bundle;
                    if (auto running = desk.platform.workspace.runningApplication(front->second))
                      bundle = running->bundleIdentifier();
                    return std::pair{bundle, front->second};
                  },
                  [&](platform::Point at) { return windowServerTarget(desk.platform.windowServer, at); }};
  HandTarget target = handTarget(request, clicks, facts, onScreen);
  if (auto* error = std::get_if<AdapterError>(&target)) return *error;
  // Never at an app the adapter may not read: an excluded one, the desktop app's own,
  // a system prompt's, or one it has no entry for.
  auto front = focusedApp(desk);
  auto access = front ? desk.access(front->second) : std::nullopt;
  if (!access || *access == AppAccess::Kind::never) return refused(Reason::excluded);
  // Done before posting, so `putBack` learns that the pointer may have moved even if the post
  // fails, and an old point cannot outlive a new attempt.
  if (desk.saved) {
    desk.saved->handMoved = true;
    desk.saved->pointed.reset();
    desk.saved->pointedWindow.reset();
  }
  if (!desk.own.post(handEvents(request, clicks), desk.events)) return AdapterError::of(AdapterError::Kind::unavailable);
  // Only a move leaves a point behind; after a click it stays cleared.
  if (!clicks && desk.saved) {
    desk.saved->pointed = handPoint(request);
    desk.saved->pointedWindow = std::get<std::uint32_t>(target);
  }
  return std::nullopt;
}

// Used by `putBack` for the plan and offered again for the cancel, since the menu may have closed
// in between. A menu that cannot be read counts as no menu here.
std::optional<Element> pressedMenu(Desk& desk, const std::optional<Pressed<Element>>& record) {
  return menuToClose<Element>(
      record, [&] { return record && desk.mayLookAgain(*record); },
      [&]() -> std::optional<Element> {
        auto menu = openMenu(record->control);
        return menu.isOk() ? menu.value() : std::nullopt;
      },
      [&] { return elementAt(record->control, "AXWindow"); },
      [&](const Element& menu) {
        auto position = AX::many(menu, {"AXPosition", "AXSize"});
        std::optional<platform::RectF> frame;
        if (position.isOk() && position.value().size() == 2)
          frame = AX::frame(position.value()[0], position.value()[1]);
        return menuShows(frame, record->pid, listedWindows(desk.platform.windowServer, list_option::onScreen));
      });
}

// Gives three answers: yes, no, and nothing when the control may not be looked at again or did not
// answer. `pressedMenu` folds that last case into no menu, while the check after a cancel is given
// the difference.
std::optional<bool> stillOpen(Desk& desk, const std::optional<Pressed<Element>>& record) {
  if (!record || !desk.mayLookAgain(*record)) return std::nullopt;
  auto menu = openMenu(record->control);
  if (!menu.isOk()) return std::nullopt;
  return menu.value().has_value();
}

void rememberRaisedFocus(Desk& desk) {
  if (!desk.saved) return;
  // Cleared first, so that an early return cannot leave the focus of an earlier raise in the
  // record.
  desk.saved->raisedFocus.reset();
  if (!desk.saved->raised) return;
  auto [pid, window] = *desk.saved->raised;
  if (desk.access(pid) != AppAccess::Kind::windows) return;
  auto focus = elementAt(Element{desk.platform.accessibility.application(pid)}, "AXFocusedUIElement");
  if (!focus) return;
  // Sampled after the focus is read: if the user acted since the take, say 12 inputs then and 13
  // now, the focus may be their choice and is not kept.
  desk.sampleLock();
  if (desk.saved && desk.saved->inputs == desk.own.lock.inputs) desk.saved->raisedFocus = focus;
}

std::vector<PutBackFailure> putBack(Desk& desk, const PutBackRequest& request) {
  if (!desk.saved) return {};
  // Every way out from here ends the take.
  struct EndTake {
    Desk& desk;
    ~EndTake() {
      desk.saved.reset();
      desk.own.lock.pointer.reset();
      desk.updateInputWatch();
    }
  } end{desk};
  if (desk.nowMs() >= request.expiresAt) return {PutBackFailure::unconfirmed};
  if (request.back == PutBackMode::nothing || desk.sessionLocked() || !desk.platform.accessibility.isProcessTrusted())
    return {};
  AX::begin(kPutBackBudget, false);
  desk.sampleLock();
  const std::uint64_t start = desk.own.lock.inputs;
  // Copied after the sample, because sampling can change the saved focus, as it does in the tests'
  // desk.
  TakeRecord record = *desk.saved;

  // One input since the take is enough to change the mode: 40 at the take and 41 now means
  // interrupted, even if a whole restore was requested.
  PutBackMode mode = request.back == PutBackMode::interrupted || start != record.inputs ? PutBackMode::interrupted
                                                                                         : PutBackMode::whole;
  // Compares with the count at the start of this call, not at the take: earlier input only picks
  // the mode, while input during the restore withdraws the permission to go on.
  auto standing = [&] {
    if (!AX::available() || desk.sessionLocked()) return false;
    desk.sampleLock();
    return desk.own.lock.inputs == start && desk.nowMs() < request.expiresAt;
  };
  // Can turn true only if the raised app is still in front and readable, and its window and focus
  // are compared with those remembered. A failed window read leaves it false.
  bool asLeft = false;
  if (mode == PutBackMode::interrupted && record.raised) {
    auto [raisedPid, raisedWindow] = *record.raised;
    auto front = focusedApp(desk);
    if (record.raisedFocus && front && front->second == raisedPid && desk.access(raisedPid) == AppAccess::Kind::windows) {
      if (auto window = elementAt(front->first, "AXFocusedWindow"))
        asLeft = focusAsLeft<Element>(window, elementAt(front->first, "AXFocusedUIElement"), raisedWindow,
                                      record.raisedFocus);
    }
  }
  std::optional<Pressed<Element>> pressed = mode == PutBackMode::whole ? record.pressed : std::nullopt;
  std::optional<Element> menu = pressed ? pressedMenu(desk, pressed) : std::nullopt;
  PutBackPlan plan = putBackPlan(mode, record.raised.has_value() || record.handMoved, asLeft,
                                 {record.window.has_value(), record.focus.has_value()}, menu.has_value());
  bool cancelled = false;
  auto& ax = desk.platform.accessibility;
  // Apart from the cancel, the steps drop the results of their calls; the reads further down find
  // out what did not take.
  RestoreSteps steps{
      [&] {
        cancelled = cancelPressedMenu<Element>(
            menu, [&] { return pressedMenu(desk, pressed); }, standing,
            [&](const Element& m) { return ax.performAction(m.ref, "AXCancel") == platform::AXError::success; });
      },
      [&] {
        if (record.app) writeFlag(desk, *record.app, "AXFrontmost");
      },
      [&] {
        if (record.window) writeFlag(desk, *record.window, "AXMain");
      },
      [&] {
        if (record.window) ax.performAction(record.window->ref, "AXRaise");
      },
      [&] {
        if (record.focus) writeFlag(desk, *record.focus, "AXFocused");
      },
      [&] { desk.own.post({{platform::event_type::mouseMoved, record.pointer}}, desk.events); }};
  if (!restore(plan, standing, steps)) return {PutBackFailure::unconfirmed};
  if (plan.empty()) return {};

  std::vector<PutBackFailure> failed;
  // Whether the recorded app is the focused one now.
  auto recordedInFront = [&] {
    auto front = focusedApp(desk);
    return front.has_value() && record.pid.has_value() && front->second == *record.pid;
  };
  bool inFront = recordedInFront();
  // The app may come forward some time after the write, so it is polled until it does or the wait
  // is over. The deadline is on uptime, which a change of the wall clock does not shift.
  if (plan.app && record.pid) {
    double deadline = desk.platform.clock.uptime() + kFrontWait;
    while (!inFront && desk.platform.clock.uptime() < deadline) {
      desk.platform.clock.sleepFor(kFrontPoll);
      inFront = recordedInFront();
    }
  }
  if (plan.menu)
    if (auto failure = menuFailure(true, cancelled, stillOpen(desk, pressed))) failed.push_back(*failure);
  if (plan.app && !inFront) failed.push_back(PutBackFailure::app);
  // A window and a focus are only ever recorded with their app.
  auto now = [&](const char* attribute) { return [&, attribute] { return elementAt(*record.app, attribute); }; };
  if (plan.window && record.window && !restoredElement<Element>(*record.window, inFront, now("AXFocusedWindow")))
    failed.push_back(PutBackFailure::window);
  if (plan.focus && record.focus && !restoredElement<Element>(*record.focus, inFront, now("AXFocusedUIElement")))
    failed.push_back(PutBackFailure::focus);
  if (plan.pointer) {
    // A drift of 1.0 on either axis is allowed: with 200 recorded, a pointer at 201 passes and one
    // at 201.5 fails. A position that cannot be read is not reported as a failure.
    if (auto cursor = desk.platform.events.pointerLocation();
        cursor && (std::abs(cursor->x - record.pointer.x) > 1.0 || std::abs(cursor->y - record.pointer.y) > 1.0))
      failed.push_back(PutBackFailure::pointer);
  }
  return failed;
}

}  // namespace adapter
