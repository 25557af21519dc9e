/*
 * Fixes the decisions of plan and clickPlan as tables of intent, facts and wanted result, and
 * checks the parsing of typed numbers. The helpers build a control from a role and its actions
 * with the other facts at their defaults, and each test then sets the facts its rows turn on. Some
 * controls offer two ways at once, so that their row settles which one wins.
 */
#include "native/window-adapter/input/plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace adapter {
namespace {

using K = Intent::Kind;

Facts role(std::string name, std::vector<std::string> actions = {}) {
  Facts facts;
  facts.role = std::move(name);
  facts.actions = std::move(actions);
  return facts;
}

// Takes the flags in another order than PlanInput declares them. offscreen is absent unless given,
// which means unknown.
PlanInput in(Facts facts, bool inMenu = false, bool hasSubmenu = false, std::optional<bool> offscreen = {}) {
  return PlanInput{std::move(facts), offscreen, hasSubmenu, inMenu};
}

// 0x1p4 is 1 times 2 to the 4th, so 16, and the no-break and ideographic spaces are trimmed like
// plain ones. With a space and a line break before 42, the space goes but the line break stays and
// rejects the text. 1e999 overflows, and the text with a NUL inside stops after the 4, short of
// its three bytes.
TEST(TypedNumber, TrimsOnlyBlanksAndReadsOneFiniteNumber) {
  struct Case {
    std::string text;
    std::optional<double> number;
  } cases[] = {
      {" 42\t", 42},       {"0x1p4", 16},     {"-2.5e1", -25},  {"\u00a042\u3000", 42},
      {"4 2", {}},         {"42%", {}},       {"\n42", {}},     {" \n42", {}},
      {"", {}},            {"  ", {}},        {"inf", {}},      {"infinity", {}},
      {"nan", {}},         {"1e999", {}},     {"42\n", {}},     {std::string("4\0002", 3), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(typedNumber(c.text), c.number) << c.text;
}

TEST(Plan, SetWritesFieldsAsSentAndNumbersRead) {
  Facts field = role("AXTextField");
  // The field's value isn't settable yet, so the write can't be done in the background.
  EXPECT_EQ(plan(Intent::setTo(" hi "), in(field)), Plan::refuse(Reason::needsForeground));
  field.valueSettable = true;
  EXPECT_EQ(plan(Intent::setTo(" hi "), in(field)), Plan::setValue(FieldValue::text(" hi ")));

  Facts slider = role("AXSlider");
  slider.valueSettable = true;
  // The blanks that a text field keeps are dropped for a number.
  EXPECT_EQ(plan(Intent::setTo(" 42 "), in(slider)), Plan::setValue(FieldValue::number(42)));
  EXPECT_EQ(plan(Intent::setTo("42%"), in(slider)), Plan::refuse(Reason::unsupported));

  // A settable value doesn't make a button a field.
  Facts button = role("AXButton", {"AXPress"});
  button.valueSettable = true;
  EXPECT_EQ(plan(Intent::setTo("x"), in(button)), Plan::refuse(Reason::unsupported));
  EXPECT_EQ(plan(Intent::openWith("x"), in(field)), Plan::refuse(Reason::unsupported));
}

TEST(Plan, BackgroundTable) {
  // Offers both a press and a settable selection; the press must win.
  Facts radio = role("AXRadioButton", {"AXPress"});
  radio.selected = false;
  radio.selectedSettable = true;
  Facts row = role("AXRow");
  row.selected = false;
  row.selectedSettable = true;
  Facts selectedRow = row;
  selectedRow.selected = true;
  Facts cell = role("AXCell", {"AXPress"});
  cell.selected = false;
  // Its state is known, so selecting makes sense, but neither a press nor a write is offered.
  Facts bare = role("AXCell");
  bare.selected = false;
  // Its state is read from the value, 0 for collapsed, and the settable AXExpanded is there to
  // lose to the press.
  Facts triangle = role("AXDisclosureTriangle", {"AXPress"});
  triangle.value = FieldValue::number(0);
  triangle.expandedSettable = true;
  // Has no expanded fact, so both the state and the write go through disclosing.
  Facts outline = role("AXRow");
  outline.disclosing = false;
  outline.disclosingSettable = true;
  Facts group = role("AXGroup", {"AXPress"});
  group.expanded = true;
  Facts scroller = role("AXButton", {"AXScrollToVisible"});
  // Offers AXPick without AXPress, so the fallback for menu items is used.
  Facts pick = role("AXMenuItem", {"AXPick"});

  struct Case {
    const char* what;
    Intent intent;
    PlanInput input;
    Plan want;
  } cases[] = {
      {"radio presses first", Intent::of(K::select), in(radio), Plan::perform("AXPress")},
      {"row writes selected", Intent::of(K::select), in(row), Plan::setFlag("AXSelected", true)},
      {"selected already", Intent::of(K::select), in(selectedRow), Plan::already()},
      {"press to select", Intent::of(K::select), in(cell), Plan::perform("AXPress")},
      {"nothing to select with", Intent::of(K::select), in(bare), Plan::refuse(Reason::needsForeground)},
      {"select in a menu", Intent::of(K::select), in(row, true), Plan::refuse(Reason::unsupported)},
      {"select a menu item", Intent::of(K::select), in(role("AXMenuItem")), Plan::refuse(Reason::unsupported)},
      {"select stateless", Intent::of(K::select), in(role("AXButton")), Plan::refuse(Reason::unsupported)},
      {"reveal in a menu", Intent::of(K::reveal), in(scroller, true), Plan::refuse(Reason::unsupported)},
      {"reveal onscreen", Intent::of(K::reveal), in(scroller, false, false, false), Plan::already()},
      {"reveal unknown", Intent::of(K::reveal), in(scroller), Plan::perform("AXScrollToVisible")},
      {"reveal no action", Intent::of(K::reveal), in(role("AXButton")), Plan::refuse(Reason::needsForeground)},
      {"press a button", Intent::of(K::press), in(role("AXButton", {"AXPress"})), Plan::perform("AXPress")},
      {"press a pop-up", Intent::of(K::press), in(role("AXPopUpButton", {"AXPress"})),
       Plan::refuse(Reason::needsForeground)},
      {"press a submenu item", Intent::of(K::press), in(role("AXMenuItem", {"AXPress"}), false, true),
       Plan::refuse(Reason::needsForeground)},
      {"press a leaf item", Intent::of(K::press), in(role("AXMenuItem", {"AXPress"})), Plan::perform("AXPress")},
      {"pick a menu item", Intent::of(K::press), in(pick), Plan::perform("AXPick")},
      {"press nothing", Intent::of(K::press), in(role("AXStaticText")), Plan::refuse(Reason::needsForeground)},
      {"triangle presses", Intent::of(K::expand), in(triangle), Plan::perform("AXPress")},
      {"outline disclosing", Intent::of(K::expand), in(outline), Plan::setFlag("AXDisclosing", true)},
      {"collapse expanded", Intent::of(K::collapse), in(group), Plan::perform("AXPress")},
      {"expand expanded", Intent::of(K::expand), in(group), Plan::already()},
      {"expand stateless", Intent::of(K::expand), in(role("AXButton")), Plan::refuse(Reason::unsupported)},
      {"expand a combo box", Intent::of(K::expand), in(role("AXComboBox")), Plan::refuse(Reason::needsForeground)},
  };
  // The row's name is printed on failure, since all rows share this line.
  for (const auto& c : cases) EXPECT_EQ(plan(c.intent, c.input), c.want) << c.what;
}

TEST(ClickPlan, ForegroundTable) {
  // Has no expanded state set; expand clicks it on its role alone, and collapse is refused on the
  // same ground.
  Facts popUp = role("AXPopUpButton");
  // Known to be collapsed, so the same control gives a click for expand and already for collapse.
  Facts group = role("AXGroup");
  group.expanded = false;
  // Selected already, yet unsupported inside a menu: the menu test comes before the state.
  Facts row = role("AXRow");
  row.selected = true;
  struct Case {
    const char* what;
    Intent intent;
    PlanInput input;
    ClickPlan want;
  } cases[] = {
      {"set", Intent::setTo("x"), in(role("AXTextField")), ClickPlan::refuse(Reason::unsupported)},
      {"reveal", Intent::of(K::reveal), in(group), ClickPlan::refuse(Reason::unsupported)},
      {"press a pop-up", Intent::of(K::press), in(popUp), ClickPlan::click()},
      {"expand a pop-up", Intent::of(K::expand), in(popUp), ClickPlan::click()},
      {"collapse a pop-up", Intent::of(K::collapse), in(popUp), ClickPlan::refuse(Reason::unsupported)},
      {"expand collapsed", Intent::of(K::expand), in(group), ClickPlan::click()},
      {"collapse collapsed", Intent::of(K::collapse), in(group), ClickPlan::already()},
      {"expand stateless", Intent::of(K::expand), in(role("AXButton")), ClickPlan::refuse(Reason::unsupported)},
      {"select selected", Intent::of(K::select), in(row), ClickPlan::already()},
      {"select in a menu", Intent::of(K::select), in(row, true), ClickPlan::refuse(Reason::unsupported)},
      {"select menu bar item", Intent::of(K::select), in(role("AXMenuBarItem")), ClickPlan::refuse(Reason::unsupported)},
  };
  for (const auto& c : cases) EXPECT_EQ(clickPlan(c.intent, c.input), c.want) << c.what;
}

}  // namespace
}  // namespace adapter
