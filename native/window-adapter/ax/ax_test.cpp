#include "native/window-adapter/ax/ax.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "native/window-adapter/ax/sim_scene_for_test.h"

namespace adapter {
namespace {

using platform::AXError;
using platform::Value;
using platform::sim::node;
using platform::sim::NodeSpec;
using testing::SimDesktop;
using testing::sceneWith;

NodeSpec smallWindow() {
  return platform::sim::window("Notes", {{0, 0}, {400, 300}}, "win")
      .child(node("AXButton", "ok").set("AXTitle", "OK").set("AXEnabled", true).action("AXPress"))
      .child(node("AXStaticText", "label").set("AXValue", "Name").set("AXEnabled", 1));
}

// Every reader's answer when no message may be sent.
void expectUnavailable(SimDesktop& sim, MissingWindows windows) {
  Element ok = sim.at("ok");
  EXPECT_TRUE(AX::value(ok, "AXTitle").isTimedOut());
  EXPECT_TRUE(AX::flag(ok, "AXEnabled").isTimedOut());
  EXPECT_TRUE(AX::many(ok, {"AXRole"}).isTimedOut());
  EXPECT_TRUE(AX::count(ok, "AXChildren").isTimedOut());
  EXPECT_TRUE(AX::elements(sim.at("win"), "AXChildren", 0, 5).isTimedOut());
  EXPECT_TRUE(AX::parent(ok).isTimedOut());
  EXPECT_TRUE(AX::actions(ok).isTimedOut());
  EXPECT_FALSE(AX::settable(ok, "AXTitle"));
  EXPECT_EQ(std::get<MissingWindows>(AX::windows(sim.at("app"))), windows);
}

TEST(AXBudget, SpentBudgetSendsNothingAndTheDeadlineItselfIsSpent) {
  SimDesktop sim(sceneWith(smallWindow()));
  AX::begin(0, false);
  expectUnavailable(sim, MissingWindows::deadline);
  EXPECT_EQ(sim.sent(), 0u);

  AX::setDeadline(sim.clock.uptime());
  EXPECT_FALSE(AX::available());
  AX::setDeadline(sim.clock.uptime() + 0.001);
  EXPECT_TRUE(AX::available());
  EXPECT_EQ(AX::lastMessage(10.0), 10.0 - 0.3499999940395355);
}

TEST(AXBudget, SlowAnswersSpendTheBudget) {
  SimDesktop sim(sceneWith(smallWindow()));
  sim.desktop.setLatency(sim.ref("ok"), 0.3);
  AX::begin(0.5, false);
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isOk());  // answered at +0.3
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isOk());  // asked at +0.3, answered at +0.6
  std::size_t sent = sim.sent();
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isTimedOut());
  EXPECT_EQ(sim.sent(), sent);
}

TEST(AXBudget, AnAppSlowerThanTheMessagingTimeoutGivesNoAnswer) {
  SimDesktop sim(sceneWith(smallWindow()));
  sim.desktop.setLatency(sim.ref("ok"), 0.5);
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isTimedOut());
  EXPECT_TRUE(AX::many(sim.at("ok"), {"AXRole", "AXTitle"}).isTimedOut());
  EXPECT_TRUE(AX::value(sim.at("label"), "AXValue").isOk());  // the budget is still there
}

TEST(AXBudget, SecureInputSticksUntilBeginOrReadThrough) {
  SimDesktop sim(sceneWith(smallWindow()));
  sim.desktop.setSecureInput(true);
  expectUnavailable(sim, MissingWindows::secureInput);
  EXPECT_TRUE(AX::sawSecureInput());
  sim.desktop.setSecureInput(false);
  EXPECT_FALSE(AX::available());  // still seen
  EXPECT_EQ(std::get<MissingWindows>(AX::windows(sim.at("app"))), MissingWindows::secureInput);

  sim.desktop.setSecureInput(true);
  AX::readThroughSecureInput();
  EXPECT_FALSE(AX::sawSecureInput());
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isOk());

  AX::begin(2.2, true);
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isOk());
  AX::begin(2.2, false);
  EXPECT_TRUE(AX::value(sim.at("ok"), "AXTitle").isTimedOut());
}

