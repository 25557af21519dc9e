/*
 * Fixes the order and the edges of the checks made before an input. Most tests start from facts
 * that pass, change one or two of them and expect a given reason, so a case with two faults shows
 * which check comes first. Callbacks count or flag their calls, which also fixes when a live fact
 * is asked for: the target only after the subject passes, the digest once, the proof before and
 * after the action.
 */
#include "native/window-adapter/input/checks.h"

#include <gtest/gtest.h>

namespace adapter {
namespace {

// Agrees with subject() on history, lifetime, app and input count. Revision 5 is the subject's own
// and not older than the target's re-anchoring at 2, so the unchanged delivery passes.
Delivery delivery() {
  Delivery d;
  d.app = "com.example.notes";
  d.control = "ax-1";
  d.history = "wA.1";
  d.lifetime = "A";
  d.memberInput = 3;
  d.revision = 5;
  d.subject = "wA";
  return d;
}

// The two numbers are the input count and the revision that delivery() repeats. The last flag is
// `background`, which the java cases turn off.
SubjectFacts subject() { return SubjectFacts{"wA.1", "A", "com.example.notes", false, 3, 5, true}; }

// Attached, neither moved nor covered, re-anchored at revision 2 and known to be enabled.
TargetFacts target() { return TargetFacts{Resolution::attached, false, false, 2, false, true}; }

// Cases with two faults show precedence: a wrong history wins over an account, and a moved target
// over a covered one. The revision must lie from 2 to 5, so 6 and 1 are both refused.
TEST(Refusal, InOrderAndTargetOnlyWhenTheSubjectPasses) {
  struct Case {
    const char* what;
    std::function<void(Delivery&, SubjectFacts&, TargetFacts&)> change;
    std::optional<Reason> want;
    // True also for the revision and foreground refusals, so those checks come after the target
    // has been asked for, even where the fault lies in the delivery or the subject.
    bool asksTarget;
  } cases[] = {
      {"passes", [](auto&, auto&, auto&) {}, std::nullopt, true},
      {"history before account", [](Delivery& d, auto&, auto&) { d.history = "wA.2"; d.account = "x"; },
       Reason::documentChanged, false},
      {"lifetime", [](Delivery& d, auto&, auto&) { d.lifetime = "B"; }, Reason::subjectUnavailable, false},
      {"no lifetime is fine", [](Delivery& d, auto&, auto&) { d.lifetime.reset(); }, std::nullopt, true},
      {"withheld", [](auto&, SubjectFacts& s, auto&) { s.withheld = true; }, Reason::excluded, false},
      {"other app", [](Delivery& d, auto&, auto&) { d.app = "x"; }, Reason::excluded, false},
      {"member input", [](Delivery& d, auto&, auto&) { d.memberInput = 4; }, Reason::memberActive, false},
      {"account", [](Delivery& d, auto&, auto&) { d.account = "a"; }, Reason::accountUnknown, false},
      {"detached", [](auto&, auto&, TargetFacts& t) { t = TargetFacts::unresolved(Resolution::detached); },
       Reason::detachedControl, true},
      {"protected resolution",
       [](auto&, auto&, TargetFacts& t) { t = TargetFacts::unresolved(Resolution::isProtected); },
       Reason::excluded, true},
      {"protected", [](auto&, auto&, TargetFacts& t) { t.isProtected = true; }, Reason::excluded, true},
      {"revision never had", [](Delivery& d, auto&, auto&) { d.revision = 6; }, Reason::regionChanged, true},
      {"re-anchored since", [](Delivery& d, auto&, auto&) { d.revision = 1; }, Reason::regionChanged, true},
      {"moved and covered", [](auto&, auto&, TargetFacts& t) { t.moved = true; t.covered = true; },
       Reason::regionChanged, true},
      {"covered", [](auto&, auto&, TargetFacts& t) { t.covered = true; }, Reason::covered, true},
      {"enabled unknown", [](auto&, auto&, TargetFacts& t) { t.enabled.reset(); }, Reason::subjectUnavailable, true},
      {"disabled", [](auto&, auto&, TargetFacts& t) { t.enabled = false; }, Reason::disabled, true},
      {"java in background", [](auto&, SubjectFacts& s, auto&) { s.background = false; }, Reason::needsForeground,
       true},
      {"java in front", [](Delivery& d, SubjectFacts& s, auto&) { s.background = false; d.foreground = true; },
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Fresh facts for each case, so that one change cannot leak into the next.
    Delivery d = delivery();
    SubjectFacts s = subject();
    TargetFacts t = target();
    c.change(d, s, t);
    bool asked = false;
    // The callback returns the changed target and records that it ran. The flag is read in the
    // next statement, once refusal() has returned.
    EXPECT_EQ(refusal(d, s, [&] { asked = true; return t; }), c.want) << c.what;
    EXPECT_EQ(asked, c.asksTarget) << c.what;
  }
}

TEST(LockChecks, TakeLockAndInput) {
  // A take that runs out at 2000 ms and was made when 7 inputs had been counted.
  TakeRequest take{2000, 7};
  EXPECT_EQ(takeRefusal(take, {std::nullopt, 7, false, false}, 1999), std::nullopt);
  EXPECT_EQ(takeRefusal(take, {3, 7, false, false}, 1999), std::nullopt) << "the take in force plays no part";
  // The end is exclusive: 1999 still passes, 2000 does not.
  EXPECT_EQ(takeRefusal(take, {std::nullopt, 7, false, false}, 2000), Reason::memberActive);
  EXPECT_EQ(takeRefusal(take, {std::nullopt, 8, false, false}, 1), Reason::memberActive);
  EXPECT_EQ(takeRefusal(take, {std::nullopt, 7, true, false}, 1), Reason::memberActive);
  // Everything is wrong here at once, the count, the held input, the lock and the time; the device
  // lock is the reason given.
  EXPECT_EQ(takeRefusal(take, {std::nullopt, 8, true, true}, 5000), Reason::deviceLocked);

  EXPECT_EQ(lockRefusal({7, 7, false, false}), std::nullopt);
  // No take in force is refused even at zero inputs: an absent count is not the same as a count of
  // 0.
  EXPECT_EQ(lockRefusal({std::nullopt, 0, false, false}), Reason::memberActive);
  EXPECT_EQ(lockRefusal({7, 7, false, true}), Reason::deviceLocked);
  // The counts agree, so the held input alone causes the refusal.
  EXPECT_EQ(inputRefusal(7, 7, true), Reason::memberActive);
  EXPECT_EQ(inputRefusal(7, 7, false), std::nullopt);
}

// Lambdas hold `this`: never copied.
struct PlaceSetup {
  PlaceSetup() = default;
  // Deleting the copy also leaves the struct without an implicit move, so it stays at the address
  // its probes captured.
  PlaceSetup(const PlaceSetup&) = delete;
  Place place{Rect{.height = 10, .width = 20, .x = 10, .y = 30}, Rect{.height = 50, .width = 100, .x = 0, .y = 0}};
  // Rect lists height, width, x, y: {50, 100, 0, 0} is 100 wide and 50 high. Rectangle, frame,
  // digest and mask equal what the members and probes below report.
  KeptRegion kept{Rect{50, 100, 0, 0}, {{100, 200}, {400, 300}}, "digest", {{"ax-9", Rect{1, 1, 5, 5}}}, {}};
  std::optional<Rect> region = Rect{50, 100, 0, 0};
  std::optional<platform::RectF> frame = platform::RectF{{100, 200}, {400, 300}};
  int digests = 0, masks = 0;
  // Knows only the mask that was kept. Any other key has no bounds, which is how a kept "ax-8"
  // comes to differ.
  PlaceProbes probes{[this](const std::string& key) -> std::optional<Rect> {
                       ++masks;
                       if (key == "ax-9") return Rect{1, 1, 5, 5};
                       return std::nullopt;
                     },
                     [] { return std::optional<TitleBar>(TitleBar{}); },
                     [this] {
                       ++digests;
                       return std::optional<std::string>("digest");
                     }};
  // Reads the members at each call, so a test changes a field and then simply checks again.
  std::optional<Reason> check() { return placeRefusal(place, &kept, region, frame, probes); }
};

// The setup is a separate base because a gtest fixture is abstract until TEST_F supplies its body;
// EveryChangeRefuses needs to build plain setups of its own.
struct PlaceFixture : PlaceSetup, ::testing::Test {};

TEST_F(PlaceFixture, StandsWhenEverythingIsAsKept) {
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(digests, 1);
  EXPECT_EQ(masks, 2) << "standing is asked before and after the digest";
}

TEST_F(PlaceFixture, EdgesOfThePlace) {
  // The region is 100 wide and 50 high at the window's corner.
  place.at = Rect{.height = 10, .width = 20, .x = 80, .y = 40};  // touches the right and bottom edges
  // 80 + 20 = 100 and 40 + 10 = 50, equal to the region's edges, which is still inside; one more
  // in x gives 101.
  EXPECT_EQ(check(), std::nullopt);
  place.at = Rect{.height = 10, .width = 20, .x = 81, .y = 40};
  EXPECT_EQ(check(), Reason::regionChanged);
  // Its position is inside the region, but a place without height has no area to act on.
  place.at = Rect{.height = 0, .width = 20, .x = 10, .y = 40};
  EXPECT_EQ(check(), Reason::regionChanged);
  // In 32 bits this x plus 1 would turn negative and pass as a right edge within 100.
  place.at = Rect{.height = 1, .width = 1, .x = 2147483647, .y = 0};
  EXPECT_EQ(check(), Reason::regionChanged) << "the sums do not wrap";
}

TEST_F(PlaceFixture, EveryChangeRefuses) {
  std::function<void(PlaceSetup&)> changes[] = {
      [](PlaceSetup& f) { f.region.reset(); },
      [](PlaceSetup& f) { f.frame.reset(); },
      [](PlaceSetup& f) { f.region = Rect{50, 101, 0, 0}; },
      [](PlaceSetup& f) { f.kept.rect = Rect{50, 101, 0, 0}; },
      [](PlaceSetup& f) { f.frame->origin.x += 1; },
      [](PlaceSetup& f) { f.kept.masks["ax-8"] = Rect{}; },
      [](PlaceSetup& f) { f.kept.digest = "other"; },
      // The band's bottom at the place's top is not below it.
      [](PlaceSetup& f) { f.kept.titleBar.band = Rect{.height = 10, .width = 500, .x = 0, .y = 20}; },
  };
  // A new setup each time, so each refusal comes from its own change alone.
  for (auto& change : changes) {
    PlaceSetup f;
    change(f);
    EXPECT_EQ(f.check(), Reason::regionChanged);
  }
  // 20 + 9 = 29, one short of the place's top at 30.
  kept.titleBar.band = Rect{.height = 9, .width = 500, .x = 0, .y = 20};
  // The live title bar is made to agree with the kept one, leaving only the band's position to
  // judge.
  probes.titleBar = [this] { return std::optional<TitleBar>(kept.titleBar); };
  EXPECT_EQ(check(), std::nullopt) << "a band just above the place";
  // Same passing facts, but with no kept region to compare them with.
  EXPECT_EQ(placeRefusal(place, nullptr, region, frame, probes), Reason::regionChanged);
}

TEST(ProvedAfter, TheProofGuardsTheAction) {
  int ran = 0;
  std::vector<std::optional<Reason>> proofs{Reason::covered};
  EXPECT_EQ(provedAfter([&] { ++ran; }, [&] { return proofs.front(); }), Reason::covered);
  // A proof that fails at the first asking keeps the action from running at all.
  EXPECT_EQ(ran, 0);
  int asked = 0;
  EXPECT_EQ(provedAfter([&] { ++ran; },
                        [&]() -> std::optional<Reason> {
                          // Passes the first time and fails the second, after the action. A
                          // returned reason therefore does not mean that nothing was done: here
                          // the action ran once.
                          return ++asked == 1 ? std::nullopt : std::optional(Reason::regionChanged);
                        }),
            Reason::regionChanged);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace adapter
