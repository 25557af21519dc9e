#include "native/platform/sim/desktop.h"
#include "native/platform/sim/test_scene.h"

#include <gtest/gtest.h>

namespace platform::sim {
namespace {

using testing::notesScene;

TEST(Desktop, ActionsSettingAndTheFrontmostApp) {
  Desktop desktop(notesScene());
  Element app = desktop.application(50001);

  Element ok = desktop.element("ok");
  EXPECT_EQ(desktop.copyActionNames(ok).value, Value(Array{Value("AXPress")}));
  EXPECT_EQ(desktop.performAction(ok, "AXPress"), AXError::success);
  EXPECT_EQ(desktop.performAction(ok, "AXCancel"), AXError::actionUnsupported);
  int pressed = 0;
  desktop.onAction(ok, "AXPress", [&](Desktop&) {
    ++pressed;
    return AXError::cannotComplete;
  });
  EXPECT_EQ(desktop.performAction(ok, "AXPress"), AXError::cannotComplete);
  EXPECT_EQ(pressed, 1);

  Element field = desktop.element("field");
  EXPECT_TRUE(desktop.isAttributeSettable(field, "AXValue").value);
  EXPECT_FALSE(desktop.isAttributeSettable(field, "AXEnabled").value);
  EXPECT_EQ(desktop.isAttributeSettable(field, "AXNope").error, AXError::attributeUnsupported);
  EXPECT_EQ(desktop.setAttributeValue(field, "AXValue", Value("bye")), AXError::success);
  EXPECT_EQ(desktop.copyAttributeValue(field, "AXValue").value, Value("bye"));
  EXPECT_EQ(desktop.setAttributeValue(field, "AXEnabled", Value(true)), AXError::attributeUnsupported);

  // Setting AXFrontmost on the app element brings it to the front.
  EXPECT_EQ(desktop.setAttributeValue(app, "AXFrontmost", Value(true)), AXError::success);
  EXPECT_EQ(desktop.frontmostApplication()->processIdentifier(), 50001);
  EXPECT_EQ(desktop.copyAttributeValue(desktop.systemWide(), "AXFocusedApplication").value, Value(app));

  auto log = desktop.messages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().call, "copyAttributeValue");
  EXPECT_EQ(log.back().names, std::vector<std::string>{"AXFocusedApplication"});
}

}  // namespace
}  // namespace platform::sim
