// The built adapter's input requests on the bundled scene: take, point, click
// and put-back over real pipes, and what the simulated desktop saw of them.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;

// Runs the built adapter as a child process and compares its JSON answers with the expected ones.
// pointer() writes point and click requests, with the tag also choosing the name of the body.
// InputProcess works on the bundled scene file, while Delivering brings its own scene and first
// reads a window, because a delivery must quote the key, control, history and revision from that
// reading. One child keeps its state through a whole test, so the order of requests matters, and
// each answer is read before the next request is sent.
std::string pointer(const char* tag, int id, const char* app, int x, int y) {
  return std::string(R"({"_tag":")") + tag + R"(","id":)" + std::to_string(id) + "," + json(tag == std::string("Point") ? "point" : "click").dump() +
         R"(:{"app":")" + app + R"(","at":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
         R"(},"expiresAt":)" + testing::aMinuteFromNow() + "}}";
}

// GoogleTest builds a new fixture for each test, so no take or point carries over from one test to
// another.
struct InputProcess : ::testing::Test {
  testing::Child child{{{"QUORVANDEL_SIM_SCENE", std::string(QV_SOURCE_DIR "/native/window-adapter/demo/scene.json")}}};
  void SetUp() override {
    // Read first, so that this frame is not left in the pipe ahead of the answers.
    child.readFrame();  // the session
    child.send(testing::kOpenRule);
    // A failed assertion in SetUp also keeps the test body from running.
    ASSERT_EQ(child.answer(), json::parse(R"({"_tag":"Excluded","id":1})"));
    // Pointing needs the app known to the adapter: once its window is listed, it is.
    bool listed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ids from 100 up stay clear of the small ids the tests use. Each round needs a new listing,
    // since the window may not be in the first one.
    for (int id = 100; !listed && std::chrono::steady_clock::now() < until; ++id) {
      child.send(R"({"_tag":"List","id":)" + std::to_string(id) + "}");
      // A missing "listing" or "subjects" becomes null here, and looping over null does nothing,
      // so such an answer just leads to another round.
      json listing = child.answer()["listing"];
      for (const auto& s : listing["subjects"]) listed = listed || s["title"] == "Groceries";
    }
    ASSERT_TRUE(listed);
  }
};

// Walks one take from start to end. Each refusal is placed where exactly one condition is unmet,
// so moving a step changes the answer that is expected.
TEST_F(InputProcess, TakePointClickAndPutBack) {
  child.send(R"({"_tag":"PutBack","id":2,"putBack":{"back":"whole","expiresAt":)" + testing::aMinuteFromNow() + "}}");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":2})")) << "no take";
  // The same point succeeds as request 8; here it is refused because no take is held yet.
  child.send(pointer("Point", 3, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"member-active"},"id":3})"));

  child.send(R"({"_tag":"Take","id":4,"take":{"expiresAt":)" + testing::aMinuteFromNow() + R"(,"inputs":1}})");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"member-active"},"id":4})"))
      << "the count the desktop app sent is not the adapter's";
  // No input has been counted so far, so 0 matches where 1 was refused. The refused take before it
  // does not stand in the way.
  child.send(R"({"_tag":"Take","id":5,"take":{"expiresAt":)" + testing::aMinuteFromNow() + R"(,"inputs":0}})");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Taken","id":5})"));

  child.send(pointer("Click", 6, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"region-changed"},"id":6})"))
      << "no point before the click";
  // The coordinates are the ones that work for the notes app; only the app id differs.
  child.send(pointer("Point", 7, "com.google.chrome", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"region-changed"},"id":7})"))
      << "the window there is another app's";
  child.send(pointer("Point", 8, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Pointed","id":8})"));
  // Same app and same place as the point just accepted, which is what lets this click through.
  child.send(pointer("Click", 9, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Clicked","id":9})"));
  // An exact repeat of request 9. The first click used up the point, so another click needs
  // another point.
  child.send(pointer("Click", 10, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"region-changed"},"id":10})"))
      << "one click per point";

  child.send(R"({"_tag":"PutBack","id":11,"putBack":{"back":"whole","expiresAt":)" + testing::aMinuteFromNow() + "}}");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":11})"));
  // With the take already ended, this gets the same empty list as the put-back sent before any
  // take.
  child.send(R"({"_tag":"PutBack","id":12,"putBack":{"back":"whole","expiresAt":)" + testing::aMinuteFromNow() + "}}");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":12})")) << "the take ended";
  child.closeInput();
  EXPECT_EQ(child.wait(), 0);
}

