// The built adapter on a scene, driven over its control socket: the listing
// after the first exclusions, an app launched and terminated, and change
// notices, each checked on the bytes the program writes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;

const std::string kOk = R"({"ok":true})";

const char* kScene = R"({
  "frontmost": 50001,
  "apps": [
    {"pid": 50001, "bundleId": "com.example.notes", "name": "Notes", "bundlePath": "/Applications/Notes.app",
     "element": {"role": "AXApplication", "children": [
       {"tag": "plan", "role": "AXWindow", "attributes": {"AXTitle": "Plan", "AXSubrole": "AXStandardWindow",
        "AXMain": true, "AXPosition": {"point": [100, 100]}, "AXSize": {"size": [400, 300]}},
        "children": [{"tag": "field", "role": "AXTextField", "attributes": {"AXValue": "draft"}}]}]}},
    {"pid": 50002, "bundleId": "com.example.browser", "name": "Sim Browser", "bundlePath": "/Applications/Sim Browser.app",
     "element": {"role": "AXApplication", "children": [
       {"tag": "docs", "role": "AXWindow", "attributes": {"AXTitle": "Docs", "AXSubrole": "AXStandardWindow",
        "AXDocument": "https://docs.example.com/", "AXPosition": {"point": [0, 0]}, "AXSize": {"size": [800, 600]}}},
       {"tag": "bank", "role": "AXWindow", "attributes": {"AXTitle": "Bank", "AXSubrole": "AXStandardWindow",
        "AXDocument": "https://bank.example/", "AXPosition": {"point": [0, 0]}, "AXSize": {"size": [800, 600]}}}]}}
  ]
})";

const std::string kRule =
    R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":["bank.example"],"hosts":[],"notFromOutside":[],"origins":[]},"id":1})";

struct OnScene : testing::ControlledChild {
  OnScene() : ControlledChild(kScene) {}

  // Lists until the listing satisfies `done` (the desktop app polls the same way).
  json listUntil(const std::function<bool(const json&)>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    json listing;
    for (int id = 100; std::chrono::steady_clock::now() < until; ++id) {
      child.send(R"({"_tag":"List","id":)" + std::to_string(id) + "}");
      json message = answer();
      EXPECT_EQ(message["id"], id);
      listing = message["listing"];
      if (done(listing)) break;
    }
    return listing;
  }

  static std::vector<std::string> titles(const json& listing) {
    std::vector<std::string> out;
    for (const auto& s : listing["subjects"]) out.push_back(s["title"]);
    std::sort(out.begin(), out.end());
    return out;
  }
};

bool complete(const json& listing) { return !listing.contains("partial"); }

TEST(ListingProcess, ListsTheReadableWindowsThenFollowsLaunchesAndTerminations) {
  OnScene adapter;
  ASSERT_TRUE(adapter.control.connected());
  adapter.child.send(kRule);
  EXPECT_EQ(adapter.answer(), json::parse(R"({"_tag":"Excluded","id":1})"));
  json listing = adapter.listUntil(complete);
  EXPECT_EQ(OnScene::titles(listing), (std::vector<std::string>{"Docs", "Plan"}));

  EXPECT_EQ(adapter.control.command(R"({"op":"launch","app":{"pid":50010,"bundleId":"com.example.mail","name":"Mail",)"
                                    R"("element":{"role":"AXApplication","children":[{"tag":"inbox","role":"AXWindow",)"
                                    R"("attributes":{"AXTitle":"Inbox","AXSubrole":"AXStandardWindow"}}]}}})"),
            kOk);
  listing = adapter.listUntil([](const json& l) { return complete(l) && l["subjects"].size() == 3; });
  EXPECT_EQ(OnScene::titles(listing), (std::vector<std::string>{"Docs", "Inbox", "Plan"}));
  std::string inbox;
  for (const auto& s : listing["subjects"])
    if (s["title"] == "Inbox") inbox = s["subject"];

  EXPECT_EQ(adapter.control.command(R"({"op":"terminate","pid":50010})"), kOk);
  listing = adapter.listUntil([](const json& l) { return complete(l) && l["subjects"].size() == 2; });
  EXPECT_EQ(OnScene::titles(listing), (std::vector<std::string>{"Docs", "Plan"}));
  ASSERT_EQ(adapter.notices.size(), 1u);
  EXPECT_EQ(adapter.notices[0].dump(), R"({"_tag":"Changed","change":{"change":"closed","lifetime":")" +
                                           inbox.substr(1) + R"(","subject":")" + inbox + R"("}})");
}

}  // namespace
}  // namespace adapter
