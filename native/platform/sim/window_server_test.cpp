/*
 * Builds one scene of four windows that differ in layer, visibility and desktop role, then checks
 * which numbers each option combination lists, which dictionary keys appear, and which window lies
 * at a point. The windows are numbered front to back, so the expected lists read in stacking
 * order.
 */
#include "native/platform/sim/desktop.h"

#include <gtest/gtest.h>

namespace platform::sim {
namespace {

TEST(Desktop, WindowListOptionsAndDictionaries) {
  Scene scene = Scene::standard();
  scene.windows = {serverWindow(1, 50001, {{0, 0}, {40, 40}}, 25), serverWindow(2, 50001, {{10, 20}, {300, 200}}),
                   serverWindow(3, 50002), serverWindow(4, 50003, {}, std::nullopt)};
  scene.windows[1].name = "Doc";
  scene.windows[2].onScreen = false;
  scene.windows[3].desktopElement = true;
  Desktop desktop(scene);
  auto numbers = [&](std::uint32_t options, std::uint32_t relative) {
    std::vector<std::int64_t> out;
    auto list = desktop.copyWindowInfo(options, relative);
    for (auto& w : *list->asArray()) out.push_back(*w.find(window_key::number)->asInteger());
    return out;
  };
  EXPECT_EQ(numbers(window_list::optionAll, 0), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(numbers(window_list::onScreenOnly | window_list::excludeDesktopElements, 0), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(numbers(window_list::excludeDesktopElements, 0), (std::vector<std::int64_t>{1, 2, 3}));
  // Window 3 lies below too but is off screen, so it drops out without onScreenOnly; window 4
  // stays because desktop elements are not excluded.
  EXPECT_EQ(numbers(window_list::onScreenBelowWindow, 1), (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ(numbers(window_list::onScreenAboveWindow | window_list::includingWindow, 2), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(numbers(window_list::includingWindow, 3), (std::vector<std::int64_t>{3}));

  auto list = desktop.copyWindowInfo(window_list::optionAll, 0);
  const Value& doc = list->asArray()->at(1);
  EXPECT_EQ(*doc.find(window_key::bounds)->find(window_key::boundsWidth), Value(300.0));
  EXPECT_EQ(*doc.find(window_key::name), Value("Doc"));
  EXPECT_EQ(*doc.find(window_key::isOnscreen), Value(true));
  // For an off-screen window the key is missing rather than false, and a window without a layer
  // likewise has no layer key.
  EXPECT_EQ(list->asArray()->at(2).find(window_key::isOnscreen), nullptr);
  EXPECT_EQ(list->asArray()->at(3).find(window_key::layer), nullptr);
  EXPECT_EQ(windowLevelForKey(window_level_key::screenSaver), 1000);

  // AppKit's point is measured up from the bottom of the main display (900 high).
  EXPECT_EQ(desktop.windowNumberAtPoint(Point{0, 900}, 0), 1);   // window 1 covers the origin
  EXPECT_EQ(desktop.windowNumberAtPoint(Point{50, 870}, 1), 2);  // below window 1: window 2 at (50, 30)
  // The converted y is 900 - 5000 = -4100, outside the windows searched, so the answer is 0, which
  // stands for no window.
  EXPECT_EQ(desktop.windowNumberAtPoint(Point{5000, 5000}, 0), 0);
}

}  // namespace
}  // namespace platform::sim