// An expiry of 1 is long past. The count of 0 would be accepted, as in the test above, so the
// expiry alone causes the refusal.
TEST_F(InputProcess, AnExpiredTakeIsRefused) {
  child.send(R"({"_tag":"Take","id":2,"take":{"expiresAt":1,"inputs":0}})");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"member-active"},"id":2})"));
}

// A window with a button, a text field and a slider; the field's value is what a set writes.
const char* kScene = R"({
  "frontmost": 50001,
  "apps": [
    {"pid": 50001, "bundleId": "com.example.notes", "name": "Notes", "bundlePath": "/Applications/Notes.app",
     "element": {"role": "AXApplication", "refs": {"AXMainWindow": "plan", "AXFocusedWindow": "plan"}, "children": [
       {"tag": "plan", "role": "AXWindow", "attributes": {"AXTitle": "Plan", "AXSubrole": "AXStandardWindow",
        "AXMain": true, "AXMinimized": false, "AXModal": false, "AXPosition": {"point": [100, 100]},
        "AXSize": {"size": [400, 300]}},
        "children": [
          {"tag": "save", "role": "AXButton", "actions": ["AXPress"], "attributes": {"AXTitle": "Save",
           "AXPosition": {"point": [110, 110]}, "AXSize": {"size": [80, 24]}}},
          {"tag": "name", "role": "AXTextField", "settable": ["AXValue"], "attributes": {"AXValue": "draft",
           "AXPosition": {"point": [110, 150]}, "AXSize": {"size": [200, 24]}}},
          {"tag": "zoom", "role": "AXSlider", "settable": ["AXValue"], "attributes": {"AXValue": 1.0,
           "AXPosition": {"point": [110, 190]}, "AXSize": {"size": [200, 24]}}}]}]}}
  ],
  "windows": [{"number": 7, "pid": 50001, "bounds": [100, 100, 400, 300]}]
})";

// A plain helper and not a fixture, so each test creates it and must check readPlan() first. That
// call fills `key` and `reading`, which keyOf() and deliver() depend on.
struct Delivering : testing::ControlledChild {
  Delivering() : ControlledChild(kScene) {}
  json reading;
  std::string key;

  json answer() { return child.answer(); }
  // Lists until the window is there, then reads it.
  bool readPlan() {
    child.send(testing::kOpenRule);
    // Reports failure by its result, because ASSERT macros can only be used in functions returning
    // void.
    if (answer()["_tag"] != "Excluded") return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int id = 100; key.empty() && std::chrono::steady_clock::now() < until; ++id) {
      child.send(R"({"_tag":"List","id":)" + std::to_string(id) + "}");
      json listing = answer()["listing"];
      // Matched by title; the subject key is made by the adapter and cannot be written into the
      // test.
      for (const auto& s : listing["subjects"])
        if (s["title"] == "Plan") key = s["subject"];
    }
    child.send(R"({"_tag":"Read","id":2,"read":{"app":"com.example.notes","budget":{"chars":200,"controls":50,)"
               R"("text":50},"detail":"full","subject":")" + key + R"("}})");
    reading = answer()["reading"];
    // If the window never appeared, the read above went out with an empty subject, and the empty
    // key makes this false.
    return !key.empty() && reading.is_object();
  }
  // Finds a control by name or by value. The button is found by its title "Save", the text field
  // by its content "draft", as the scene gives it no title. The first match wins, and no match
  // gives "".
  std::string keyOf(const std::string& name) {
    for (const auto& c : reading["controls"])
      if (c.value("name", "") == name || c.value("value", "") == name) return c.value("control", "");
    return "";
  }
  // `intent` and `revision` are pasted in as raw JSON, so a press is passed with its quotes, as
  // "press", and a revision as 99. An empty `revision` means the one from the reading.
  json deliver(int id, const std::string& control, const std::string& intent, bool foreground = false,
               const std::string& revision = "") {
    // dump() writes history, member input and revision back just as they were read, with strings
    // quoted and numbers bare.
    child.send(R"({"_tag":"Deliver","id":)" + std::to_string(id) + R"(,"delivery":{"app":"com.example.notes",)"
               R"("control":")" + control + R"(","expiresAt":)" + testing::aMinuteFromNow() + R"(,"foreground":)" +
               (foreground ? "true" : "false") + R"(,"history":)" + reading["history"].dump() +
               R"(,"intent":)" + intent + R"(,"memberInput":)" + reading["memberInput"].dump() +
               R"(,"revision":)" + (revision.empty() ? reading["revision"].dump() : revision) +
               R"(,"subject":")" + key + R"("}})");
    return answer();
  }
};

