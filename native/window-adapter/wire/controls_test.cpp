/*
 * Pins the exact JSON text of controls, their states and text lines, and the lookup of found
 * words. The tests fill records by hand and pass them to encoded(), which runs write() on a fresh
 * JsonOut and compares the text with what nlohmann prints. A wrong key order therefore fails
 * twice, once there and once against the literal.
 */
#include "native/window-adapter/wire/controls.h"

#include <gtest/gtest.h>

#include "native/window-adapter/wire/encoded_for_test.h"

namespace adapter {
namespace {

// An empty found list is still written as [], while unset members disappear.
TEST(ControlsTest, BareControlWritesOnlyKeyAndFound) {
  Control control;
  control.control = "ax-1";
  EXPECT_EQ(encoded(control), R"({"control":"ax-1","found":[]})");
}

TEST(ControlsTest, FullControlWritesEveryMemberInOrder) {
  // Positional initializers follow member order, which is also key order. Rect takes height,
  // width, x, y, so 20 is the height.
  Control control{Rect{20, 100, 1, 2},
                  3,
                  "ax-7",
                  true,
                  {Found::hitTest, Found::accessibility},
                  true,
                  "Save / Send",
                  "ax-2",
                  {Ancestor{"ax-1", "AXGroup"}, Ancestor{"ax-2", std::nullopt}},
                  true,
                  "AXButton",
                  ControlState{Checked::mixed, true, false, true, true, false},
                  "v\"1\"\n"};
  EXPECT_EQ(encoded(control),
            R"({"bounds":{"height":20,"width":100,"x":1,"y":2},"children":3,"control":"ax-7","field":true,)"
            R"("found":["hit-test","accessibility"],"more":true,"name":"Save / Send","parent":"ax-2",)"
            R"("path":[{"control":"ax-1","role":"AXGroup"},{"control":"ax-2"}],"protected":true,"role":"AXButton",)"
            R"("state":{"checked":"mixed","disabled":true,"expanded":false,"focused":true,"offscreen":true,)"
            R"("selected":false},"value":"v\"1\"\n"})");
}

TEST(ControlsTest, StateWritesOnlyWhatDiffersFromEmpty) {
  // Builds a state with one change, so each row isolates a single member.
  auto with = [](auto set) {
    ControlState state;
    set(state);
    return state;
  };
  // Checked::off and expanded = false still print false, because an explicit false differs from an
  // unset value.
  struct Case {
    ControlState state;
    const char* json;  // nullptr: left out of the control
  } cases[] = {
      {{}, nullptr},
      {with([](ControlState& s) { s.focused = true; }), R"({"focused":true})"},
      {with([](ControlState& s) { s.checked = Checked::off; }), R"({"checked":false})"},
      {with([](ControlState& s) { s.checked = Checked::on; }), R"({"checked":true})"},
      {with([](ControlState& s) { s.expanded = false; }), R"({"expanded":false})"},
      {with([](ControlState& s) { s.selected = true; }), R"({"selected":true})"},
  };
  for (const Case& c : cases) {
    Control control;
    control.control = "ax-1";
    control.state = c.state;
    // A state with nothing to say drops the whole "state" key instead of writing {}.
    std::string expected = c.json ? std::string(R"({"control":"ax-1","found":[],"state":)") + c.json + "}"
                                  : R"({"control":"ax-1","found":[]})";
    EXPECT_EQ(encoded(control), expected);
  }
}

TEST(ControlsTest, TextLinesAndFoundWords) {
  // Empty bounds and control vanish, but text is written even when it is "".
  EXPECT_EQ(encoded(TextLine{std::nullopt, std::nullopt, "a/b"}), R"({"text":"a/b"})");
  EXPECT_EQ(encoded(TextLine{Rect{1, 2, 3, 4}, "ax-3", ""}),
            R"({"bounds":{"height":1,"width":2,"x":3,"y":4},"control":"ax-3","text":""})");
  EXPECT_EQ(foundFromWord("hit-test"), Found::hitTest);
  // Lookup is case-sensitive.
  EXPECT_EQ(foundFromWord("Link"), std::nullopt);
}

}  // namespace
}  // namespace adapter
