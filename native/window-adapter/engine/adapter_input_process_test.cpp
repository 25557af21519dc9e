// The built adapter's input requests on the bundled scene: take, point, click
// and put-back over real pipes, and what the simulated desktop saw of them.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "native/window-adapter/engine/control_client.h"
#include "native/window-adapter/engine/test_child.h"

namespace adapter {
namespace {

using nlohmann::json;

const std::string kExclude =
    R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":1})";

std::string later() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + 60000);
}

std::string pointer(const char* tag, int id, const char* app, int x, int y) {
  return std::string(R"({"_tag":")") + tag + R"(","id":)" + std::to_string(id) + "," + json(tag == std::string("Point") ? "point" : "click").dump() +
         R"(:{"app":")" + app + R"(","at":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
         R"(},"expiresAt":)" + later() + "}}";
}

struct InputProcess : ::testing::Test {
  testing::Child child{{{"QUORVANDEL_SIM_SCENE", std::string(QV_SOURCE_DIR "/native/window-adapter/demo/scene.json")}}};
  void SetUp() override {
    child.readFrame();  // the session
    child.send(kExclude);
    ASSERT_EQ(child.answer(), json::parse(R"({"_tag":"Excluded","id":1})"));
  }
};

TEST_F(InputProcess, TakePointClickAndPutBack) {
  child.send(R"({"_tag":"PutBack","id":2,"putBack":{"back":"whole","expiresAt":)" + later() + "}}");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":2})")) << "no take";
  child.send(pointer("Point", 3, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"member-active"},"id":3})"));

  child.send(R"({"_tag":"Take","id":4,"take":{"expiresAt":)" + later() + R"(,"inputs":1}})");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"member-active"},"id":4})"))
      << "the count the desktop app sent is not the adapter's";
  child.send(R"({"_tag":"Take","id":5,"take":{"expiresAt":)" + later() + R"(,"inputs":0}})");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Taken","id":5})"));

  child.send(pointer("Click", 6, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"region-changed"},"id":6})"))
      << "no point before the click";
  child.send(pointer("Point", 7, "com.google.chrome", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"region-changed"},"id":7})"))
      << "the window there is another app's";
  child.send(pointer("Point", 8, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Pointed","id":8})"));
  child.send(pointer("Click", 9, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Clicked","id":9})"));
  child.send(pointer("Click", 10, "com.example.notes", 300, 200));
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"region-changed"},"id":10})"))
      << "one click per point";

  child.send(R"({"_tag":"PutBack","id":11,"putBack":{"back":"whole","expiresAt":)" + later() + "}}");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":11})"));
  child.send(R"({"_tag":"PutBack","id":12,"putBack":{"back":"whole","expiresAt":)" + later() + "}}");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"PutBackDone","failed":[],"id":12})")) << "the take ended";
  child.closeInput();
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(InputProcess, AnExpiredTakeIsRefused) {
  child.send(R"({"_tag":"Take","id":2,"take":{"expiresAt":1,"inputs":0}})");
  EXPECT_EQ(child.answer(), json::parse(R"({"_tag":"Error","error":{"refused":"member-active"},"id":2})"));
}

}  // namespace
}  // namespace adapter
