#include "native/account-menu-probe/account_menu.h"

#include <gtest/gtest.h>

#include "native/account-menu-probe/vivira_scene_for_test.h"

namespace probe {
namespace {

using namespace probe::testing;
using platform::ManualClock;
using platform::sim::HelperDesktop;

TEST(PageKind, Classify) {
  struct Case {
    std::optional<std::string> url;
    PageKind kind;
  } cases[] = {
      {std::nullopt, PageKind::foreign},
      {shellURL(), PageKind::shell},
      {"file://localhost" + kBundle + "/" + kShellPage, PageKind::shell},
      {"file://" + kBundle + "/Contents/Resources/./app.asar/x/../.vite/renderer/main_window/index.html",
       PageKind::shell},
      {"file:///Applications/Vivira%20Copy.app/" + std::string(kShellPage), PageKind::foreign},
      {"file:///Applications/Other.app/" + std::string(kShellPage), PageKind::foreign},
      {shellURL() + "?x=1", PageKind::foreign},
      {"https://vivira.ai/chat", PageKind::app},
      {"https://vivira.ai", PageKind::app},
      {"https://vivira.ai/login/x", PageKind::app},
      {"https://vivira.ai/login", PageKind::login},
      {"https://vivira.ai/login/", PageKind::login},
      {"https://vivira.ai/log%69n", PageKind::login},
      {"https://vivira.ai/login?next=/", PageKind::foreign},
      {"https://vivira.ai/login#top", PageKind::foreign},
      {"https://vivira.ai:443/chat", PageKind::foreign},
      {"https://user@vivira.ai/chat", PageKind::foreign},
      {"https://user:pw@vivira.ai/chat", PageKind::foreign},
      {"http://vivira.ai/chat", PageKind::foreign},
      {"https://vivira.ai.evil.example/chat", PageKind::foreign},
      {"https://evil.example/vivira.ai/chat", PageKind::foreign},
      {"vivira.ai/chat", PageKind::foreign},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.url, kBundle, kHost), c.kind) << c.url.value_or("(none)");
}

TEST(CodeRequirement, NamesTheAppTheMarkersAndTheTeam) {
  EXPECT_EQ(codeRequirement("TEAM123456"),
            "anchor apple generic and identifier \"com.vivira.desktop\" and certificate "
            "1[field.1.2.840.113635.100.6.2.6] /* exists */ and certificate leaf[field.1.2.840.113635.100.6.1.13] "
            "/* exists */ and certificate leaf[subject.OU] = \"TEAM123456\"");
}

struct Reading {
  ManualClock clock;
  std::unique_ptr<HelperDesktop> helper;
  Selection answer;