TEST(AXBudget, EachThreadHasItsOwnAndANewThreadHasNoLimit) {
  SimDesktop sim(sceneWith(smallWindow()));
  AX::begin(0, false);
  bool limitless = false, read = false, stillRead = false, afterSecure = true;
  std::thread([&] {
    limitless = std::isinf(AX::deadline()) && AX::deadline() > 0;
    read = AX::value(sim.at("ok"), "AXTitle").isOk();
    sim.clock.advance(1e7);
    stillRead = AX::value(sim.at("ok"), "AXTitle").isOk();
    sim.desktop.setSecureInput(true);
    afterSecure = AX::value(sim.at("ok"), "AXTitle").isOk();
    sim.desktop.setSecureInput(false);
  }).join();
  EXPECT_TRUE(limitless);
  EXPECT_TRUE(read);
  EXPECT_TRUE(stillRead);
  EXPECT_FALSE(afterSecure);
  EXPECT_FALSE(AX::available());  // this thread's budget was untouched
}

// What each reader makes of each answer of the app.
TEST(AXReaders, OutcomeOfEachErrorCode) {
  struct Case {
    AXError error;
    FetchKind value, flag, count, parent, actions;
  } cases[] = {
      {AXError::noValue, FetchKind::ok, FetchKind::timedOut, FetchKind::ok, FetchKind::ok, FetchKind::ok},
      {AXError::attributeUnsupported, FetchKind::ok, FetchKind::ok, FetchKind::ok, FetchKind::ok, FetchKind::ok},
      {AXError::cannotComplete, FetchKind::timedOut, FetchKind::timedOut, FetchKind::timedOut, FetchKind::timedOut,
       FetchKind::timedOut},
      {AXError::failure, FetchKind::timedOut, FetchKind::timedOut, FetchKind::timedOut, FetchKind::timedOut,
       FetchKind::ok},
  };
  for (const Case& c : cases) {
    NodeSpec target = node("AXButton", "t");
    for (const char* attribute : {"AXTitle", "AXEnabled", "AXChildren", "AXParent"}) target.fail(attribute, c.error);
    target.actionsError = c.error;
    SimDesktop sim(sceneWith(platform::sim::window("W", {{0, 0}, {10, 10}}).child(target)));
    Element t = sim.at("t");
    SCOPED_TRACE(static_cast<int>(c.error));
    auto value = AX::value(t, "AXTitle");
    EXPECT_EQ(value.kind(), c.value);
    if (value.isOk()) {
      EXPECT_TRUE(value.value().isNone());
    }
    auto flag = AX::flag(t, "AXEnabled");
    EXPECT_EQ(flag.kind(), c.flag);
    if (flag.isOk()) {
      EXPECT_EQ(flag.value(), std::nullopt);
    }
    auto count = AX::count(t, "AXChildren");
    EXPECT_EQ(count.kind(), c.count);
    if (count.isOk()) {
      EXPECT_EQ(count.value(), 0);
    }
    auto parent = AX::parent(t);
    EXPECT_EQ(parent.kind(), c.parent);
    if (parent.isOk()) {
      EXPECT_EQ(parent.value(), std::nullopt);
    }
    auto actions = AX::actions(t);
    EXPECT_EQ(actions.kind(), c.actions);
    if (actions.isOk()) {
      EXPECT_TRUE(actions.value().empty());
    }
    EXPECT_FALSE(AX::settable(t, "AXTitle"));
  }
}