// Two deliveries succeed, then four are refused, each for one changed detail: the intent, the
// control, the revision or the foreground flag.
TEST(DeliverProcess, BackgroundInputsReachTheirControls) {
  Delivering adapter;
  ASSERT_TRUE(adapter.readPlan());
  std::string save = adapter.keyOf("Save"), name = adapter.keyOf("draft");
  ASSERT_FALSE(save.empty()) << adapter.reading.dump();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(adapter.deliver(3, save, R"("press")"),
            json::parse(R"({"_tag":"Delivered","id":3,"report":{"result":"delivered"}})"));
  // The spaces around the word are deliberate: the read at the end expects them unchanged.
  EXPECT_EQ(adapter.deliver(4, name, R"({"set":" Monday "})"),
            json::parse(R"({"_tag":"Delivered","id":4,"report":{"result":"delivered"}})"));
  // The scene gives the button a press action but no settable value, so a set is unsupported
  // there.
  EXPECT_EQ(adapter.deliver(5, save, R"({"set":"x"})"),
            json::parse(R"({"_tag":"Delivered","id":5,"report":{"reason":"unsupported","result":"refused"}})"));
  EXPECT_EQ(adapter.deliver(6, "ax-999", R"("press")"),
            json::parse(R"({"_tag":"Delivered","id":6,"report":{"reason":"detached-control","result":"refused"}})"));
  // Same control and intent as request 3, but with a revision that is not the one read.
  EXPECT_EQ(adapter.deliver(7, save, R"("press")", false, "99"),
            json::parse(R"({"_tag":"Delivered","id":7,"report":{"reason":"region-changed","result":"refused"}})"));
  EXPECT_EQ(adapter.deliver(8, save, R"("press")", true),
            json::parse(R"({"_tag":"Delivered","id":8,"report":{"reason":"member-active","result":"refused"}})"))
      << "in front only under a take";
  // Read afresh, because `adapter.reading` still holds the field's value from before the set.
  adapter.child.send(R"({"_tag":"Read","id":9,"read":{"app":"com.example.notes","budget":{"chars":200,)"
                     R"("controls":50,"text":50},"detail":"full","subject":")" + adapter.key + R"("}})");
  json again = adapter.answer()["reading"];
  bool written = false;
  for (const auto& c : again["controls"]) written = written || c.value("value", "") == " Monday ";
  EXPECT_TRUE(written) << again.dump();
}

// The same foreground press that is refused without a take goes through under one.
TEST(DeliverProcess, AForegroundPressClicksAndThePutBackRestores) {
  Delivering adapter;
  ASSERT_TRUE(adapter.readPlan());
  std::string save = adapter.keyOf("Save");
  // Must come before the foreground delivery, which is refused while nothing is saved.
  adapter.child.send(R"({"_tag":"Take","id":3,"take":{"expiresAt":)" + testing::aMinuteFromNow() + R"(,"inputs":0}})");
  ASSERT_EQ(adapter.answer(), json::parse(R"({"_tag":"Taken","id":3})"));
  // The report carries "raised" here, unlike the background press, whose report holds only the
  // result.
  EXPECT_EQ(adapter.deliver(4, save, R"("press")", true),
            json::parse(R"({"_tag":"Delivered","id":4,"report":{"raised":true,"result":"delivered"}})"));
  // An empty "failed" list is the expected result after a real take and a raised window, not only
  // when there was nothing to restore.
  adapter.child.send(R"({"_tag":"PutBack","id":5,"putBack":{"back":"whole","expiresAt":)" +
                     testing::aMinuteFromNow() + "}}");
  EXPECT_EQ(adapter.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":5})"));
}

}  // namespace
}  // namespace adapter
