/*
 * Checks the access order, the fate of held windows and the privacy look without a real window.
 * Rules are compiled from short lists, and a scripted Window stands in for the three readers, so a
 * test sets the answers, runs the look and compares the result. Its call counter shows whether
 * anything was read at all.
 */
#include "native/window-adapter/apps/app_access.h"

#include <gtest/gtest.h>

#include <deque>

namespace adapter {
namespace {

// Host and origin entries stay empty, so a refused page in these tests comes from a domain entry,
// a missing address or an address that is no web page.
ExclusionRule rule(std::vector<std::string> apps = {}, std::vector<std::string> domains = {},
                   std::vector<std::string> notFromOutside = {}) {
  return ExclusionRule::compile(Exclusions{apps, domains, {}, {}, notFromOutside});
}

// Several cases satisfy more than one test at once, which pins down the order: no rule beats a
// built-in reason, and a built-in reason beats an excluded id.
TEST(AppAccessTest, FirstRuleWins) {
  auto r = rule({"com.excluded"}, {}, {"com.browser"});
  EXPECT_EQ(appAccess("x", Withholding::ownApp, false, nullptr), AppAccess::never(Withholding::notTold));
  EXPECT_EQ(appAccess("com.excluded", Withholding::systemApp, false, &r), AppAccess::never(Withholding::systemApp));
  EXPECT_EQ(appAccess("COM.excluded", std::nullopt, true, &r), AppAccess::never(Withholding::excludedApp));
  EXPECT_EQ(appAccess("com.browser", std::nullopt, true, &r), AppAccess::never(Withholding::notReadFromOutside));
  // The list of browsers not read from outside has no effect on an app that is not a browser.
  EXPECT_EQ(appAccess("com.browser", std::nullopt, false, &r), AppAccess::windows());
  EXPECT_EQ(appAccess("com.other", std::nullopt, true, &r), AppAccess::pages());
}

TEST(AppAccessTest, Relook) {
  auto r = rule({}, {"blocked.test"});
  using O = std::optional<std::string>;
  // Access to ordinary windows stands without the held addresses being consulted, even a blocked
  // one.
  EXPECT_EQ(relook(AppAccess::windows(), &r, {O("https://blocked.test/")}), Relook::stands);
  EXPECT_EQ(relook(AppAccess::never(Withholding::excludedApp), &r, {}), Relook::forgotten);
  // One refused address among those held is enough, and the absent one before it does not end the
  // search.
  EXPECT_EQ(relook(AppAccess::pages(), &r, {std::nullopt, O("https://blocked.test/")}), Relook::forgotten);
  EXPECT_EQ(relook(AppAccess::pages(), &r, {std::nullopt}), Relook::unlisted);
  EXPECT_EQ(relook(AppAccess::pages(), &r, {O("https://fine.test/")}), Relook::unlisted);
}

// Readers that answer from scripts and count their calls.
struct Window {
  Fetch<Head> head = Fetch<Head>::ok(Head{"AXWindow", "AXStandardWindow", std::nullopt, false, true, std::nullopt,
                                          std::nullopt});
  // Must hold at least one answer before a look at pages, because the reader takes the front
  // element unconditionally.
  std::deque<TextFetch> addresses;
  TextFetch title = TextFetch::ok(std::string("Docs"));
  int calls = 0;