TEST(AXReaders, GoneElementAndGoodAnswers) {
  SimDesktop sim(sceneWith(smallWindow()));
  Element ok = sim.at("ok");
  EXPECT_EQ(AX::string(AX::value(ok, "AXTitle").value()), "OK");
  EXPECT_EQ(AX::flag(ok, "AXEnabled"), Fetch<std::optional<bool>>::ok(true));
  EXPECT_TRUE(AX::flag(sim.at("label"), "AXEnabled").isTimedOut());  // a number is no boolean
  EXPECT_EQ(AX::parent(ok), Fetch<std::optional<Element>>::ok(sim.at("win")));
  EXPECT_EQ(AX::actions(ok), Fetch<std::vector<std::string>>::ok({"AXPress"}));
  EXPECT_EQ(AX::count(sim.at("win"), "AXChildren"), Fetch<std::int64_t>::ok(2));

  sim.desktop.remove(ok.ref);
  EXPECT_TRUE(AX::value(ok, "AXTitle").isGone());
  EXPECT_TRUE(AX::flag(ok, "AXEnabled").isGone());
  EXPECT_TRUE(AX::many(ok, {"AXRole"}).isGone());
  EXPECT_TRUE(AX::count(ok, "AXChildren").isGone());
  EXPECT_TRUE(AX::elements(ok, "AXChildren", 0, 4).isGone());
  EXPECT_TRUE(AX::parent(ok).isGone());
  EXPECT_TRUE(AX::actions(ok).isGone());
  EXPECT_FALSE(AX::settable(ok, "AXTitle"));
}

TEST(AXReaders, SettableFollowsThePlatformAnswer) {
  SimDesktop sim(sceneWith(smallWindow()));
  sim.desktop.setAttribute(sim.ref("ok"), "AXValue", platform::sim::Attribute{Value("v"), AXError::success, 0, true});
  EXPECT_TRUE(AX::settable(sim.at("ok"), "AXValue"));
  EXPECT_FALSE(AX::settable(sim.at("ok"), "AXTitle"));
}

TEST(AXMany, PerAttributeErrors) {
  struct Case {
    const char* name;
    std::function<void(NodeSpec&)> fault;
    FetchKind kind;
    std::vector<std::string> unsupported, failed;
  } cases[] = {
      {"unsupported middle", [](NodeSpec& n) { n.fail("AXTitle", AXError::attributeUnsupported); }, FetchKind::ok,
       {"AXTitle"}, {}},
      {"no value", [](NodeSpec& n) { n.fail("AXTitle", AXError::noValue); }, FetchKind::ok, {}, {}},
      {"cannot complete", [](NodeSpec& n) { n.fail("AXTitle", AXError::cannotComplete); }, FetchKind::timedOut, {}, {}},
      {"failure of a tolerated name", [](NodeSpec& n) { n.fail("AXDescription", AXError::failure); }, FetchKind::ok,
       {}, {"AXDescription"}},
      {"failure of another name", [](NodeSpec& n) { n.fail("AXTitle", AXError::failure); }, FetchKind::timedOut, {},
       {}},
      {"unreadable error value",
       [](NodeSpec& n) { n.set("AXTitle", platform::ErrorValue{AXError::noValue, false}); }, FetchKind::timedOut, {},
       {}},
  };
  for (const Case& c : cases) {
    NodeSpec target = node("AXButton", "t").set("AXTitle", "Go").set("AXDescription", "go");
    c.fault(target);
    SimDesktop sim(sceneWith(platform::sim::window("W", {{0, 0}, {10, 10}}).child(target)));
    std::vector<std::string> unsupported, failed;
    auto answer = AX::many(
        sim.at("t"), {"AXRole", "AXTitle", "AXDescription"},
        [&](const std::string& name) { unsupported.push_back(name); }, {"AXDescription"},
        [&](const std::string& name) { failed.push_back(name); });
    EXPECT_EQ(answer.kind(), c.kind) << c.name;
    EXPECT_EQ(unsupported, c.unsupported) << c.name;
    EXPECT_EQ(failed, c.failed) << c.name;
    if (answer.isOk()) {
      ASSERT_EQ(answer.value().size(), 3u) << c.name;
      EXPECT_EQ(AX::string(answer.value()[0]), "AXButton");
    }
    EXPECT_EQ(sim.desktop.messageCount("copyMultipleAttributeValues"), 1u) << c.name;
  }
}

TEST(AXMany, MiddleValueMissingAndReplyOfTheWrongLength) {
  SimDesktop sim(sceneWith(platform::sim::window("W", {{0, 0}, {10, 10}})
                               .child(node("AXButton", "t").set("AXDescription", "go"))));
  auto answer = AX::many(sim.at("t"), {"AXRole", "AXTitle", "AXDescription"});
  ASSERT_TRUE(answer.isOk());
  ASSERT_EQ(answer.value().size(), 3u);
  EXPECT_TRUE(answer.value()[1].isNone());
  EXPECT_EQ(AX::string(answer.value()[2]), "go");

  for (int delta : {-1, 1}) {
    sim.desktop.setBatchLengthDelta(sim.ref("t"), delta);
    auto wrong = AX::many(sim.at("t"), {"AXRole", "AXTitle", "AXDescription"});
    ASSERT_TRUE(wrong.isOk()) << delta;
    EXPECT_TRUE(wrong.value().empty()) << delta;
  }
}

