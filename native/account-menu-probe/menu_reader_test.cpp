#include "native/account-menu-probe/menu_reader.h"

#include <gtest/gtest.h>

#include "native/account-menu-probe/vivira_scene_for_test.h"

namespace probe {
namespace {

using namespace probe::testing;
using platform::ManualClock;
using platform::sim::HelperDesktop;

TEST(Address, AcceptsOnlyOneWholeAddress) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"ada@example.com", true},
      {"a.b+c@mail.example.co", true},
      {"\u00e9l\u00e8ve@\u00e9cole.fr", true},
      {" ada@example.com", false},
      {"ada@example.com\n", false},
      {"ada@exa\nmple.com", false},
      {"ada@@example.com", false},
      {"a@b@example.com", false},
      {"ada@example", false},
      {"ada@.example", false},
      {"ada@example.", false},
      {"@example.com", false},
      {"ada@", false},
      {"<ada@example.com>", false},
      {"ada\u00a0x@example.com", false},   // no-break space is white space
      {"ada\u200b@example.com", false},    // zero-width space is a format character
      {"ada\x01@example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(address(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(address(std::nullopt), std::nullopt);
  std::string local(254 - std::string("@example.com").size(), 'a');
  EXPECT_TRUE(address(local + "@example.com"));
  EXPECT_FALSE(address(local + "a@example.com"));  // 255 bytes
}

TEST(WorkspaceName, CountsScalarsAndRefusesControls) {
  std::string name;
  for (int i = 0; i < 120; ++i) name += "\u00e9";  // 240 bytes, 120 scalars
  EXPECT_TRUE(acceptableWorkspaceName(name));
  EXPECT_FALSE(acceptableWorkspaceName(name + "x"));
  EXPECT_FALSE(acceptableWorkspaceName("Acme\tCorp"));
  EXPECT_FALSE(acceptableWorkspaceName("Acme\u200e"));
}

TEST(MenuLabels, BuiltInDocumentAndStrictDecoding) {
  ASSERT_EQ(knownLabels().size(), 11u);
  EXPECT_EQ(knownLabels()[4].switchOrganization, "Changer d'organisation");
  EXPECT_EQ(knownLabels()[8].logOut, "\u30ed\u30b0\u30a2\u30a6\u30c8");
  EXPECT_TRUE(decodeLabels(R"([{"settings":"a","usage":"b","logOut":"c"}])").empty());
  EXPECT_TRUE(decodeLabels(R"([{"settings":"a","usage":"b","logOut":"c","switchOrganization":"d","x":1}])").empty());
  EXPECT_TRUE(decodeLabels(R"({"settings":"a"})").empty());
  EXPECT_EQ(decodeLabels(R"([{"settings":"a","usage":"b","logOut":"c","switchOrganization":"d"}])").size(), 1u);
}

TEST(PersonalLayout, RolesHeaderAndActions) {
  using R = std::vector<std::optional<std::string>>;
  R good{"AXStaticText", "AXMenuItem", "AXMenuItem", "AXSplitter", "AXMenuItem"};
  EXPECT_TRUE(personalLayout(good, true));
  EXPECT_FALSE(personalLayout(good, false));
  EXPECT_FALSE(personalLayout({"AXStaticText", "AXMenuItem", "AXMenuItem"}, true));
  EXPECT_FALSE(personalLayout({"AXStaticText", "AXMenuItem", "AXMenuItem", "AXSplitter"}, true));
  EXPECT_FALSE(personalLayout({"AXStaticText", "AXMenuItem", "AXMenuItem", std::nullopt, "AXMenuItem"}, true));
  EXPECT_FALSE(personalLayout({"AXStaticText", "AXSplitter", "AXMenuItem", "AXMenuItem"}, true));

  const auto& labels = knownLabels();
  for (const char* settings : {"Settings", "Settings \u2318,", "Settings\u2318 ,", "Settings  \u2318, "})
    EXPECT_TRUE(matchesPersonalActions(settings, "Usage", "Log out", labels)) << settings;
  for (const char* settings : {"Settings \u2318.", "Settings ,", "Settings more", "settings"})
    EXPECT_FALSE(matchesPersonalActions(settings, "Usage", "Log out", labels)) << settings;
  EXPECT_FALSE(matchesPersonalActions("Settings", "Nutzung", "Log out", labels));  // rows do not mix
  EXPECT_TRUE(matchesPersonalActions("Einstellungen \u2318,", "Nutzung", "Abmelden", labels));
  EXPECT_FALSE(matchesPersonalActions("Settings", "Usage", "Log out", {}));
}

TEST(AddAccountURL, IsExact) {
  EXPECT_TRUE(addAccountURL("https://vivira.ai/login?add_account=1", "vivira.ai"));
  EXPECT_FALSE(addAccountURL("https://vivira.ai/login?add_account=1&x=2", "vivira.ai"));
  EXPECT_FALSE(addAccountURL("http://vivira.ai/login?add_account=1", "vivira.ai"));
  EXPECT_FALSE(addAccountURL("https://evil.example/login?add_account=1", "vivira.ai"));
  EXPECT_FALSE(addAccountURL(std::nullopt, "vivira.ai"));
}

// The menu's selection read straight from the scene, without the window checks.
Selection readMenu(std::vector<NodeSpec> items, double deadlineAfter = 2.0,
                   const std::vector<MenuLabels>& labels = knownLabels()) {
  ManualClock clock;
  ViviraOptions options;
  options.menuItems = std::move(items);
  HelperDesktop helper(viviraScene(options), clock);
  MenuReader reader(helper.desktop(), clock, clock.uptime() + deadlineAfter, kHost, labels);
  return reader.selection(helper.desktop().element("menu"));
}

TEST(MenuReader, PersonalLayout) {
  EXPECT_EQ(readMenu(personalItems("ada@example.com")), Selection::signedIn("ada@example.com", std::nullopt));
  EXPECT_EQ(readMenu(personalItems("ada@example.com", "Settings \u2318 x")), Selection::unavailable());
  EXPECT_EQ(readMenu(personalItems(" ada@example.com")), Selection::unavailable());
  auto classedHeader = personalItems("ada@example.com");
  classedHeader[0] = text("ada@example.com", {"font-bold"});
  EXPECT_EQ(readMenu(classedHeader), Selection::unavailable());
  // Without labels only the account list can answer.
  EXPECT_EQ(readMenu(personalItems("ada@example.com"), 2.0, {}), Selection::unavailable());
}

TEST(MenuReader, AccountList) {
  EXPECT_EQ(readMenu({checkedAccount("ada@example.com"), item("Bob"), addAccount(), switchOrganization("Acme")}),
            Selection::signedIn("ada@example.com", "Acme"));
  // No add-account item, or two check marks: no address from the list.
  EXPECT_EQ(readMenu({checkedAccount("ada@example.com"), item("Bob")}), Selection::unavailable());
  EXPECT_EQ(readMenu({checkedAccount("ada@example.com"), checkedAccount("bob@example.com"), addAccount()}),
            Selection::unavailable());
  // Two switch-organization items: the address, no workspace; a name of 121 scalars is not recorded.
  EXPECT_EQ(readMenu({checkedAccount("ada@example.com"), addAccount(), switchOrganization("Acme"),
                      switchOrganization("Acme")}),
            Selection::signedIn("ada@example.com", std::nullopt));
  EXPECT_EQ(readMenu({checkedAccount("ada@example.com"), addAccount(), switchOrganization(std::string(121, 'w'))}),
            Selection::signedIn("ada@example.com", std::nullopt));
  // Without labels no workspace is recognised.
  EXPECT_EQ(readMenu({checkedAccount("ada@example.com"), addAccount(), switchOrganization("Acme")}, 2.0, {}),
            Selection::signedIn("ada@example.com", std::nullopt));
}

TEST(MenuReader, MutedFootnoteInsideTheMarkedItem) {
  NodeSpec marked = checkedAccount("Ada Lovelace");
  marked.child(node("AXGroup").child(text("Personal")).child(
      classed(node("AXGroup"), {"text-footnote", "text-muted"}).child(text("ada@example.com"))));
  EXPECT_EQ(readMenu({marked, addAccount()}), Selection::signedIn("ada@example.com", std::nullopt));

  // An address that is not muted does not count; two muted addresses are ambiguous.
  NodeSpec loud = checkedAccount("Ada");
  loud.child(text("ada@example.com"));
  EXPECT_EQ(readMenu({loud, addAccount()}), Selection::unavailable());
  NodeSpec two = checkedAccount("Ada");
  two.child(text("ada@example.com", {"text-footnote", "text-muted"}))
      .child(text("bob@example.com", {"text-footnote", "text-muted"}));
  EXPECT_EQ(readMenu({two, addAccount()}), Selection::unavailable());

  // The search stops beyond 24 elements.
  NodeSpec deep = checkedAccount("Ada");
  NodeSpec group = node("AXGroup");
  for (int i = 0; i < 11; ++i) group.child(text("x"));
  deep.child(group).child(group).child(text("ada@example.com", {"text-footnote", "text-muted"}));
  EXPECT_EQ(readMenu({deep, addAccount()}), Selection::unavailable());
}

TEST(MenuReader, NestedGroupsAndTheirLimits) {
  auto nested = [](int depth) {
    NodeSpec inner = node("AXGroup").child(checkedAccount("ada@example.com")).child(addAccount());
    for (int i = 1; i < depth; ++i) inner = node("AXGroup").child(std::move(inner));
    return inner;
  };
  EXPECT_EQ(readMenu({nested(5)}), Selection::signedIn("ada@example.com", std::nullopt));
  EXPECT_EQ(readMenu({nested(6)}), Selection::unavailable());  // level 6

  std::vector<NodeSpec> many;
  for (int i = 0; i < 64; ++i) many.push_back(item("x"));
  many[0] = checkedAccount("ada@example.com");
  many[1] = addAccount();
  EXPECT_EQ(readMenu(many), Selection::signedIn("ada@example.com", std::nullopt));
  many.push_back(item("x"));
  EXPECT_EQ(readMenu(many), Selection::unavailable());  // 65 items

  // 160 entries in all are read; one more is too many.
  std::vector<NodeSpec> lists{checkedAccount("ada@example.com"), addAccount()};
  for (int size : {64, 64, 27}) {
    NodeSpec group = node("AXGroup");
    for (int i = 0; i < size; ++i) group.child(item("x"));
    lists.push_back(group);
  }
  EXPECT_EQ(readMenu(lists), Selection::signedIn("ada@example.com", std::nullopt));
  lists.push_back(item("y"));
  EXPECT_EQ(readMenu(lists), Selection::unavailable());
}

TEST(MenuReader, BothLayoutsGivingAnAddressAreAmbiguous) {
  std::vector<NodeSpec> items{text("ada@example.com"), item("Settings"), item("Usage"),
                              checkedAccount("ada@example.com"), addAccount(), item("Log out")};
  EXPECT_EQ(readMenu(items), Selection::unavailable());
  items[3] = item("Ada");  // the personal layout alone
  EXPECT_EQ(readMenu(items), Selection::signedIn("ada@example.com", std::nullopt));
}

TEST(MenuReader, ContainerAndDeadline) {
  ManualClock clock;
  ViviraOptions options;
  options.menuItems = personalItems("ada@example.com");
  HelperDesktop helper(viviraScene(options), clock);
  auto& d = helper.desktop();
  MenuReader late(d, clock, clock.uptime(), kHost);
  EXPECT_EQ(late.selection(d.element("menu")), Selection::unavailable());
  // A slow header read passes the deadline: no late answer.
  d.setLatency(d.element("menu"), 0);
  MenuReader slow(d, clock, clock.uptime() + 2.0, kHost);
  d.afterRead(d.element("menu"), "AXChildren", 1, [&](platform::sim::Desktop&) { clock.advance(2.5); });
  EXPECT_EQ(slow.selection(d.element("menu")), Selection::unavailable());
}

TEST(MenuReader, ContainerMustBeTheOneScrollGroup) {
  ManualClock clock;
  HelperScene scene = viviraScene();
  HelperDesktop helper(scene, clock);
  auto& d = helper.desktop();
  MenuReader reader(d, clock, clock.uptime() + 2.0, kHost);
  d.addChild(d.element("menu"), node("AXGroup"));
  EXPECT_EQ(reader.selection(d.element("menu")), Selection::unavailable());

  HelperDesktop other(viviraScene(), clock);
  auto& e = other.desktop();
  auto container = children(e, e.element("menu"), 1);
  ASSERT_TRUE(container && container->size() == 1);
  e.setValue((*container)[0], "AXDOMClassList", Value(platform::Array{Value("scroll")}));
  MenuReader again(e, clock, clock.uptime() + 2.0, kHost);
  EXPECT_EQ(again.selection(e.element("menu")), Selection::unavailable());
}

}  // namespace
}  // namespace probe
