/*
 * Runs `deliver` against a simulated desktop with a manual clock, and checks both the answer and
 * what reached the desktop. `DeliverySetup` plays the engine: its callbacks answer from scripted
 * fields, which tests change to move a control, spoil a look or slip in user input. Foreground
 * tests that should get through call `takeInput` first, because a delivery to the front needs a
 * take. `acts` reads the desktop's log back, so a refusal can be shown to have written and posted
 * nothing.
 */
#include "native/window-adapter/input/deliver.h"

#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"
#include "native/window-adapter/input/put_back.h"
#include "native/window-adapter/wire/request.h"

namespace adapter {
namespace {

namespace sim = platform::sim;
using platform::Point;
using platform::RectF;

const RectF kFrame{{100, 100}, {800, 600}};

// Lambdas hold `this`: never copied.
struct DeliverySetup {
  DeliverySetup() { setUp(); }
  DeliverySetup(const DeliverySetup&) = delete;

  // Members are initialised in this order and lean on the ones above: the desktop takes the clock,
  // the accessibility layer the desktop's platform, and `desk` and `d` hold or capture the rest.
  // Moving one up could use something not yet built.
  platform::ManualClock clock;
  sim::Desktop desktop{scene(), clock};
  AX::Installed installed{desktop.platform()};
  SystemEvents events{desktop, clock};
  OwnInput own;
  std::optional<TakeRecord> saved;
  std::shared_ptr<AppEntry> notes;
  std::shared_ptr<WindowEntry> window;
  std::set<std::string> forgottenKeys;
  std::vector<std::string> engine;  // what delivery asked the engine to do
  std::vector<Fetch<Look>> looks;   // answered in turn, the last one again and again
  // Answered like the looks, one for each pass: {same, unavailable} lets the first pass through
  // and stops the second.
  std::vector<Refreshed> refreshes;
  // When set, each climb reports this anchor, which `deliver` takes for a move until the registry
  // holds the same one.
  std::optional<ControlRegistry::Anchor> climbTo;
  // Runs at the tick near the end of the second pass, the last point at which user input can still
  // stop a background press.
  std::function<void()> onTick = [] {};
  std::string digestNow = "D";
  int presses = 0;

  // The session is never locked here, and only pid 50001 has access. Other apps get no answer,
  // which `hand` refuses just like `never`.
  Desk desk{desktop.platform(),
            events,
            own,
            saved,
            [] { return false; },
            [this] {
              auto sampled = own.sampleLock(events);
              if (saved && saved->raisedFocus)
                saved->raisedFocus = focusAfterInput<Element>(saved->raisedFocus, sampled.kinds);
            },
            [] {},
            [](pid_t pid) -> std::optional<AppAccess::Kind> {
              if (pid == 50001) return AppAccess::Kind::windows;
              return std::nullopt;
            },
            [](const Pressed<Element>&) { return true; }};
  DeliveryDesk d{desk,
                 [this](const std::string& key) { return window && key == window->key ? window : nullptr; },
                 [this](const std::string& key) { return forgottenKeys.count(key) > 0; },
                 [this](const WindowEntry&) { return notes; },
                 [this](WindowEntry&) { engine.push_back("close"); },
                 [this](WindowEntry&) { engine.push_back("forget"); },
                 [](const AppEntry&) { return AppAccess::Kind::windows; },
                 [this](WindowEntry&, AppEntry&) {
                   Fetch<Look> look = looks.front();
                   if (looks.size() > 1) looks.erase(looks.begin());
                   return look;
                 },
                 [this](WindowEntry&, AppEntry&, const std::optional<std::string>&) {
                   Refreshed r = refreshes.front();
                   if (refreshes.size() > 1) refreshes.erase(refreshes.begin());
                   return r;
                 },
                 [this](const ControlRegistry::Entry& entry, WindowEntry&, AppEntry&,
                        const std::optional<RectF>& frame) {
                   // The path holds just the control and its window, and the climb is always
                   // attached; only the anchor can be scripted.
                   return Climbed{Resolution::attached, climbTo.value_or(entry.anchor), frame,
                                  {entry.node, window->element}, std::nullopt};
                 },
                 [this](WindowEntry&, AppEntry&) {
                   Presentation<Element> p;
                   p.windows.insert(window->element);
                   return std::optional(p);
                 },
                 [](const OpenedWindows<Element>&, WindowEntry&, AppEntry&) { return std::optional(Quoted{}); },
                 [this] { onTick(); },
                 [] { return true; },
                 [this](WindowEntry&, AppEntry&, const Place&, const KeptRegion*, const RectF&) {
                   return std::optional(digestNow);
                 },
                 [](WindowEntry&, AppEntry&, const RectF&) { return std::optional(TitleBar{}); }};

