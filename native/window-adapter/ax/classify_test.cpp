#include "native/window-adapter/ax/classify.h"

#include <gtest/gtest.h>

#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {
namespace {

using platform::RectF;

Facts withRole(const char* role) {
  Facts facts;
  facts.role = role;
  return facts;
}

TEST(Roles, SetsHaveTheirSizesAndValuedHoldsTextAndNumeric) {
  EXPECT_EQ(Roles::controls().size(), 33u);
  EXPECT_EQ(Roles::text().size(), 6u);
  EXPECT_EQ(Roles::numeric().size(), 4u);
  EXPECT_EQ(Roles::valued().size(), 17u);
  EXPECT_EQ(Roles::opensMenu().size(), 4u);
  EXPECT_EQ(Roles::structural().size(), 18u);
  EXPECT_EQ(Roles::acting().size(), 6u);
  EXPECT_EQ(Roles::chromeSubroles().size(), 5u);
  EXPECT_EQ(Roles::canvas().size(), 5u);
  for (auto role : Roles::text()) EXPECT_TRUE(Roles::valued().contains(role)) << role;
  for (auto role : Roles::numeric()) EXPECT_TRUE(Roles::valued().contains(role)) << role;
  EXPECT_TRUE(Roles::valued().contains("AXStaticText"));
}

TEST(Classify, SecureFieldIsAFieldControlWithoutChildrenNameOrValue) {
  Facts facts = withRole("AXTextField");
  facts.subrole = "AXSecureTextField";
  facts.title = "Password";
  facts.value = FieldValue::text("hunter2");
  EXPECT_TRUE(isProtected(facts));
  EXPECT_EQ(classify(facts), (Classified{true, {Found::accessibility}, false, true, false}));
  EXPECT_EQ(controlName(facts), std::nullopt);
  EXPECT_EQ(shownValue(facts, true), std::nullopt);
  EXPECT_TRUE(isProtected(withRole("AXSecureTextField")));
}

TEST(Classify, FoundWordsAndFlags) {
  struct Case {
    const char* role;
    bool url;
    std::vector<std::string> actions;
    bool settable;
    Classified expected;
  } cases[] = {
      {"AXLink", false, {"AXPress"}, false, {true, {Found::accessibility}, false, false, true}},
      {"AXLink", true, {}, false, {true, {Found::link, Found::accessibility}, false, false, true}},
      {"AXGroup", false, {"AXShowMenu", "AXPress"}, false, {true, {Found::handler}, false, false, true}},
      {"AXGroup", true, {"AXShowMenu"}, false, {false, {}, false, false, true}},
      {"AXSlider", false, {}, false, {true, {Found::accessibility}, false, false, true}},
      {"AXSlider", false, {}, true, {true, {Found::accessibility}, false, true, true}},
      {"AXStaticText", false, {}, false, {false, {}, true, false, true}},
      {"AXStaticText", false, {"AXPress"}, false, {true, {Found::handler}, true, false, true}},
      {"AXHeading", false, {}, false, {false, {}, true, false, true}},
      {"AXTextArea", false, {}, false, {true, {Found::accessibility}, false, true, false}},
      {"AXSearchField", false, {}, false, {true, {Found::accessibility}, false, true, true}},
  };
  for (const Case& c : cases) {
    Facts facts = withRole(c.role);
    if (c.url) facts.url = "https://example.com/";
    facts.actions = c.actions;
    facts.valueSettable = c.settable;
    EXPECT_EQ(classify(facts), c.expected) << c.role << " url " << c.url;
  }
  EXPECT_EQ(classify(Facts{}), (Classified{false, {}, false, false, true}));  // no role
}

TEST(Classify, ReadsWithoutSubrole) {
  EXPECT_FALSE(readsWithoutSubrole(std::nullopt));
  for (const char* role : {"AXSecureTextField", "AXUnknown", "AXTextField", "AXSlider", "AXStaticText", "AXCheckBox"})
    EXPECT_FALSE(readsWithoutSubrole(std::string(role))) << role;
  for (const char* role : {"AXGroup", "AXButton", "AXWindow", ""}) EXPECT_TRUE(readsWithoutSubrole(std::string(role))) << role;
}

TEST(Classify, NamesFallThroughBlankTextAndKeepSurroundingSpaces) {
  Facts facts = withRole("AXButton");
  facts.title = " \t\n\u00a0\u3000";
  facts.label = "  Save ";
  EXPECT_EQ(nonEmpty(facts.title), std::nullopt);
  EXPECT_EQ(controlName(facts), "  Save ");
  facts.title = " OK ";
  EXPECT_EQ(controlName(facts), " OK ");

  Facts text = withRole("AXStaticText");
  text.value = FieldValue::text("Hello");
  EXPECT_EQ(controlName(text), "Hello");
  text.value = FieldValue::text("   ");
  EXPECT_EQ(controlName(text), std::nullopt);
  text.value = FieldValue::number(4);
  EXPECT_EQ(controlName(text), std::nullopt);
}

TEST(Classify, ShownValue) {
  Facts popUp = withRole("AXPopUpButton");
  popUp.value = FieldValue::text("Large");
  EXPECT_EQ(shownValue(popUp, false), "Large");
  Facts button = withRole("AXButton");
  button.value = FieldValue::text("x");
  EXPECT_EQ(shownValue(button, false), std::nullopt);
  Facts roleless;
  roleless.value = FieldValue::text("x");
  EXPECT_EQ(shownValue(roleless, false), std::nullopt);

  Facts slider = withRole("AXSlider");
  slider.value = FieldValue::number(2.0);
  EXPECT_EQ(shownValue(slider, true), "2");
  slider.value = FieldValue::number(2.5);
  EXPECT_EQ(shownValue(slider, true), "2.5");
  slider.value = std::nullopt;
  EXPECT_EQ(shownValue(slider, true), std::nullopt);
}

TEST(Classify, ControlStateOfChecksExpansionAndSelection) {
  auto checked = [](const char* role, std::optional<FieldValue> value, std::optional<std::string> mark = {}) {
    Facts facts = withRole(role);
    facts.value = value;
    facts.markChar = mark;
    return controlState(facts, false, false).checked;
  };
  EXPECT_EQ(checked("AXCheckBox", FieldValue::number(0)), Checked::off);
  EXPECT_EQ(checked("AXCheckBox", FieldValue::number(1)), Checked::on);
  EXPECT_EQ(checked("AXSwitch", FieldValue::number(0.5)), Checked::mixed);
  EXPECT_EQ(checked("AXCheckBox", FieldValue::text("1")), std::nullopt);
  EXPECT_EQ(checked("AXMenuItem", std::nullopt, ""), Checked::off);
  EXPECT_EQ(checked("AXMenuItem", std::nullopt, "\u2713"), Checked::on);
  EXPECT_EQ(checked("AXMenuItem", std::nullopt), std::nullopt);
  EXPECT_EQ(checked("AXButton", FieldValue::number(1)), std::nullopt);

  Facts triangle = withRole("AXDisclosureTriangle");
  triangle.value = FieldValue::number(0);
  triangle.expanded = true;
  EXPECT_EQ(expandedState(triangle), false);
  Facts row = withRole("AXRow");
  row.disclosing = true;
  EXPECT_EQ(expandedState(row), true);
  row.expanded = false;
  EXPECT_EQ(expandedState(row), false);

  Facts radio = withRole("AXRadioButton");
  radio.value = FieldValue::number(1);
  radio.selected = false;
  EXPECT_EQ(selectedState(radio, false), true);
  EXPECT_EQ(selectedState(radio, true), std::nullopt);

  Facts item = withRole("AXButton");
  item.enabled = false;
  item.focused = true;
  item.selected = true;
  ControlState outside = controlState(item, true, false);
  EXPECT_TRUE(outside.disabled);
  EXPECT_TRUE(outside.focused);
  EXPECT_EQ(outside.offscreen, true);
  EXPECT_EQ(outside.selected, true);
  ControlState inMenu = controlState(item, true, true);
  EXPECT_EQ(inMenu.offscreen, std::nullopt);
  EXPECT_EQ(inMenu.selected, std::nullopt);
  EXPECT_TRUE(controlState(withRole("AXButton"), std::nullopt, false).isEmpty());
}

TEST(Classify, OffscreenAndDrawnBounds) {
  const RectF clip{{100, 100}, {200, 100}};
  struct Case {
    RectF frame;
    std::optional<bool> offscreen;
  } cases[] = {
      {{{120, 120}, {10, 10}}, false},
      {{{150, 150}, {0, 10}}, true},     // zero width, inside the clip
      {{{300, 120}, {20, 10}}, true},    // touches the right edge only
      {{{120, 200}, {10, 10}}, true},    // touches the bottom edge only
      {{{0, 0}, {50, 50}}, true},        // far away
      {{{290, 190}, {20, 20}}, false},   // overlaps a corner
      {{{150, 150}, {-10, 10}}, true},   // negative width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isOffscreen(c.frame, clip), c.offscreen) << c.frame.origin.x << "," << c.frame.origin.y;
  }
  EXPECT_EQ(isOffscreen(std::nullopt, clip), std::nullopt);
  EXPECT_EQ(isOffscreen(clip, std::nullopt), std::nullopt);

  platform::Point origin{100, 100};
  // Half outside the clip: the visible half, relative to the window origin.
  EXPECT_EQ(drawnBounds(RectF{{250, 120}, {100, 20}}, clip, origin), (Rect{20, 50, 150, 20}));
  // Rounded, not enclosed.
  EXPECT_EQ(drawnBounds(RectF{{120.4, 120.6}, {10.4, 10.5}}, clip, origin), (Rect{11, 10, 20, 21}));
  EXPECT_EQ(drawnBounds(RectF{{300, 120}, {20, 10}}, clip, origin), std::nullopt);
  EXPECT_EQ(drawnBounds(std::nullopt, clip, origin), std::nullopt);
}

TEST(AnchorStep, StructuralRolesOnlyAndRowsCarryTheirIndex) {
  Facts row = withRole("AXRow");
  row.index = 4;
  EXPECT_EQ(anchorStep(7, row), (Step<int>{7, 4}));
  Facts cell = withRole("AXCell");
  cell.index = 4;
  EXPECT_EQ(anchorStep(7, cell), (Step<int>{7, std::nullopt}));
  EXPECT_EQ(anchorStep(7, withRole("AXButton")), std::nullopt);
  EXPECT_EQ(anchorStep(7, Facts{}), std::nullopt);
}

}  // namespace
}  // namespace adapter
