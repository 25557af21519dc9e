#include "native/window-adapter/ax/ax_tree.h"

#include <gtest/gtest.h>

#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/ax/sim_scene_for_test.h"

namespace adapter {
namespace {

using platform::AXError;
using platform::RectF;
using platform::Value;
using platform::sim::node;
using platform::sim::NodeSpec;
using testing::SimDesktop;
using testing::sceneWith;

NodeSpec at(NodeSpec setup, RectF frame) {
  return setup.set("AXPosition", frame.origin).set("AXSize", frame.size);
}

NodeSpec windowWith(NodeSpec child) {
  return platform::sim::window("Form", {{0, 0}, {400, 300}}, "win").child(std::move(child));
}

std::size_t reads(SimDesktop& sim, const std::string& attribute) {
  std::size_t n = 0;
  for (const auto& message : sim.desktop.messages()) {
    for (const auto& name : message.names) n += name == attribute;
  }
  return n;
}

TEST(Facts, EmptyFactsInheritEnabled) {
  Facts empty;
  EXPECT_TRUE(empty.inheritsEnabled);
  EXPECT_FALSE(empty.valueSettable || empty.selectedSettable || empty.expandedSettable || empty.disclosingSettable);
  EXPECT_TRUE(empty.actions.empty());
  Facts other;
  other.inheritsEnabled = false;
  EXPECT_NE(empty, other);
}

TEST(AXTreeFacts, FullReadOfAButton) {
  SimDesktop sim(sceneWith(windowWith(at(node("AXButton", "b"), {{10, 20}, {80, 24}})
                                          .set("AXTitle", "Save")
                                          .set("AXDescription", "save file")
                                          .set("AXIdentifier", "save")
                                          .set("AXEnabled", false)
                                          .set("AXFocused", 1)
                                          .action("AXPress"))));
  auto facts = AXTree().facts(sim.at("b"));
  ASSERT_TRUE(facts.isOk());
  Facts expected;
  expected.role = "AXButton";
  expected.title = "Save";
  expected.label = "save file";
  expected.identifier = "save";
  expected.enabled = false;
  expected.inheritsEnabled = false;
  expected.focused = true;
  expected.frame = RectF{{10, 20}, {80, 24}};
  expected.actions = {"AXPress"};
  EXPECT_EQ(facts.value(), expected);
  EXPECT_EQ(reads(sim, "AXValue"), 0u);  // a button carries no value
  EXPECT_EQ(sim.sent(), 3u);              // shape batch, facts batch, action names
}

TEST(AXTreeFacts, EnabledUnsupportedMeansInherited) {
  SimDesktop sim(sceneWith(windowWith(node("AXGroup", "g"))));
  auto facts = AXTree().facts(sim.at("g"));
  ASSERT_TRUE(facts.isOk());
  EXPECT_EQ(facts.value().enabled, std::nullopt);
  EXPECT_TRUE(facts.value().inheritsEnabled);
}

TEST(AXTreeFacts, SecureFieldIsReadNoFurtherThanItsShape) {
  for (bool delivery : {false, true}) {
    SimDesktop sim(sceneWith(windowWith(at(node("AXTextField", "pw"), {{5, 5}, {100, 20}})
                                            .set("AXSubrole", "AXSecureTextField")
                                            .set("AXTitle", "Password")
                                            .set("AXValue", "hunter2", true))));
    AXTree tree;
    tree.forDelivery = delivery;
    auto facts = tree.facts(sim.at("pw"));
    auto shape = tree.shape(sim.at("pw"));
    ASSERT_TRUE(facts.isOk());
    EXPECT_EQ(facts, shape);
    EXPECT_EQ(facts.value().title, std::nullopt);
    EXPECT_TRUE(facts.value().inheritsEnabled);
    EXPECT_EQ(sim.desktop.messages().size(), 2u);  // the two shape batches
    EXPECT_EQ(reads(sim, "AXValue"), 0u);
  }
}

TEST(AXTreeFacts, MaskingReadsShapesOnly) {
  SimDesktop sim(sceneWith(windowWith(node("AXButton", "b").set("AXTitle", "Go"))));
  AXTree tree;
  tree.forMasking = true;
  auto facts = tree.facts(sim.at("b"));
  ASSERT_TRUE(facts.isOk());
  EXPECT_EQ(facts.value().title, std::nullopt);
  EXPECT_EQ(sim.desktop.messages().size(), 1u);
}

TEST(AXTreeFacts, NoRoleIsGone) {
  NodeSpec roleless;
  roleless.named("x").set("AXTitle", "?");
  SimDesktop sim(sceneWith(windowWith(roleless)));
  EXPECT_TRUE(AXTree().facts(sim.at("x")).isGone());
  EXPECT_TRUE(AXTree().shape(sim.at("x")).isGone());
  EXPECT_EQ(AXTree().role(sim.at("x")), std::nullopt);
}

TEST(AXTreeFacts, SubroleFailureIsToleratedOnlyForRolesWithoutValues) {
  for (auto [role, ok] : {std::pair{"AXGroup", true}, std::pair{"AXButton", true}, std::pair{"AXTextField", false},
                          std::pair{"AXUnknown", false}}) {
    SimDesktop sim(sceneWith(windowWith(node(role, "e").fail("AXSubrole", AXError::failure))));
    auto facts = AXTree().facts(sim.at("e"));
    EXPECT_EQ(facts.kind(), ok ? FetchKind::ok : FetchKind::timedOut) << role;
    if (ok) {
      EXPECT_EQ(facts.value().subrole, std::nullopt);
    }
  }
  // A description or identifier may fail too; a title may not.
  SimDesktop sim(sceneWith(windowWith(node("AXButton", "e")
                                          .set("AXTitle", "T")
                                          .fail("AXDescription", AXError::failure)
                                          .fail("AXIdentifier", AXError::failure))));
  EXPECT_TRUE(AXTree().facts(sim.at("e")).isOk());
  sim.desktop.setAttribute(sim.ref("e"), "AXTitle", platform::sim::Attribute{Value(), AXError::failure});
  EXPECT_TRUE(AXTree().facts(sim.at("e")).isTimedOut());
}

TEST(AXTreeFacts, FactsBatchOfTheWrongLengthIsGoneButAShapeOfTheWrongLengthIsNoAnswer) {
  SimDesktop sim(sceneWith(windowWith(node("AXButton", "b").set("AXTitle", "Go"))));
  Element b = sim.at("b");
  sim.desktop.setBatchLengthDelta(b.ref, 1);
  EXPECT_TRUE(AXTree().shape(b).isTimedOut());
  sim.desktop.setBatchLengthDelta(b.ref, 0);
  // The shape reads fine; the element's batches go wrong right after it.
  sim.desktop.afterRead(b.ref, "AXRole", 1, [b](platform::sim::Desktop& d) { d.setBatchLengthDelta(b.ref, -1); });
  EXPECT_TRUE(AXTree().facts(b).isGone());
}

TEST(AXTreeFacts, ValuesAndSettableFlagsByRole) {
  SimDesktop sim(sceneWith(windowWith(node("AXGroup", "g")
                                          .child(node("AXSlider", "s").set("AXValue", 0.25, true))
                                          .child(node("AXCheckBox", "c").set("AXValue", 1).set("AXTitle", "On"))
                                          .child(node("AXStaticText", "t").set("AXValue", "Hi")))));
  auto slider = AXTree().facts(sim.at("s"));
  ASSERT_TRUE(slider.isOk());
  EXPECT_EQ(slider.value().value, FieldValue::number(0.25));
  EXPECT_TRUE(slider.value().valueSettable);
  auto check = AXTree().facts(sim.at("c"));
  ASSERT_TRUE(check.isOk());
  EXPECT_EQ(check.value().value, FieldValue::number(1));
  EXPECT_FALSE(check.value().valueSettable);
  EXPECT_EQ(AXTree().facts(sim.at("t")).value().value, FieldValue::text("Hi"));
  EXPECT_EQ(AXTree().role(sim.at("t")), "AXStaticText");
}

// A button labelled by a static text: inside labelRoot, or only reachable past the window.
NodeSpec labelledForm() {
  return platform::sim::window("Form", {{0, 0}, {400, 300}}, "win")
      .child(node("AXGroup", "form")
                 .child(node("AXStaticText", "caption").set("AXValue", "Email"))
                 .child(node("AXButton", "inside").refer("AXTitleUIElement", "caption"))
                 .child(node("AXButton", "self").refer("AXTitleUIElement", "self"))
                 .child(node("AXButton", "notText").refer("AXTitleUIElement", "form"))
                 .child(node("AXSearchField", "search").set("AXPlaceholderValue", "Search mail")));
}

TEST(AXTreeLabels, RelatedLabelMustComeFromInsideTheLabelRoot) {
  SimDesktop sim(sceneWith(labelledForm()));
  AXTree tree;
  EXPECT_EQ(tree.facts(sim.at("inside")).value().label, std::nullopt);  // no labelRoot
  tree.labelRoot = sim.at("form");
  EXPECT_EQ(tree.facts(sim.at("inside")).value().label, "Email");
  EXPECT_EQ(tree.facts(sim.at("self")).value().label, std::nullopt);
  EXPECT_EQ(tree.facts(sim.at("notText")).value().label, std::nullopt);

  // Past the window is never inside: not even when labelRoot is the app itself.
  Element caption = sim.at("caption");
  tree.labelRoot = sim.at("app");
  EXPECT_EQ(tree.facts(sim.at("inside")).value().label, std::nullopt);
  // Nor is a labelRoot the climb never meets.
  tree.labelRoot = Element{sim.desktop.addChild(sim.ref("form"), node("AXGroup", "deeper"))};
  EXPECT_EQ(tree.facts(sim.at("inside")).value().label, std::nullopt);

  // A secure caption is never a label.
  tree.labelRoot = sim.at("form");
  sim.desktop.setValue(caption.ref, "AXSubrole", "AXSecureTextField");
  EXPECT_EQ(tree.facts(sim.at("inside")).value().label, std::nullopt);
}

TEST(AXTreeLabels, TitleOrDescriptionWithTextNeedsNoRelatedLabel) {
  SimDesktop sim(sceneWith(labelledForm()));
  sim.desktop.setValue(sim.ref("inside"), "AXTitle", "Send");
  AXTree tree;
  tree.labelRoot = sim.at("form");
  auto facts = tree.facts(sim.at("inside"));
  EXPECT_EQ(facts.value().label, std::nullopt);
  EXPECT_EQ(reads(sim, "AXTitleUIElement"), 0u);
}

TEST(AXTreeLabels, SearchFieldTakesItsPlaceholder) {
  SimDesktop sim(sceneWith(labelledForm()));
  EXPECT_EQ(AXTree().facts(sim.at("search")).value().label, "Search mail");
}

TEST(AXTreeLabels, DeliveryReadsSettableFlagsAndNoLabels) {
  SimDesktop sim(sceneWith(labelledForm()));
  sim.desktop.setAttribute(sim.ref("search"), "AXSelected", platform::sim::Attribute{Value(false), AXError::success, 0, true});
  AXTree tree;
  tree.forDelivery = true;
  tree.labelRoot = sim.at("form");
  auto facts = tree.facts(sim.at("search"));
  ASSERT_TRUE(facts.isOk());
  EXPECT_EQ(facts.value().label, std::nullopt);
  EXPECT_TRUE(facts.value().selectedSettable);
  EXPECT_FALSE(facts.value().expandedSettable);
  EXPECT_EQ(sim.desktop.messageCount("isAttributeSettable"), 4u);
  EXPECT_EQ(reads(sim, "AXPlaceholderValue"), 0u);

  sim.desktop.clearLog();
  tree.facts(sim.at("inside"));
  EXPECT_EQ(reads(sim, "AXTitleUIElement"), 0u);
}

TEST(AXTreeRecording, RowShapeCarriesItsIndex) {
  SimDesktop sim(sceneWith(windowWith(node("AXTable", "table")
                                          .child(node("AXRow", "row").set("AXIndex", 3))
                                          .child(node("AXRow", "odd").set("AXIndex", "3")))));
  EXPECT_EQ(AXTree().recordingShape(sim.at("row")).value().index, 3);
  EXPECT_EQ(AXTree().recordingShape(sim.at("odd")).value().index, std::nullopt);
  EXPECT_EQ(AXTree().recordingShape(sim.at("table")).value().index, std::nullopt);
  EXPECT_EQ(AXTree().page(sim.at("table"), 1, 5).value(), (Nodes{{sim.at("odd")}, 2}));
}

TEST(AXTreeRecording, FullerFactsReadThroughSecureInputUntilTheDeadline) {
  SimDesktop sim(sceneWith(windowWith(node("AXGroup", "g")
                                          .child(node("AXStaticText", "t").set("AXValue", "Total").set("AXTitle", "x"))
                                          .child(node("AXHeading", "h").set("AXTitle", "Inbox"))
                                          .child(node("AXSlider", "s").set("AXValue", 4, true)))));
  AXTree tree;
  Facts textShape = tree.recordingShape(sim.at("t")).value();
  sim.desktop.setSecureInput(true);
  AX::begin(2.2, false);
  double deadline = sim.clock.uptime() + 1.0;
  auto text = tree.recordingFacts(sim.at("t"), textShape, deadline);
  ASSERT_TRUE(text.isOk());
  EXPECT_EQ(text.value().value, FieldValue::text("Total"));
  EXPECT_EQ(text.value().title, "x");
  EXPECT_EQ(AX::deadline(), deadline);

  auto heading = tree.recordingFacts(sim.at("h"), tree.recordingShape(sim.at("h")).value(), deadline);
  EXPECT_EQ(heading.value().title, "Inbox");
  auto slider = tree.recordingFacts(sim.at("s"), tree.recordingShape(sim.at("s")).value(), deadline);
  EXPECT_EQ(slider.value().value, FieldValue::number(4));
  EXPECT_TRUE(slider.value().valueSettable);

  sim.clock.advance(1.0);
  EXPECT_TRUE(tree.recordingFacts(sim.at("t"), textShape, deadline).isTimedOut());
}

TEST(AXTreeRecording, ChangedRoleIsGoneAndFailuresAreNoAnswer) {
  SimDesktop sim(sceneWith(windowWith(node("AXStaticText", "t").set("AXValue", "a"))));
  AXTree tree;
  double deadline = sim.clock.uptime() + 2;
  Facts shape = tree.recordingShape(sim.at("t")).value();
  sim.desktop.setValue(sim.ref("t"), "AXRole", "AXButton");
  EXPECT_TRUE(tree.recordingFacts(sim.at("t"), shape, deadline).isGone());

  sim.desktop.setValue(sim.ref("t"), "AXRole", "AXStaticText");
  sim.desktop.setAttribute(sim.ref("t"), "AXValue", platform::sim::Attribute{Value(), AXError::cannotComplete});
  EXPECT_TRUE(tree.recordingFacts(sim.at("t"), shape, deadline).isTimedOut());
}

// Keys of live elements: a second read gives the same keys, and a row inserted above a
// control shows up as a move of that control.
TEST(AXTreeKeys, RowInsertedAboveMovesTheKeyedControl) {
  SimDesktop sim(sceneWith(windowWith(node("AXTable", "table")
                                          .child(node("AXRow", "r0").set("AXIndex", 0).child(node("AXButton", "b0")))
                                          .child(node("AXRow", "r1").set("AXIndex", 1).child(node("AXButton", "b1"))))));
  AXTree tree;
  Registry<Element> registry;
  auto keyOf = [&](const char* row, const char* button, std::uint64_t revision) {
    Registry<Element>::Anchor anchor;
    for (const char* tag : {"table", row}) {
      auto step = anchorStep(sim.at(tag), tree.recordingShape(sim.at(tag)).value());
      if (step) anchor.push_back(*step);
    }
    return *registry.key(sim.at(button), anchor, false, false, revision);
  };
  EXPECT_EQ(keyOf("r0", "b0", 1), (Registry<Element>::Keyed{"ax-1", false}));
  EXPECT_EQ(keyOf("r1", "b1", 1), (Registry<Element>::Keyed{"ax-2", false}));
  EXPECT_EQ(keyOf("r1", "b1", 2), (Registry<Element>::Keyed{"ax-2", false}));

  sim.desktop.addChild(sim.ref("table"), node("AXRow", "new").set("AXIndex", 0), 0);
  sim.desktop.setValue(sim.ref("r0"), "AXIndex", 1);
  sim.desktop.setValue(sim.ref("r1"), "AXIndex", 2);
  EXPECT_EQ(keyOf("r1", "b1", 3), (Registry<Element>::Keyed{"ax-2", true}));
  EXPECT_EQ(registry.entry("ax-2")->reanchoredAt, 3u);
  EXPECT_EQ(registry.keyOf(Element{sim.ref("b0")}), "ax-1");
}

}  // namespace
}  // namespace adapter