TEST(AXElements, PagesAndCounts) {
  NodeSpec list = node("AXList", "list");
  for (char i = '0'; i < '5'; ++i) list.child(node("AXStaticText", std::string{'c', i}));
  SimDesktop sim(sceneWith(platform::sim::window("W", {{0, 0}, {10, 10}}).child(list).child(node("AXGroup", "empty"))));
  Element l = sim.at("list");

  auto page = AX::elements(l, "AXChildren", 1, 3);
  ASSERT_TRUE(page.isOk());
  EXPECT_EQ(page.value(), (Nodes{{sim.at("c1"), sim.at("c2"), sim.at("c3")}, 5}));
  EXPECT_EQ(AX::elements(l, "AXChildren", 3, 10).value(), (Nodes{{sim.at("c3"), sim.at("c4")}, 5}));
  EXPECT_EQ(AX::children(l, 1).value(), (Nodes{{sim.at("c0")}, 5}));

  for (auto [start, limit] : {std::pair{5, 3}, std::pair{0, 0}, std::pair{9, 1}, std::pair{0, -2}}) {
    sim.desktop.clearLog();
    EXPECT_EQ(AX::elements(l, "AXChildren", start, limit).value(), (Nodes{{}, 5})) << start << " " << limit;
    EXPECT_EQ(sim.sent(), 1u) << start << " " << limit;
  }
  EXPECT_EQ(AX::children(sim.at("empty"), 10).value(), (Nodes{{}, 0}));
  EXPECT_EQ(AX::elements(l, "AXNoSuchList", 0, 10).value(), (Nodes{{}, 0}));
}

TEST(AXElements, NonElementsAreDroppedAndTheSecondMessageObeysTheBudget) {
  SimDesktop sim(sceneWith(platform::sim::window("W", {{0, 0}, {10, 10}})
                               .child(node("AXGroup", "a"))
                               .child(node("AXGroup", "mixed"))));
  Element mixed = sim.at("mixed");
  sim.desktop.setValue(mixed.ref, "AXChildren", platform::Array{Value(sim.at("a").ref), Value("text"), Value(7)});
  auto page = AX::elements(mixed, "AXChildren", 0, 10);
  ASSERT_TRUE(page.isOk());
  EXPECT_EQ(page.value(), (Nodes{{sim.at("a")}, 3}));

  // The count spends the budget: the page is never asked for.
  sim.desktop.setLatency(mixed.ref, 0.3);
  AX::begin(0.2, false);
  sim.desktop.clearLog();
  EXPECT_TRUE(AX::elements(mixed, "AXChildren", 0, 10).isTimedOut());
  EXPECT_EQ(sim.sent(), 1u);
}

TEST(AXWindows, ListOrReason) {
  SimDesktop sim(sceneWith(smallWindow()));
  Element app = sim.at("app");
  EXPECT_EQ(std::get<std::vector<Element>>(AX::windows(app)), std::vector<Element>{sim.at("win")});

  struct Case {
    const char* name;
    std::function<void(SimDesktop&)> fault;
    std::variant<std::vector<Element>, MissingWindows> expected;
  } cases[] = {
      {"an entry that is no element",
       [](SimDesktop& s) {
         s.desktop.setValue(s.ref("app"), "AXWindows", platform::Array{Value(s.at("win").ref), Value(3)});
       },
       MissingWindows::invalidArray},
      {"no list", [](SimDesktop& s) { s.desktop.setValue(s.ref("app"), "AXWindows", Value("x")); },
       MissingWindows::invalidArray},
      {"unsupported",
       [](SimDesktop& s) {
         s.desktop.setAttribute(s.ref("app"), "AXWindows",
                                platform::sim::Attribute{Value(), AXError::attributeUnsupported});
       },
       std::vector<Element>{}},
      {"no value", [](SimDesktop& s) { s.desktop.setValue(s.ref("app"), "AXWindows", Value()); },
       std::vector<Element>{}},
      {"slow app", [](SimDesktop& s) { s.desktop.setLatency(s.ref("app"), 1.0); }, MissingWindows::cannotComplete},
      {"failure",
       [](SimDesktop& s) {
         s.desktop.setAttribute(s.ref("app"), "AXWindows", platform::sim::Attribute{Value(), AXError::failure});
       },
       MissingWindows::windows},
      {"gone app", [](SimDesktop& s) { s.desktop.terminate(testing::appPid); }, MissingWindows::invalidApplication},
  };
  for (const Case& c : cases) {
    SimDesktop fresh(sceneWith(smallWindow()));
    c.fault(fresh);
    EXPECT_EQ(AX::windows(fresh.at("app")), c.expected) << c.name;
  }
}

