/*
 * Checks how a window's title bar is worked out from its children: the cap around the window
 * buttons, the chrome elements, and the band between the window's top and its content. The first
 * tests pass hand-made children to the functions, while the last runs shownTitleBar against a
 * simulated desktop. Rect values are written as height, width, x, y relative to the window's top
 * left corner; RectF frames hold an origin and then a size.
 */
#include "native/window-adapter/read/title_bar.h"

#include <gtest/gtest.h>

#include "native/window-adapter/read/read_scene_for_test.h"

namespace adapter {
namespace {

using platform::RectF;

WindowChild child(const char* role, std::optional<std::string> subrole, Rect frame,
                  std::optional<std::string> text = std::nullopt) {
  return WindowChild{role, std::move(subrole), std::nullopt, std::move(text), frame};
}

WindowChild closeButton(std::int32_t y = 4) { return child("AXButton", "AXCloseButton", Rect{12, 12, 8, y}); }

const RectF kFrame{{100, 50}, {600, 600}};

TEST(ButtonsCap, AsMuchMarginBelowAsAbove) {
  // The button spans y 4 to 16, and the same margin of 4 below it gives 20.
  EXPECT_EQ(buttonsCap({closeButton()}, kFrame), (ButtonsCap{4, 16, 20}));
  // A cap of 20 does not fit in a window 12.5 high, and the result is the whole number 12.
  EXPECT_EQ(buttonsCap({closeButton()}, RectF{{0, 0}, {600, 12.5}})->cap, 12);
  EXPECT_EQ(buttonsCap({child("AXGroup", std::nullopt, Rect{10, 10, 0, 0})}, kFrame), std::nullopt);
}

TEST(TitleBarWalk, ChromeTheBandAndWhatRemovesIt) {
  auto title = child("AXStaticText", std::nullopt, Rect{14, 100, 200, 3}, "Notes");
  auto content = child("AXSplitGroup", std::nullopt, Rect{548, 600, 0, 52});
  // The content starts at y 52, so the band is 52 high and as wide as the window.
  TitleBar bar = titleBar("Notes", {closeButton(), title, content}, kFrame);
  EXPECT_EQ(bar.elements, (std::vector<ChromeElement>{ChromeElement::of(closeButton()), ChromeElement::of(title)}));
  EXPECT_EQ(bar.band, (Rect{52, 600, 0, 0}));

  // The title above the window's top is no chrome, and it starts above the buttons' end.
  auto high = child("AXStaticText", std::nullopt, Rect{14, 100, 200, -2}, "Notes");
  EXPECT_EQ(titleBar("Notes", {closeButton(), high, content}, kFrame).band, std::nullopt);
  // Another child above the content top removes the band, even below the cap.
  auto other = child("AXButton", std::nullopt, Rect{20, 50, 10, 30});
  // Here y 30 lies below the cap of 20 but above the content's 52.
  EXPECT_EQ(titleBar("Notes", {closeButton(), title, other, content}, kFrame).band, std::nullopt);
  // A child wholly above the window is passed over.
  auto above = child("AXButton", std::nullopt, Rect{20, 50, 10, -40});
  // This button spans y -40 to -20, so it ends before the window's top.
  EXPECT_EQ(titleBar("Notes", {closeButton(), above, content}, kFrame).band, (Rect{52, 600, 0, 0}));
  // No buttons: the title alone.
  EXPECT_EQ(titleBar("Notes", {title, content}, kFrame), (TitleBar{"Notes", {}, std::nullopt}));
}

TEST(KeptTitleBar, OnlyWithABandAndAgreeingTitles) {
  TitleBar scanned{"A", {}, Rect{52, 600, 0, 0}};
  EXPECT_EQ(keptTitleBar("A", "A", scanned), scanned);
  // A changed title drops the scanned band, and the new title comes back alone.
  EXPECT_EQ(keptTitleBar("A", "B", scanned), (TitleBar{"B", {}, std::nullopt}));
  // Two missing titles count as agreeing.
  TitleBar untitled{std::nullopt, {}, Rect{52, 600, 0, 0}};
  EXPECT_EQ(keptTitleBar(std::nullopt, std::nullopt, untitled), untitled);
  EXPECT_EQ(keptTitleBar("A", "A", TitleBar{"A", {}, std::nullopt}), (TitleBar{"A", {}, std::nullopt}));
  EXPECT_TRUE(scansTitleBar(false, 1));
  EXPECT_FALSE(scansTitleBar(true, 1));
  EXPECT_FALSE(scansTitleBar(false, 0));
}

TEST(ShownTitleBar, ReadsTheWindowsChildrenWholeOrNotAtAll) {
  using platform::sim::node;
  using testing::framed;
  // The extra images start at y 250 within the window, below the scroll area's top, so they change
  // the number of children but not where the content begins.
  auto scene = [](int extra) {
    std::vector<platform::sim::NodeSpec> children{
        framed(node("AXButton"), {{112, 54}, {12, 12}}).set("AXSubrole", "AXCloseButton"),
        framed(node("AXStaticText", "title"), {{300, 53}, {100, 14}}).set("AXValue", "Notes"),
        framed(node("AXScrollArea"), {{100, 80}, {400, 270}})};
    for (int i = 0; i < extra; ++i) children.push_back(framed(node("AXImage"), {{100, 300}, {1, 1}}));
    return testing::sceneWith(testing::windowOf(std::move(children)));
  };
  testing::SimDesktop sim(scene(0));
  auto bar = shownTitleBar(sim.at("win"), "Notes", testing::kWindowFrame);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->elements.size(), 2u);
  EXPECT_EQ(bar->elements[1].text, "Notes");
  // The scroll area's top at 80 less the window's top at 50 gives a height of 30.
  EXPECT_EQ(bar->band, (Rect{30, 400, 0, 0}));

  testing::SimDesktop crowded(scene(62));
  EXPECT_EQ(shownTitleBar(crowded.at("win"), "Notes", testing::kWindowFrame), std::nullopt);  // 65 children

  testing::SimDesktop gone(scene(0));
  // The title disappears after the first read of its role, and the scan then gives nothing rather
  // than a bar without its title.
  gone.desktop.afterRead(gone.ref("title"), "AXRole", 1, [&](platform::sim::Desktop& d) { d.remove(gone.ref("title")); });
  EXPECT_EQ(shownTitleBar(gone.at("win"), "Notes", testing::kWindowFrame), std::nullopt);
}

}  // namespace
}  // namespace adapter
