#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::sim {
namespace {

using testing::notesScene;

TEST(Desktop, TellsAValueAGoneElementAndNoAnswerApart) {
  ManualClock clock;
  Desktop desktop(notesScene(), clock);
  Element ok = desktop.element("ok");
  desktop.setMessagingTimeout(desktop.systemWide(), 0.35f);

  auto title = desktop.copyAttributeValue(ok, "AXTitle");
  EXPECT_EQ(title.error, AXError::success);
  EXPECT_EQ(title.value, Value("OK"));
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXValue").error, AXError::attributeUnsupported);
  desktop.setValue(ok, "AXDescription", Value());
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXDescription").error, AXError::noValue);

  // Slow within the timeout: an answer after the wait; beyond it: no answer at the timeout.
  desktop.setAttribute(ok, "AXHelp", Attribute{Value("help"), AXError::success, 0.2});
  double before = clock.uptime();
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXHelp").value, Value("help"));
  EXPECT_NEAR(clock.uptime() - before, 0.2, 1e-9);
  desktop.setLatency(ok, 0.3);
  before = clock.uptime();
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXHelp").error, AXError::cannotComplete);
  EXPECT_NEAR(clock.uptime() - before, 0.35, 1e-6);
  // An element's own timeout wins over the system-wide one.
  desktop.setMessagingTimeout(ok, 1.0f);
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXHelp").error, AXError::success);

  desktop.remove(ok);
  EXPECT_EQ(desktop.copyAttributeValue(ok, "AXTitle").error, AXError::invalidUIElement);
  auto children = desktop.copyAttributeValue(desktop.element("win"), "AXChildren");
  ASSERT_TRUE(children.value.asArray());
  EXPECT_EQ(children.value.asArray()->size(), 1u);  // the button left its parent

  desktop.setTrusted(false);
  EXPECT_EQ(desktop.copyAttributeValue(desktop.element("field"), "AXValue").error, AXError::apiDisabled);
}

TEST(Desktop, BatchedReadsCarryPerAttributeErrorsAndInjectedFaults) {
  ManualClock clock;
  Desktop desktop(notesScene(), clock);
  Element field = desktop.element("field");
  desktop.setValue(field, "AXTitle", Value());
  std::vector<std::string> names{"AXRole", "AXTitle", "AXSubrole", "AXEnabled"};

  auto batch = desktop.copyMultipleAttributeValues(field, names, false);
  ASSERT_EQ(batch.error, AXError::success);
  ASSERT_TRUE(batch.value.asArray());
  auto& values = *batch.value.asArray();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], Value("AXTextField"));
  EXPECT_EQ(values[1], Value(ErrorValue{AXError::noValue}));
  EXPECT_EQ(values[2], Value(ErrorValue{AXError::attributeUnsupported}));
  EXPECT_EQ(values[3], Value(1));  // the wrong type comes through as it is
  EXPECT_EQ(values[3].kind(), Value::Kind::integer);

  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, true).error, AXError::noValue);

  desktop.setBatchLengthDelta(field, -1);
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, false).value.asArray()->size(), 3u);
  desktop.setBatchLengthDelta(field, 2);
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, false).value.asArray()->size(), 6u);

  desktop.setAttribute(field, "AXHelp", Attribute{Value(ErrorValue{AXError::failure, false})});
  auto unreadable = desktop.copyMultipleAttributeValues(field, {"AXHelp"}, false);
  EXPECT_FALSE(unreadable.value.asArray()->front().asError()->readable);

  desktop.setAttribute(field, "AXHelp", Attribute{Value("x"), AXError::cannotComplete});
  auto failed = desktop.copyMultipleAttributeValues(field, {"AXRole", "AXHelp"}, false);
  EXPECT_EQ(failed.value.asArray()->at(1), Value(ErrorValue{AXError::cannotComplete}));

  // One slow attribute makes the whole batch miss the timeout.
  desktop.setMessagingTimeout(desktop.systemWide(), 0.35f);
  desktop.setAttribute(field, "AXHelp", Attribute{Value("x"), AXError::success, 0.5});
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, {"AXRole", "AXHelp"}, false).error, AXError::cannotComplete);
  desktop.remove(field);
  EXPECT_EQ(desktop.copyMultipleAttributeValues(field, names, false).error, AXError::invalidUIElement);
}

TEST(Desktop, ArrayAttributesTheAppElementAndTheElementAtAPoint) {
  Desktop desktop(notesScene());
  Element app = desktop.application(50001);
  Element win = desktop.element("win");
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXWindows").value, Value(Array{Value(win)}));
  EXPECT_EQ(desktop.copyAttributeValue(app, "AXFocusedWindow").value, Value(win));
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXParent").value, Value(app));
  EXPECT_EQ(desktop.pid(win).value, 50001);
  EXPECT_EQ(desktop.application(50001), app);  // the same element every time

  EXPECT_EQ(desktop.attributeValueCount(win, "AXChildren").value, 2);
  EXPECT_EQ(desktop.copyAttributeValues(win, "AXChildren", 1, 5).value, Value(Array{Value(desktop.element("field"))}));
  EXPECT_EQ(desktop.copyAttributeValues(win, "AXChildren", 2, 5).value, Value(Array{}));
  EXPECT_EQ(desktop.copyAttributeValues(win, "AXChildren", 3, 5).error, AXError::illegalArgument);
  EXPECT_EQ(desktop.attributeValueCount(win, "AXTitle").error, AXError::illegalArgument);

  Element ok = desktop.element("ok");
  EXPECT_EQ(desktop.elementAtPosition(app, 130, 155).value, ok);
  EXPECT_EQ(desktop.elementAtPosition(desktop.systemWide(), 130, 155).value, ok);
  EXPECT_EQ(desktop.elementAtPosition(app, 500, 500).value, win);
  EXPECT_EQ(desktop.elementAtPosition(app, 5, 5).error, AXError::noValue);
}

TEST(Desktop, IsSafeToReadFromSeveralThreads) {
  Desktop desktop(notesScene());
  Element field = desktop.element("field");
  std::atomic<int> answered{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        auto batch = desktop.copyMultipleAttributeValues(field, {"AXRole", "AXValue"}, false);
        if (batch.ok() || batch.error == AXError::invalidUIElement) ++answered;
        desktop.copyWindowInfo(window_list::onScreenOnly, 0);
      }
    });
  }
  for (int i = 0; i < 300; ++i) desktop.setValue(field, "AXValue", Value(std::to_string(i)));
  desktop.remove(field);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(answered.load(), 1200);
  EXPECT_GE(desktop.messageCount("copyMultipleAttributeValues"), 1200u);
}

TEST(Desktop, ReadHookMutatesRightAfterTheNthRead) {
  Desktop desktop(notesScene());
  Element win = desktop.element("win");
  desktop.afterRead(win, "AXTitle", 2, [](Desktop& d) { d.setValue(d.element("win"), "AXTitle", Value("Renamed")); });
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXTitle").value, Value("Untitled"));
  auto batch = desktop.copyMultipleAttributeValues(win, {"AXTitle"}, false);
  EXPECT_EQ(batch.value.asArray()->front(), Value("Untitled"));  // the hook runs after this answer
  EXPECT_EQ(desktop.copyAttributeValue(win, "AXTitle").value, Value("Renamed"));
}

}  // namespace
}  // namespace platform::sim