  static sim::Scene scene() {
    sim::Scene s = sim::testing::notesScene();
    auto& win = s.apps.back().element.children.front();
    win.children[1].set("AXPosition", Point{120, 200}).set("AXSize", Size{200, 24});
    // A number in the slider and text in the field, so that a set goes down both ways of writing a
    // value.
    win.child(sim::node("AXSlider", "slider").set("AXValue", 5.0, true));
    win.child(sim::node("AXTextField", "name").set("AXValue", "old", true));
    s.frontmost = 50001;
    return s;
  }
  using Size = platform::Size;

  void setUp() {
    AX::begin(2.2, false);
    own.sampleLock(events);
    notes = std::make_shared<AppEntry>(50001, desktop.runningApplication(50001), Element{desktop.application(50001)},
                                       AppIdentity{"com.example.notes", "Notes", false, false, std::nullopt});
    window = std::make_shared<WindowEntry>("L", el("win"), 50001, notes->running);
    // Keys are given out in this order, and the tests rely on it: ok is ax-1, name is ax-2 and
    // slider is ax-3.
    for (const char* tag : {"ok", "name", "slider"}) window->registry.key(el(tag), {}, false, false, 0);
    looks = {Fetch<Look>::ok(Look{Head{"AXWindow", {}, "Untitled", false, true, {}, kFrame}, {}, {}})};
    refreshes = {Refreshed::same};
    desktop.onAction(desktop.element("ok"), "AXPress", [this](sim::Desktop&) {
      ++presses;
      return platform::AXError::success;
    });
  }

