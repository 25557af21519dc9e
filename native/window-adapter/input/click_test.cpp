/*
 * Tests the choice of a click's point and window, the proofs around it and the final post.
 * Callbacks return local variables or scripted lists of answers, so a test can change a fact
 * between two calls of the same function, as when the front app or the window changes halfway.
 * Order is tested by setting several faults at once or by counting what reached the post or the
 * dispatch.
 */
#include "native/window-adapter/input/click.h"

#include <gtest/gtest.h>

#include "native/platform/events.h"

namespace adapter {
namespace {

using platform::Point;
using platform::RectF;

// The window record given to the templates. Tests fill it by position, so the order of the fields
// matters; `onScreen` is left at true.
struct Win {
  std::uint32_t number = 0;
  pid_t pid = 0;
  std::int64_t layer = 0;
  RectF bounds;
  bool onScreen = true;
};

// Taken from the same platform call that clickTarget compares with, so the tests hold whatever the
// levels are.
const std::int64_t kPopUp = platform::windowLevelForKey(platform::window_level_key::popUpMenu);
const std::int64_t kMainMenu = platform::windowLevelForKey(platform::window_level_key::mainMenu);

// Matches on the process and exactly equal bounds. clickTarget passes in only the windows on
// screen and needs exactly one match.
std::vector<Win> matchingFrame(const RectF& frame, pid_t pid, const std::vector<Win>& in) {
  std::vector<Win> out;
  for (const Win& w : in)
    if (w.pid == pid && w.bounds == frame) out.push_back(w);
  return out;
}

TEST(ClickPoint, CentreOfWhatTheClipLeaves) {
  RectF frame{{10, 10}, {20, 10}};
  // 10 + 20 / 2 = 20 and 10 + 10 / 2 = 15.
  EXPECT_EQ(clickPoint(frame, std::nullopt), (Point{20, 15}));
  // The clip cuts x to 10..15, centre 12.5, and leaves y at 10..20.
  EXPECT_EQ(clickPoint(frame, RectF{{0, 0}, {15, 100}}), (Point{12.5, 15}));
  // Less than a point wide, so refused even without a clip.
  EXPECT_EQ(clickPoint(RectF{{10, 10}, {0.5, 10}}, std::nullopt), std::nullopt);
  EXPECT_EQ(clickPoint(frame, RectF{{10, 10}, {0.9, 0.9}}), std::nullopt);
  // The clip starts at x 30, where the frame ends, so the overlap has no width.
  EXPECT_EQ(clickPoint(frame, RectF{{30, 10}, {5, 5}}), std::nullopt) << "touching only";
  EXPECT_EQ(clickPoint(std::nullopt, frame), std::nullopt);
}

TEST(PlacePoint, InsideItsRegionOnly) {
  Place place{Rect{.height = 4, .width = 5, .x = 10, .y = 20}, Rect{.height = 100, .width = 100, .x = 0, .y = 0}};
  // 100 + 10 + 2.5 = 112.5 and 200 + 20 + 2 = 222: the place is relative to the origin given.
  EXPECT_EQ(placePoint(place, {100, 200}), (Point{112.5, 222.0}));
  place.at.width = 0;
  EXPECT_EQ(placePoint(place, {100, 200}), std::nullopt);
  // 10 + 91 = 101 runs past the region's 100; a width of 90 would be the last to fit.
  place.at = Rect{.height = 4, .width = 91, .x = 10, .y = 20};
  EXPECT_EQ(placePoint(place, {100, 200}), std::nullopt);
}

TEST(ClickTarget, FirstWindowAtThePointDecides) {
  RectF frame{{0, 0}, {100, 100}};
  auto targets = [](std::uint32_t n) { return [n](Point) { return n; }; };
  auto owner = [] { return true; };
  // Both records carry number 7 but belong to different processes. The first one settles the
  // matter, so only process 1 can get the window.
  std::vector<Win> windows{{7, 1, 0, frame}, {7, 2, 0, frame}};
  EXPECT_EQ(clickTarget<Win>({5, 5}, frame, 2, false, {}, owner, windows, matchingFrame, targets(7)), std::nullopt)
      << "a later window of the right process is never tried";
  EXPECT_EQ(clickTarget<Win>({5, 5}, frame, 1, false, {}, owner, windows, matchingFrame, targets(7)), 7u);
  // Number 0 stands for no window at the point.
  EXPECT_EQ(clickTarget<Win>({5, 5}, frame, 1, false, {}, owner, windows, matchingFrame, targets(0)), std::nullopt);

  std::vector<Win> twins{{7, 1, 0, frame}, {8, 1, 0, frame}};
  EXPECT_EQ(clickTarget<Win>({5, 5}, frame, 1, false, {}, owner, twins, matchingFrame, targets(7)), std::nullopt)
      << "two windows match the frame";
  // The nearest values outside the accepted layers, 0 to 19.
  for (std::int64_t layer : {20, -1}) {
    std::vector<Win> high{{7, 1, layer, frame}};
    EXPECT_EQ(clickTarget<Win>({5, 5}, frame, 1, false, {}, owner, high, matchingFrame, targets(7)), std::nullopt);
  }

  // In a menu: the menu levels, and the menu frame's centre over the pop-up.
  RectF menu{{10, 10}, {20, 20}};
  std::vector<Win> popUp{{9, 1, kPopUp, RectF{{0, 0}, {50, 50}}}};
  std::vector<Win> mainMenu{{9, 1, kMainMenu, RectF{{0, 0}, {50, 50}}}};
  // Without a menu frame either menu level will do. The control's own frame is absent because this
  // path does not read it.
  EXPECT_EQ(clickTarget<Win>({15, 15}, {}, 1, true, {}, owner, mainMenu, matchingFrame, targets(9)), 9u);
  // The level is right, but the owner callback has the last word.
  EXPECT_EQ(clickTarget<Win>({15, 15}, {}, 1, true, {}, [] { return false; }, popUp, matchingFrame, targets(9)),
            std::nullopt);
  // The menu's centre, (20, 20), lies in the pop-up's bounds and the point lies in the menu.
  EXPECT_EQ(clickTarget<Win>({15, 15}, {}, 1, true, menu, owner, popUp, matchingFrame, targets(9)), 9u);
  // With a menu frame only the pop-up level is accepted.
  EXPECT_EQ(clickTarget<Win>({15, 15}, {}, 1, true, menu, owner, mainMenu, matchingFrame, targets(9)), std::nullopt);
  // (40, 40) is within the window's 0 to 50 but beyond the menu's 10 to 30.
  EXPECT_EQ(clickTarget<Win>({40, 40}, {}, 1, true, menu, owner, popUp, matchingFrame, targets(9)), std::nullopt)
      << "the point outside the menu frame";
}

TEST(HitWindow, ChainHoldsTheControlAndTheWindowStays) {
  std::vector<std::uint32_t> answers;
  // Hands out one scripted answer per call and removes it, so `answers` needs an entry for each
  // call made. 0 becomes no window.
  auto windows = [&]() -> std::optional<std::uint32_t> {
    std::uint32_t n = answers.front();
    answers.erase(answers.begin());
    if (n == 0) return std::nullopt;
    return n;
  };
  auto chain = [](std::vector<int> c) { return [c]() { return std::optional(c); }; };
  auto yes = [] { return true; };
  answers = {7, 7};
  // The control is the last of the chain: its position does not matter, only that it is there.
  EXPECT_EQ(hitWindow<int>(3, chain({5, 4, 3}), yes, windows), 7u);
  answers = {7, 9};
  // The window was 7 before the chain was read and 9 after it.
  EXPECT_EQ(hitWindow<int>(3, chain({5, 4, 3}), yes, windows), std::nullopt);
  answers = {7, 7};
  EXPECT_EQ(hitWindow<int>(3, chain({5, 4}), yes, windows), std::nullopt);
  int fronts = 0;
  // The second answer is never taken here: the front app is asked again before the window is.
  answers = {7, 7};
  EXPECT_EQ(hitWindow<int>(3, chain({3}), [&] { return ++fronts == 1; }, windows), std::nullopt)
      << "the front app changed during the proof";
}

TEST(HandTarget, ChecksInOrderAndAClickOnlyWherePointed) {
  // App, x, y and the time at which the request runs out.
  PointerRequest request{"com.example.notes", 50, 60, 2000};
  std::vector<Win> windows{{7, 501, 0, RectF{{0, 0}, {100, 100}}}};
  bool locked = false, secure = false;
  std::optional<Reason> input;
  std::uint64_t now = 1000;
  std::optional<Point> cursor = Point{50, 60};
  std::vector<std::optional<std::pair<std::optional<std::string>, pid_t>>> fronts;
  std::uint32_t target = 7;
  HandFacts facts{[&] { return locked; },
                  [&] { return input; },
                  Pointed{{50, 60}, 7},
                  [&] { return secure; },
                  [&] { return now; },
                  [&] { return cursor; },
                  [&] {
                    // Gives the scripted fronts in order and repeats the last one, so a single
                    // entry answers both passes of handTarget.
                    auto f = fronts.size() > 1 ? fronts.front() : fronts.back();
                    if (fronts.size() > 1) fronts.erase(fronts.begin());
                    return f;
                  },
                  [&](Point) { return target; }};
  auto run = [&](bool click) {
    // An empty script means the right app is in front. The script is cleared after each run, so it
    // applies to one run only, while the other variables keep their values until changed.
    if (fronts.empty()) fronts = {std::pair{std::optional<std::string>("com.example.notes"), pid_t{501}}};
    auto r = handTarget<Win>(request, click, facts, windows);
    fronts.clear();
    return r;
  };
  auto refused = [](Reason r) { return HandTarget(AdapterError::refusedFor(r)); };
  EXPECT_EQ(run(false), HandTarget(7u));
  EXPECT_EQ(run(true), HandTarget(7u));
  // Both faults are set together to show that the lock is reported before the input.
  input = Reason::memberActive;
  locked = true;
  EXPECT_EQ(run(false), refused(Reason::deviceLocked));
  locked = false;
  EXPECT_EQ(run(false), refused(Reason::memberActive)) << "before the window test";
  input.reset();
  secure = true;
  EXPECT_EQ(run(false), refused(Reason::excluded));
  secure = false;
  // Equal to the request's end, which already counts as expired.
  now = 2000;
  EXPECT_EQ(run(false), HandTarget(AdapterError::of(AdapterError::Kind::unavailable)));
  now = 1000;
  // The process matches the window's, but the bundle identifier is not the requested one.
  fronts = {std::pair{std::optional<std::string>("com.other"), pid_t{501}}};
  EXPECT_EQ(run(false), refused(Reason::regionChanged));
  fronts = {std::pair{std::optional<std::string>("com.example.notes"), pid_t{502}}};
  EXPECT_EQ(run(false), refused(Reason::regionChanged)) << "the window belongs to another app";
  cursor = Point{51, 60};
  EXPECT_EQ(run(true), refused(Reason::regionChanged)) << "the user moved the cursor";
  // With the cursor still a point off, mere pointing passes: the cursor matters only for a click.
  EXPECT_EQ(run(false), HandTarget(7u));
  cursor = Point{50, 60};
  // The window is the same, but the last pointing was one point away from this click.
  facts.pointed = Pointed{{51, 60}, 7};
  EXPECT_EQ(run(true), refused(Reason::regionChanged));
  facts.pointed.reset();
  EXPECT_EQ(run(true), refused(Reason::regionChanged));
  // The identifier stays the same and only the process changes, which the second pass must notice.
  fronts = {std::pair{std::optional<std::string>("com.example.notes"), pid_t{501}},
            std::pair{std::optional<std::string>("com.example.notes"), pid_t{777}}};
  EXPECT_EQ(run(false), refused(Reason::regionChanged)) << "the front app changed between the passes";
}

TEST(HandEvents, OneMoveOrOneClick) {
  // A negative x goes through unchanged. The end time of 0 has no effect, as handEvents reads only
  // the coordinates.
  PointerRequest request{"a", -5, 7, 0};
  EXPECT_EQ(handEvents(request, false), (EventList{{platform::event_type::mouseMoved, {-5, 7}}}));
  EXPECT_EQ(handEvents(request, true), (EventList{{platform::event_type::leftMouseDown, {-5, 7}},
                                                  {platform::event_type::leftMouseUp, {-5, 7}}}));
}

TEST(DispatchClick, LastChecksThenThePost) {
  bool locked = false, secure = false, expired = false, posts = true;
  std::optional<Reason> input;
  std::uint32_t target = 7;
  int posted = 0;
  DispatchFacts facts{[&] { return locked; }, [&] { return input; },   [&] { return secure; },
                      [&] { return expired; }, [&](Point) { return target; },
                      [&](const EventList& events) {
                        // Counts before answering, so events handed to a failing post are counted
                        // too.
                        posted += static_cast<int>(events.size());
                        return posts;
                      }};
  EXPECT_EQ(dispatchClick({1, 1}, 7u, facts), std::nullopt);
  EXPECT_EQ(posted, 2);
  struct Case {
    std::function<void()> change;
    AdapterError want;
  } cases[] = {
      {[&] { locked = true; }, AdapterError::refusedFor(Reason::deviceLocked)},
      {[&] { input = Reason::memberActive; }, AdapterError::refusedFor(Reason::memberActive)},
      {[&] { secure = true; }, AdapterError::refusedFor(Reason::excluded)},
      {[&] { expired = true; }, AdapterError::of(AdapterError::Kind::unavailable)},
      {[&] { target = 9; }, AdapterError::refusedFor(Reason::regionChanged)},
      {[&] { posts = false; }, AdapterError::of(AdapterError::Kind::lost)},
  };
  for (auto& c : cases) {
    // Everything is set back before the change, so each case has a single fault.
    locked = secure = expired = false;
    posts = true;
    input.reset();
    target = 7;
    posted = 0;
    c.change();
    EXPECT_EQ(dispatchClick({1, 1}, 7u, facts), c.want);
    // Only the lost click got as far as the post, with its down and up; the others handed over
    // nothing.
    EXPECT_EQ(posted, c.want.kind == AdapterError::Kind::lost ? 2 : 0);
  }
  // `posts` is still false from the last case, yet the answer is a changed region and not a lost
  // click: the missing window stops it before the post.
  EXPECT_EQ(dispatchClick({1, 1}, std::nullopt, facts), AdapterError::refusedFor(Reason::regionChanged));
}

TEST(CheckedClick, AimThenCheckThenDispatch) {
  int dispatched = 0;
  auto dispatch = [&](Point) -> std::optional<AdapterError> {
    ++dispatched;
    return std::nullopt;
  };
  // The place check would pass, so the error returned is the aim's own.
  EXPECT_EQ(checkedClick([] { return AimResult(AdapterError::refusedFor(Reason::covered)); },
                         [] { return std::optional<Reason>(); }, dispatch),
            AdapterError::refusedFor(Reason::covered));
  EXPECT_EQ(checkedClick([] { return AimResult(Point{1, 1}); },
                         [] { return std::optional<Reason>(Reason::regionChanged); }, dispatch),
            AdapterError::refusedFor(Reason::regionChanged));
  // Neither a failed aim nor a refused place reached the dispatch.
  EXPECT_EQ(dispatched, 0);
  EXPECT_EQ(checkedClick([] { return AimResult(Point{1, 1}); }, [] { return std::optional<Reason>(); }, dispatch),
            std::nullopt);
  EXPECT_EQ(dispatched, 1);
}

}  // namespace
}  // namespace adapter