  explicit Reading(platform::sim::HelperScene scene, const std::function<void(HelperDesktop&)>& before = {}) {
    helper = std::make_unique<HelperDesktop>(std::move(scene), clock);
    if (before) before(*helper);
    auto& d = helper->desktop();
    AccountMenuReader reader({d, d, helper->codeSigning(), helper->events(), clock}, {kHost, kTeam});
    answer = reader.read();
  }
  std::vector<std::string> log() const { return helper->log(); }
};

const std::vector<std::string> kOpenedAndClosed{R"({"pressed":"acct"})", R"({"pressed":"acct"})",
                                                R"({"focused":"search"})"};

TEST(AccountMenu, OpensReadsClosesAndPutsTheFocusBack) {
  Reading run(viviraScene());
  EXPECT_EQ(run.answer, Selection::signedIn("ada@example.com", std::nullopt));
  EXPECT_EQ(run.log(), kOpenedAndClosed);
  auto& d = run.helper->desktop();
  EXPECT_EQ(d.copyAttributeValue(d.element("acct"), "AXExpanded").value, platform::Value(false));
  EXPECT_EQ(d.copyAttributeValue(d.element("app"), "AXFocusedUIElement").value, platform::Value(d.element("search")));
  EXPECT_EQ(d.copyAttributeValue(d.element("app"), "AXManualAccessibility").value, platform::Value(true));
}

TEST(AccountMenu, AccountListLayout) {
  ViviraOptions o;
  o.menuItems = {checkedAccount("ada@example.com"), addAccount(), switchOrganization("Acme Research")};
  EXPECT_EQ(Reading(viviraScene(o)).answer, Selection::signedIn("ada@example.com", "Acme Research"));
}

TEST(AccountMenu, AnOpenMenuIsReadAndLeftOpen) {
  ViviraOptions o;
  o.menuOpen = true;
  o.idle = 0;  // idle time does not matter for a menu the user opened
  Reading run(viviraScene(o));
  EXPECT_EQ(run.answer, Selection::signedIn("ada@example.com", std::nullopt));
  EXPECT_TRUE(run.log().empty());
  auto& d = run.helper->desktop();
  EXPECT_EQ(d.copyAttributeValue(d.element("acct"), "AXExpanded").value, platform::Value(true));
}

TEST(AccountMenu, AnOpenMenuClosedDuringTheReadIsUnavailable) {
  ViviraOptions o;
  o.menuOpen = true;
  Reading run(viviraScene(o), [](HelperDesktop& h) {
    auto& d = h.desktop();
    d.afterRead(d.element("menu"), "AXChildren", 1, [](platform::sim::Desktop& d) {
      d.setValue(d.element("acct"), "AXExpanded", false);
    });
  });
  EXPECT_EQ(run.answer, Selection::unavailable());
}

TEST(AccountMenu, SignedOutAndPermissionRequired) {
  ViviraOptions login;
  login.pageURL = "https://vivira.ai/login";
  login.page = {};
  Reading signedOut([&] {
    auto s = viviraScene(login);
    s.menuButtons.clear();
    return s;
  }());
  EXPECT_EQ(signedOut.answer, Selection::signedOut());
  // A login page's content is never walked, so an account button in it changes nothing;
  // a login page with a query is no login page.
  login.page = pageContent();
  EXPECT_EQ(Reading(viviraScene(login)).answer, Selection::signedOut());
  ViviraOptions query = login;
  query.pageURL = "https://vivira.ai/login?next=x";
  query.page = {};
  auto noButton = viviraScene(query);
  noButton.menuButtons.clear();
  EXPECT_EQ(Reading(noButton).answer, Selection::unavailable());

  auto untrusted = viviraScene();
  untrusted.scene.trusted = false;
  EXPECT_EQ(Reading(untrusted).answer, Selection::permissionRequired());
  // The signature comes first.
  untrusted.signatures.clear();
  EXPECT_EQ(Reading(untrusted).answer, Selection::unavailable());
}

TEST(AccountMenu, TheGenuineAppOnlyAndOnlyOnce) {
  auto second = viviraScene();
  auto copy = platform::sim::app(kVivira + 1, kOutsideAppBundleId, "Vivira 2");
  second.scene.apps.push_back(copy);
  second.signatures[kVivira + 1] = platform::sim::developerId(kOutsideAppBundleId, kTeam);
  Reading two(second);
  EXPECT_EQ(two.answer, Selection::unavailable());
  EXPECT_EQ(two.helper->codeSigning().checks(), 0u);
  EXPECT_EQ(two.helper->desktop().messageCount("copyAttributeValue"), 0u);

  auto check = [](const std::function<void(platform::sim::SignatureFacts&)>& change) {
    auto s = viviraScene();
    change(s.signatures[kVivira]);
    Reading run(s);
    EXPECT_EQ(run.helper->desktop().messageCount("copyAttributeValue"), 0u);
    return run.answer;
  };
  EXPECT_EQ(check([](auto& f) { f.leafOrganizationalUnit = "OTHERTEAM1"; }), Selection::unavailable());
  EXPECT_EQ(check([](auto& f) { f.intact = false; }), Selection::unavailable());
  EXPECT_EQ(check([](auto& f) { f.identifier = "com.vivira.desktop.beta"; }), Selection::unavailable());
  EXPECT_EQ(check([](auto& f) { f.leafFields.clear(); }), Selection::unavailable());
  EXPECT_EQ(check([](auto& f) { f.appleGenericAnchor = false; }), Selection::unavailable());
  auto unsignedCopy = viviraScene();
  unsignedCopy.signatures.clear();
  EXPECT_EQ(Reading(unsignedCopy).answer, Selection::unavailable());
}

TEST(AccountMenu, WindowRefusals) {
  auto minimized = viviraScene();
  Reading m(minimized, [](HelperDesktop& h) { h.desktop().setValue(h.desktop().element("win"), "AXMinimized", true); });
  EXPECT_EQ(m.answer, Selection::unavailable());
  Reading noFlag(viviraScene(), [](HelperDesktop& h) { h.desktop().removeAttribute(h.desktop().element("win"), "AXMinimized"); });
  EXPECT_EQ(noFlag.answer, Selection::unavailable());

  auto withPage = [](std::vector<NodeSpec> extra) {
    ViviraOptions o;
    for (auto& n : extra) o.page.push_back(std::move(n));
    return viviraScene(o);
  };
  EXPECT_EQ(Reading(withPage({node("AXSheet")})).answer, Selection::unavailable());
  EXPECT_EQ(Reading(withPage({node("AXGroup").set("AXSubrole", "AXApplicationDialog")})).answer, Selection::unavailable());
  // A second app page (a second web view).
  EXPECT_EQ(Reading(withPage({})).answer, Selection::signedIn("ada@example.com", std::nullopt));
  Reading secondPage(viviraScene(), [](HelperDesktop& h) {
    auto& d = h.desktop();
    d.addChild(d.element("shell"), webArea("https://vivira.ai/other"));
  });
  EXPECT_EQ(secondPage.answer, Selection::unavailable());
  // A page inside the app page is skipped; a login page inside it is not counted.
  EXPECT_EQ(Reading(withPage({webArea("https://vivira.ai/frame"), webArea("https://vivira.ai/login")})).answer,
            Selection::signedIn("ada@example.com", std::nullopt));

  // 100 children are walked, 101 are not.
  NodeSpec wide = node("AXGroup");
  for (int i = 0; i < 100; ++i) wide.child(node("AXStaticText"));
  EXPECT_EQ(Reading(withPage({wide})).answer, Selection::signedIn("ada@example.com", std::nullopt));
  wide.child(node("AXStaticText"));
  EXPECT_EQ(Reading(withPage({wide})).answer, Selection::unavailable());

  // More than 350 elements in the walked part.
  std::vector<NodeSpec> groups;
  for (int g = 0; g < 4; ++g) {
    NodeSpec group = node("AXGroup");
    for (int i = 0; i < 90; ++i) group.child(node("AXStaticText"));
    groups.push_back(group);
  }
  EXPECT_EQ(Reading(withPage(groups)).answer, Selection::unavailable());
  // An element whose role cannot be read stops the walk.
  EXPECT_EQ(Reading(withPage({node("AXGroup").fail("AXRole", platform::AXError::cannotComplete)})).answer,
            Selection::unavailable());
  // The main content is never walked, however large.
  NodeSpec main = node("AXGroup").set("AXSubrole", "AXLandmarkMain");
  for (int i = 0; i < 400; ++i) main.child(node("AXSheet"));
  EXPECT_EQ(Reading(withPage({main})).answer, Selection::signedIn("ada@example.com", std::nullopt));
}

TEST(AccountMenu, TheWalkStopsAfterItsTime) {
  ViviraOptions o;
  o.page.insert(o.page.begin(), node("AXGroup").slow("AXRole", 1.6));
  EXPECT_EQ(Reading(viviraScene(o)).answer, Selection::unavailable());
}

TEST(AccountMenu, TheProbeOpensNothingWhileTheUserWorks) {
  ViviraOptions busyUser;
  busyUser.idle = 2;
  Reading typing(viviraScene(busyUser));
  EXPECT_EQ(typing.answer, Selection::unavailable());
  EXPECT_TRUE(typing.log().empty());

  ViviraOptions behind;
  behind.frontmost = false;
  Reading notFront(viviraScene(behind));
  EXPECT_EQ(notFront.answer, Selection::unavailable());
  EXPECT_TRUE(notFront.log().empty());

  // Another expanded control of the page, or an open menu inside it.
  ViviraOptions other;
  other.page.push_back(node("AXPopUpButton").set("AXExpanded", true));
  Reading expanded(viviraScene(other));
  EXPECT_EQ(expanded.answer, Selection::unavailable());
  EXPECT_TRUE(expanded.log().empty());
  ViviraOptions menu;
  menu.page.push_back(node("AXMenu"));
  EXPECT_EQ(Reading(viviraScene(menu)).answer, Selection::unavailable());

  // Two account buttons.
  ViviraOptions two;
  two.page = pageContent();
  two.page.push_back(classed(node("AXButton"), {"df-user-menu-btn"}));
  EXPECT_EQ(Reading(viviraScene(two)).answer, Selection::unavailable());
}

TEST(AccountMenu, AMenuThatCannotBeClosedSpoilsTheAnswer) {
  // The user types while the menu is open: it is left open and nothing is answered.
  Reading typed(viviraScene(), [](HelperDesktop& h) {
    auto& d = h.desktop();
    d.afterRead(d.element("menu"), "AXChildren", 1, [](platform::sim::Desktop& d) {
      d.input(platform::event_type::keyDown);
    });
  });
  EXPECT_EQ(typed.answer, Selection::unavailable());
  EXPECT_EQ(typed.log(), std::vector<std::string>{R"({"pressed":"acct"})"});

  // The menu does not open in time: the press is not read, and the close fails.
  Reading stuck(viviraScene(), [](HelperDesktop& h) {
    auto& d = h.desktop();
    d.onAction(d.element("acct"), "AXPress", [](platform::sim::Desktop&) { return platform::AXError::success; });
  });
  EXPECT_EQ(stuck.answer, Selection::unavailable());
}

}  // namespace
}  // namespace probe

namespace probe {
namespace {

using namespace probe::testing;

// The menu as a panel group: only with both of its classes.
TEST(AccountMenu, AMenuPanelGroupCountsWithBothClasses) {
  auto withMenuClasses = [](platform::Array classes) {
    return Reading(viviraScene(), [&](HelperDesktop& h) {
      auto& d = h.desktop();
      d.setValue(d.element("menu"), "AXRole", Value("AXGroup"));
      d.setValue(d.element("menu"), "AXDOMClassList", Value(classes));
    }).answer;
  };
  EXPECT_EQ(withMenuClasses({Value("shadow-panel"), Value("cds-reset"), Value("z-50")}),
            Selection::signedIn("ada@example.com", std::nullopt));
  EXPECT_EQ(withMenuClasses({Value("cds-reset")}), Selection::unavailable());
  EXPECT_EQ(withMenuClasses({Value("cds-reset"), Value(1)}), Selection::unavailable());
}

}  // namespace
}  // namespace probe