TEST(AXConverters, ValuesOfEachKind) {
  EXPECT_EQ(AX::string(Value(platform::Url{"https://example.com/a"})), "https://example.com/a");
  EXPECT_EQ(AX::string(Value(platform::AttributedString{"bold"})), "bold");
  EXPECT_EQ(AX::string(Value(3)), std::nullopt);
  EXPECT_EQ(AX::boolean(Value(0)), false);
  EXPECT_EQ(AX::boolean(Value(2.5)), true);
  EXPECT_EQ(AX::boolean(Value("true")), std::nullopt);
  EXPECT_EQ(AX::integer(Value(7.9)), 7);
  EXPECT_EQ(AX::integer(Value(true)), std::nullopt);
  EXPECT_EQ(AX::integer(Value(1e300)), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(AX::frame(Value(platform::Point{1, 2}), Value(platform::Size{3, 4})),
            (platform::RectF{{1, 2}, {3, 4}}));
  EXPECT_EQ(AX::frame(Value(platform::Point{1, 2}), Value(platform::Point{3, 4})), std::nullopt);
  EXPECT_EQ(AX::fieldValue(Value(true)), FieldValue::number(1));
  EXPECT_EQ(AX::fieldValue(Value(false)), FieldValue::number(0));
  EXPECT_EQ(AX::fieldValue(Value(4)), FieldValue::number(4));
  EXPECT_EQ(AX::fieldValue(Value(platform::Url{"u"})), FieldValue::text("u"));
  EXPECT_EQ(AX::fieldValue(Value()), std::nullopt);
  EXPECT_EQ(AX::element(Value(platform::Element{9})), Element{platform::Element{9}});
  EXPECT_EQ(AX::element(Value("x")), std::nullopt);
}

TEST(Subscribe, RegisteredAlreadyCountsAndAvailabilityIsAskedBeforeEachName) {
  std::vector<std::string> asked;
  auto add = [&](AXError answer) {
    return [&, answer](const std::string& name) {
      asked.push_back(name);
      return answer;
    };
  };
  EXPECT_TRUE(subscribe({"a", "b"}, [] { return true; }, add(AXError::notificationAlreadyRegistered)));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
  asked.clear();
  EXPECT_FALSE(subscribe({"a", "b"}, [] { return false; }, add(AXError::success)));
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(subscribe({"a", "b"}, [] { return true; }, add(AXError::notificationUnsupported)));

  int budget = 1;
  asked.clear();
  EXPECT_TRUE(subscribe({"a", "b", "c"}, [&] { return budget-- > 0; }, add(AXError::success)));
  EXPECT_EQ(asked, (std::vector<std::string>{"a"}));
}

TEST(MissingWindowsWords, ExactlyTheTenCaseNames) {
  for (const char* word : {"identity", "windows", "cannotComplete", "invalidApplication", "invalidArray", "head",
                           "address", "deadline", "secureInput", "listChanged"}) {
    auto reason = missingWindows(word);
    ASSERT_TRUE(reason) << word;
    EXPECT_EQ(rawValue(*reason), word);
  }
  for (const char* word : {"Identity", "secureinput", "", "listChanged ", "none"}) {
    EXPECT_EQ(missingWindows(word), std::nullopt) << word;
  }
}

}  // namespace
}  // namespace adapter
