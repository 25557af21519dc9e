// The built adapter reading a window of a scene, over its pipes and its control
// socket: the exact Reading, its picture, a repaint's effect on the kept region, and
// a window destroyed after it was listed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "codec/base64.h"
#include "native/platform/image.h"
#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;

const char* kScene = R"({
  "frontmost": 50001,
  "apps": [
    {"pid": 50001, "bundleId": "com.example.notes", "name": "Notes", "bundlePath": "/Applications/Notes.app",
     "element": {"role": "AXApplication", "refs": {"AXMainWindow": "plan"}, "children": [
       {"tag": "plan", "role": "AXWindow", "attributes": {"AXTitle": "Plan", "AXSubrole": "AXStandardWindow",
        "AXMain": true, "AXMinimized": false, "AXPosition": {"point": [100, 100]}, "AXSize": {"size": [400, 300]}},
        "children": [
          {"role": "AXButton", "actions": ["AXPress"], "attributes": {"AXTitle": "Save",
           "AXPosition": {"point": [110, 110]}, "AXSize": {"size": [80, 24]}}},
          {"role": "AXStaticText", "attributes": {"AXValue": "Monday: plan the week",
           "AXPosition": {"point": [110, 150]}, "AXSize": {"size": [250, 20]}}},
          {"role": "AXTextField", "attributes": {"AXSubrole": "AXSecureTextField", "AXValue": "hunter2",
           "AXPosition": {"point": [110, 180]}, "AXSize": {"size": [200, 24]}}},
          {"tag": "canvas", "role": "AXGroup", "attributes": {
           "AXPosition": {"point": [110, 220]}, "AXSize": {"size": [300, 150]}}}]}]}}
  ],
  "windows": [{"number": 7, "pid": 50001, "bounds": [100, 100, 400, 300]}]
})";

struct OnScene : testing::ControlledChild {
  OnScene() : ControlledChild(kScene) {}

  // The subject key of the window once the listing has it.
  std::string subject() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int id = 100; std::chrono::steady_clock::now() < until; ++id) {
      child.send(R"({"_tag":"List","id":)" + std::to_string(id) + "}");
      json listing = answer()["listing"];
      for (const auto& s : listing["subjects"])
        if (s["title"] == "Plan") return s["subject"];
    }
    return "";
  }

  json read(const std::string& key, int id, const std::string& extra = "") {
    child.send(R"({"_tag":"Read","id":)" + std::to_string(id) +
               R"(,"read":{"app":"com.example.notes","budget":{"chars":200,"controls":50,"text":50},"detail":"full",)"
               R"("subject":")" + key + "\"" + extra + "}}");
    return answer();
  }
};

TEST(ReadProcess, TheReadingOfAListedWindowExactly) {
  OnScene adapter;
  adapter.child.send(testing::kOpenRule);
  ASSERT_EQ(adapter.answer()["_tag"], "Excluded");
  std::string key = adapter.subject();
  ASSERT_FALSE(key.empty());
  json first = adapter.read(key, 2);
  json expected = json::parse(R"({"_tag":"Reading","id":2,"reading":{
    "allows":{"background":true,"image":true,"intents":)" + json(std::vector<std::string>{"expand", "collapse", "select", "reveal", "press", "set"}).dump() + R"(},
    "app":{"id":"com.example.notes","name":"Notes"},
    "controls":[
      {"bounds":{"height":24,"width":80,"x":10,"y":10},"control":"ax-1","found":["accessibility"],"name":"Save","role":"AXButton","state":{"offscreen":false}},
      {"bounds":{"height":24,"width":200,"x":10,"y":80},"control":"ax-2","field":true,"found":["accessibility"],"protected":true,"role":"AXTextField","state":{"offscreen":false}}],
    "covered":{"depth":1,"truncated":false},
    "gaps":[{"bounds":{"height":150,"width":300,"x":10,"y":120},"control":"ax-3","reason":"drawn"}],
    "history":")" + key + R"(.1","inFront":true,"masked":[],"memberInput":0,"revision":0,"state":"live",
    "text":[{"bounds":{"height":20,"width":250,"x":10,"y":50},"text":"Monday: plan the week"}],
    "title":"Plan"}})");
  EXPECT_EQ(first, expected) << first.dump();
  json again = adapter.read(key, 3);
  again["id"] = 2;
  EXPECT_EQ(again, expected);
}

TEST(ReadProcess, APictureAndARepaintInsideItsKeptRegion) {
  OnScene adapter;
  adapter.child.send(testing::kOpenRule);
  adapter.answer();
  std::string key = adapter.subject();
  json pictured = adapter.read(key, 2, R"(,"frame":"if-drawn")");
  ASSERT_TRUE(pictured["reading"].contains("frame")) << pictured.dump();
  EXPECT_EQ(pictured["reading"]["frame"]["crop"], json::parse(R"({"height":300,"width":400,"x":0,"y":0})"));
  auto png = codec::base64::decode(pictured["reading"]["frame"]["png"].get<std::string>());
  ASSERT_TRUE(png);
  auto image = platform::decodePng(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 800u);
  EXPECT_EQ(image->height, 600u);
  std::uint64_t revision = pictured["reading"]["revision"];

  EXPECT_EQ(adapter.read(key, 3, R"(,"frame":"if-drawn")")["reading"]["revision"], revision);
  EXPECT_EQ(adapter.control.command(R"({"op":"repaint","number":7,"area":[150,250,20,20]})"), R"({"ok":true})");
  EXPECT_EQ(adapter.read(key, 4, R"(,"frame":"if-drawn")")["reading"]["revision"], revision + 1);
}

TEST(ReadProcess, AWindowDestroyedAfterListing) {
  OnScene adapter;
  adapter.child.send(testing::kOpenRule);
  adapter.answer();
  std::string key = adapter.subject();
  EXPECT_EQ(adapter.control.command(R"({"op":"set","tag":"plan","attribute":"AXRole","value":"AXGone"})"),
            R"({"ok":true})");
  json gone = adapter.read(key, 2);
  EXPECT_EQ(gone, json::parse(R"({"_tag":"Error","error":"unknown-subject","id":2})"));
  bool closed = false;
  for (const auto& notice : adapter.notices) closed = closed || notice.dump().find("\"closed\"") != std::string::npos;
  EXPECT_TRUE(closed);
  EXPECT_EQ(adapter.read(key, 3), json::parse(R"({"_tag":"Error","error":"unknown-subject","id":3})"));
}

}  // namespace
}  // namespace adapter