  Fetch<Look> look(const AppAccess& access, const ExclusionRule* r) {
    return lookAtWindow(
        access, r, [&] { return ++calls, head; },
        [&] {
          ++calls;
          auto next = addresses.front();
          // The last answer stays in place, so a script with one address serves both reads as an
          // unchanged page, while two addresses act out a navigation during the look.
          if (addresses.size() > 1) addresses.pop_front();
          return next;
        },
        [&] { return ++calls, title; });
  }
};

TextFetch at(const char* address) { return TextFetch::ok(std::string(address)); }

// No addresses are scripted here, which works because neither of these kinds of access reaches the
// address reader.
TEST(LookAtWindowTest, OrdinaryAppsAndNever) {
  auto r = rule({}, {"blocked.test"});
  Window w;
  auto never = w.look(AppAccess::never(Withholding::excludedApp), &r);
  EXPECT_EQ(never.value(), (Look{Head{}, std::nullopt, Withholding::excludedApp}));
  EXPECT_EQ(w.calls, 0);

  w.title = at("");
  auto plain = w.look(AppAccess::windows(), &r);
  EXPECT_EQ(plain.value().withheld, std::nullopt);  // an ordinary window may be untitled
  EXPECT_EQ(plain.value().head.title, "");
  EXPECT_EQ(plain.value().address, std::nullopt);

  // The system dialog check comes before the split by access kind, so it holds for ordinary apps
  // too.
  w.head = Fetch<Head>::ok(Head{"AXWindow", "AXSystemDialog", std::nullopt, {}, {}, {}, {}});
  EXPECT_EQ(w.look(AppAccess::windows(), &r).value().withheld, Withholding::systemDialog);
  w.head = Fetch<Head>::gone();
  EXPECT_TRUE(w.look(AppAccess::windows(), &r).isGone());
}

// Runs the look over pages for a quiet page, a navigation, refused addresses, missing or private
// titles, a private identifier and failing readers. For example, /1 followed by /2 on the same
// allowed site times out, while /1 followed by the blocked site is withheld as an excluded site.
TEST(LookAtWindowTest, BrowserWindows) {
  auto r = rule({}, {"blocked.test"});
  struct Case {
    std::vector<TextFetch> addresses;
    TextFetch title;
    std::optional<std::string> identifier;
    FetchKind kind;
    std::optional<Withholding> withheld;
  } cases[] = {
      {{at("https://a.test/1")}, at("Docs"), std::nullopt, FetchKind::ok, std::nullopt},
      {{at("https://a.test/1"), at("https://a.test/2")}, at("Docs"), std::nullopt, FetchKind::timedOut, std::nullopt},
      {{at("https://a.test/1"), at("https://blocked.test/")}, at("Docs"), std::nullopt, FetchKind::ok,
       Withholding::excludedSite},
      {{at("https://a.test/1"), TextFetch::ok(std::nullopt)}, at("Docs"), std::nullopt, FetchKind::ok,
       Withholding::excludedSite},
      {{at("https://blocked.test/x")}, at("Docs"), std::nullopt, FetchKind::ok, Withholding::excludedSite},
      {{TextFetch::ok(std::nullopt)}, at("Docs"), std::nullopt, FetchKind::ok, Withholding::excludedSite},
      {{at("about:blank")}, at("Docs"), std::nullopt, FetchKind::ok, Withholding::excludedSite},
      {{at("https://a.test/1")}, at(""), std::nullopt, FetchKind::ok, Withholding::privateWindow},
      {{at("https://a.test/1")}, TextFetch::ok(std::nullopt), std::nullopt, FetchKind::ok, Withholding::privateWindow},
      {{at("https://a.test/1")}, at("Inbox (Private)"), std::nullopt, FetchKind::ok, Withholding::privateWindow},
      {{at("https://a.test/1")}, at("Docs"), "IncognitoWindow", FetchKind::ok, Withholding::privateWindow},
      {{TextFetch::timedOut()}, at("Docs"), std::nullopt, FetchKind::timedOut, std::nullopt},
      {{at("https://a.test/1")}, TextFetch::gone(), std::nullopt, FetchKind::gone, std::nullopt},
  };
  int i = 0;
  for (const auto& c : cases) {
    Window w;
    w.addresses.assign(c.addresses.begin(), c.addresses.end());
    w.title = c.title;
    Head head{"AXWindow", "AXStandardWindow", std::nullopt, false, true, c.identifier, std::nullopt};
    w.head = Fetch<Head>::ok(head);
    auto look = w.look(AppAccess::pages(), &r);
    EXPECT_EQ(look.kind(), c.kind) << i;
    // A failed fetch has no value to inspect, so for those cases the kind is the whole check.
    if (look.isOk()) {
      EXPECT_EQ(look.value().withheld, c.withheld) << i;
      if (c.withheld) {
        EXPECT_EQ(look.value().head.title, std::nullopt) << i;
        EXPECT_EQ(look.value().address, std::nullopt) << i;
      } else {
        EXPECT_EQ(look.value().address, "https://a.test/1");
        EXPECT_EQ(look.value().head.title, "Docs");
      }
    }
    ++i;
  }
  // Without a rule no address can be cleared for reading, so even page access ends in withholding.
  Window w;
  w.addresses = {at("https://a.test/1")};
  EXPECT_EQ(w.look(AppAccess::pages(), nullptr).value().withheld, Withholding::excludedSite);
}

}  // namespace
}  // namespace adapter