  Element el(const std::string& tag) { return Element{desktop.element(tag)}; }
  // An absolute deadline in milliseconds. `in(0)` has already run out, because `deliver` compares
  // with >=.
  std::uint64_t in(double seconds) { return unixMillis(clock.wallSeconds() + seconds); }
  // Takes history and lifetime from the window as it is now, so it passes those checks until the
  // window changes. The revision is left at its default; a test that needs a newer one sets it.
  Delivery delivery(std::string control = "ax-1", Intent intent = Intent::of(Intent::Kind::press)) {
    Delivery out;
    out.app = "com.example.notes";
    out.control = std::move(control);
    out.expiresAt = in(2);
    out.history = window->history();
    out.intent = std::move(intent);
    out.lifetime = window->lifetime;
    out.subject = window->key;
    return out;
  }
  // Keeps only calls that change something and leaves reads out, so an empty list means nothing
  // was written, performed or posted.
  std::vector<std::string> acts() {
    std::vector<std::string> out;
    for (const auto& m : desktop.messages())
      if (m.call == "setAttributeValue" || m.call == "performAction" || m.call == "post")
        out.push_back(m.call + " " + m.names.front());
    return out;
  }
  void takeInput() {
    ASSERT_EQ(take(desk, TakeRequest{in(2), own.lock.inputs}), std::nullopt);
    desktop.clearLog();
  }
};

struct Deliveries : DeliverySetup, ::testing::Test {};

Delivered refusedBy(Reason reason) { return Report::refusedFor(reason); }

TEST_F(Deliveries, ABackgroundPressPerformsTheAction) {
  EXPECT_EQ(deliver(d, delivery()), Delivered(Report::delivered({}, {}, false)));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(acts(), (std::vector<std::string>{"performAction AXPress"}));
}

TEST_F(Deliveries, SetWritesTextAndNumbers) {
  // The spaces around the text must arrive as they are, whereas "7.5" becomes the number 7.5 for
  // the slider.
  EXPECT_EQ(deliver(d, delivery("ax-2", Intent::setTo(" new "))), Delivered(Report::delivered({}, {}, false)));
  EXPECT_EQ(desktop.copyAttributeValue(desktop.element("name"), "AXValue").value, platform::Value(" new "));
  EXPECT_EQ(deliver(d, delivery("ax-3", Intent::setTo("7.5"))), Delivered(Report::delivered({}, {}, false)));
  EXPECT_EQ(desktop.copyAttributeValue(desktop.element("slider"), "AXValue").value, platform::Value(7.5));
  desktop.clearLog();
  // None of these is a plain finite number from its first character to its last, so each is
  // refused before a write.
  for (const char* junk : {"7 5", "inf", "", "\n7"})
    EXPECT_EQ(deliver(d, delivery("ax-3", Intent::setTo(junk))), refusedBy(Reason::unsupported)) << junk;
  EXPECT_TRUE(acts().empty());
}

TEST_F(Deliveries, RefusalsTouchNothing) {
  // Each case spoils a delivery that would otherwise succeed. The first is expired and names an
  // unknown window at once, to show that expiry is answered first.
  struct Case {
    const char* what;
    std::function<void(DeliverySetup&, Delivery&)> change;
    Delivered want;
  } cases[] = {
      {"expired, even unknown", [](DeliverySetup& t, Delivery& v) { v.expiresAt = t.in(0); v.subject = "wX"; },
       AdapterError::of(AdapterError::Kind::unavailable)},
      {"unknown window", [](auto&, Delivery& v) { v.subject = "wX"; },
       AdapterError::of(AdapterError::Kind::unknownSubject)},
      {"forgotten window", [](DeliverySetup& t, Delivery& v) { v.subject = "wF"; t.forgottenKeys.insert("wF"); },
       refusedBy(Reason::excluded)},
      {"secure input", [](DeliverySetup& t, auto&) { t.desktop.setSecureInput(true); }, refusedBy(Reason::excluded)},
      {"another app", [](auto&, Delivery& v) { v.app = "com.example.other"; }, refusedBy(Reason::excluded)},
      {"other lifetime", [](auto&, Delivery& v) { v.lifetime = "M"; }, refusedBy(Reason::subjectUnavailable)},
      {"look gone", [](DeliverySetup& t, auto&) { t.looks = {Fetch<Look>::gone()}; },
       AdapterError::of(AdapterError::Kind::unknownSubject)},
      {"look late", [](DeliverySetup& t, auto&) { t.looks = {Fetch<Look>::timedOut()}; },
       refusedBy(Reason::subjectUnavailable)},
      {"private window", [](DeliverySetup& t, auto&) { t.looks.front().value().withheld = Withholding::privateWindow; },
       refusedBy(Reason::excluded)},
      {"refresh before planning",
       [](DeliverySetup& t, auto&) { t.refreshes = {Refreshed::unavailable}; }, refusedBy(Reason::subjectUnavailable)},
      {"refresh after planning",
       [](DeliverySetup& t, auto&) { t.refreshes = {Refreshed::same, Refreshed::unavailable}; },
       refusedBy(Reason::documentChanged)},
      {"stale history", [](auto&, Delivery& v) { v.history += "0"; }, refusedBy(Reason::documentChanged)},
      {"unknown control", [](auto&, Delivery& v) { v.control = "ax-99"; }, refusedBy(Reason::detachedControl)},
      {"account", [](auto&, Delivery& v) { v.account = "me"; }, refusedBy(Reason::accountUnknown)},
      {"user input meanwhile", [](DeliverySetup& t, auto&) { t.onTick = [&t] { ++t.window->memberInput; }; },
       refusedBy(Reason::memberActive)},
      {"pop-up in the background", [](auto&, Delivery& v) { v.intent = Intent::of(Intent::Kind::expand); },
       refusedBy(Reason::unsupported)},
      {"foreground without take", [](auto&, Delivery& v) { v.foreground = true; }, refusedBy(Reason::memberActive)},
  };
  for (auto& c : cases) {
    // A fresh setup for each case, so used-up looks, raised counters and secure input do not leak
    // into the next one. The change comes after the delivery is built, which therefore carries the
    // window's state from before it.
    DeliverySetup t;
    Delivery v = t.delivery();
    c.change(t, v);
    EXPECT_EQ(deliver(t.d, v), c.want) << c.what;
    EXPECT_TRUE(t.acts().empty()) << c.what;
    EXPECT_EQ(t.presses, 0) << c.what;
  }
}

// The first try finds the new anchor, stores it at revision 1 and refuses. The second finds the
// anchor in place but still carries the default revision, so it is refused too. Only the third,
// naming revision 1, is performed.
TEST_F(Deliveries, AMovedControlIsReanchoredAndItsOldRevisionRefused) {
  climbTo = ControlRegistry::Anchor{Step<Element>{el("win"), std::nullopt}};
  EXPECT_EQ(deliver(d, delivery()), refusedBy(Reason::regionChanged));
  EXPECT_EQ(window->revision, 1u);
  EXPECT_EQ(deliver(d, delivery()), refusedBy(Reason::regionChanged)) << "the old revision";
  Delivery fresh = delivery();
  fresh.revision = 1;
  EXPECT_EQ(deliver(d, fresh), Delivered(Report::delivered({}, {}, false)));
}

TEST_F(Deliveries, ARoleThatChangesBetweenThePassesIsRefused) {
  // Kept as a copy, since the wrapper replaces `d.look` and would otherwise end up calling itself.
  auto look = d.look;
  int looked = 0;
  d.look = [&](WindowEntry& w, AppEntry& a) {
    // A button became a text field between the two passes.
    if (++looked == 2) desktop.setValue(desktop.element("ok"), "AXRole", platform::Value("AXTextField"));
    return look(w, a);
  };
  EXPECT_EQ(deliver(d, delivery()), refusedBy(Reason::subjectUnavailable));
  EXPECT_EQ(presses, 0);
}

TEST_F(Deliveries, AForegroundPressClicksTheControl) {
  takeInput();
  Delivery v = delivery();
  v.foreground = true;
  EXPECT_EQ(deliver(d, v), Delivered(Report::delivered({}, {}, true)));
  EXPECT_EQ(presses, 1) << "the posted click landed on the button";
  // The order counts: the app comes to the front, the window is made main and raised, and only
  // then are the two events posted, so the click meets the raised window.
  EXPECT_EQ(acts(), (std::vector<std::string>{"setAttributeValue AXFrontmost", "setAttributeValue AXMain",
                                              "performAction AXRaise", "post 1", "post 2"}));
  ASSERT_TRUE(saved->pressed);
  EXPECT_EQ(saved->pressed->control, el("ok"));
  EXPECT_FALSE(saved->pressed->menuBefore);
  EXPECT_EQ(saved->raised, (std::pair{pid_t{50001}, el("win")}));
}

TEST_F(Deliveries, APressAtAPlaceProvesItsRegion) {
  takeInput();
  Rect region{.height = 20, .width = 60, .x = 20, .y = 50};
  window->regions["ax-1"] = KeptRegion{region, kFrame, "D", {}, {}};
  Delivery v = delivery();
  v.foreground = true;
  // Lies inside the region: 40 to 44 within 20 to 80 across, and 58 to 62 within 50 to 70 down.
  v.place = Place{Rect{.height = 4, .width = 4, .x = 40, .y = 58}, region};
  EXPECT_EQ(deliver(d, v), Delivered(Report::delivered({}, {}, true)));
  EXPECT_EQ(presses, 1);

  desktop.clearLog();
  // The kept digest is still "D", so the region no longer matches. The window may already have
  // been raised by then, hence only posts are ruled out below.
  digestNow = "repainted";
  EXPECT_EQ(deliver(d, v), refusedBy(Reason::regionChanged));
  EXPECT_EQ(presses, 1);
  for (const auto& act : acts()) EXPECT_NE(act.rfind("post", 0), 0u) << "nothing was posted";

  // The digest is still the changed one, so getting `unsupported` shows that the intent is turned
  // down before the mismatch is reported.
  v.intent = Intent::of(Intent::Kind::select);
  EXPECT_EQ(deliver(d, v), refusedBy(Reason::unsupported));
}

TEST_F(Deliveries, AClickTheUserInterruptsIsNotPosted) {
  takeInput();
  // The user types while the app is being brought forward, after `deliver` has done its own
  // checks. The click itself has to notice and stop before AXMain, AXRaise and the posts.
  desktop.onSet(desktop.application(50001), "AXFrontmost", [](sim::Desktop& s, const platform::Value&) {
    s.input(platform::event_type::keyDown);
    return platform::AXError::success;
  });
  clock.advance(0.01);
  Delivery v = delivery();
  v.foreground = true;
  EXPECT_EQ(deliver(d, v), refusedBy(Reason::memberActive));
  EXPECT_EQ(acts(), (std::vector<std::string>{"setAttributeValue AXFrontmost"}));
  EXPECT_TRUE(saved->raised) << "aim records the raise before it raises";
}

}  // namespace
}  // namespace adapter
