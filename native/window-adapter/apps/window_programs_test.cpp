/*
 * Checks the app and window rules against the compiled-in document, so an edit to its lists can
 * make these tests fail. The file system is replaced by small lambdas and all paths are made up,
 * so nothing has to be installed.
 */
#include "native/window-adapter/apps/window_programs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace adapter {
namespace {

TEST(WindowPrograms, DocumentHoldsTheLists) {
  auto doc = nlohmann::json::parse(windowProgramsJSON());
  // Adding or removing a browser or a marker means changing these totals too.
  EXPECT_EQ(doc["macos"]["browsers"].size(), 28u);
  std::size_t markers = 0;
  for (const auto& [language, list] : doc["privateTitleMarkers"].items()) markers += list.size();
  EXPECT_EQ(markers, 78u);
  auto known = knownBrowsers();
  // The ids pass through a set, so getting the same count as the JSON list also shows that the
  // list has no duplicates.
  ASSERT_EQ(known.size(), 28u);
  EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
}

TEST(WindowPrograms, BrowserKind) {
  std::unordered_set<std::string> registered = {"/Applications/Web.app"};
  // Safari is listed both as a browser and as never read, and withheld has to win; the mixed case
  // tests the lowercasing.
  EXPECT_EQ(browserKind("Com.Apple.Safari", std::nullopt, std::nullopt), BrowserKind::withheld);
  EXPECT_EQ(browserKind("org.torproject.torbrowser", std::nullopt, std::nullopt), BrowserKind::withheld);
  EXPECT_EQ(browserKind("com.google.chrome", std::nullopt, std::nullopt), BrowserKind::browser);
  // The same id is undecided without a registered set and ordinary with one.
  EXPECT_EQ(browserKind("com.other.app", std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(browserKind("com.other.app", std::nullopt, registered), BrowserKind::ordinary);
  EXPECT_EQ(browserKind("com.other.app", "/Applications/Web.app/", registered), BrowserKind::browser);
  EXPECT_EQ(browserKind("com.other.app", "/Applications/./X/../Web.app", registered), BrowserKind::browser);
  EXPECT_EQ(browserKind("com.other.app", "/Applications/Other.app", registered), BrowserKind::ordinary);
}

TEST(WindowPrograms, OwnAppAndBundles) {
  EXPECT_TRUE(isQuorvandel("DEV.QUORVANDEL.Agent", std::nullopt, std::nullopt));
  EXPECT_TRUE(isQuorvandel("dev.quorvandel", std::nullopt, std::nullopt));
  EXPECT_FALSE(isQuorvandel("dev.quorvandelx", "/A/X.app", "/B/Q.app"));
  // The id is only a near miss, so the answer comes from the paths, which differ by a trailing
  // slash.
  EXPECT_TRUE(isQuorvandel("dev.quorvandelx", "/B/Q.app/", "/B/Q.app"));
  EXPECT_FALSE(isQuorvandel(std::nullopt, "/B/Q.app", std::nullopt));
  EXPECT_EQ(enclosingBundle("/Applications/A.app/Contents/MacOS/a"), "/Applications/A.app");
  EXPECT_EQ(enclosingBundle("/usr/bin/java"), std::nullopt);
  // The extension test minds case.
  EXPECT_EQ(enclosingBundle("/x.APP/a"), std::nullopt);
  EXPECT_EQ(enclosingBundle("/Outer.app/Contents/Inner.app/b"), "/Outer.app/Contents/Inner.app");
}

TEST(WindowPrograms, JavaApps) {
  auto none = [](const std::string&) { return false; };
  EXPECT_TRUE(isJavaApp(std::set<std::string>{"JVMOptions"}, std::nullopt, none));
  // The name alone is enough here, as the file lies outside any bundle.
  EXPECT_TRUE(isJavaApp(std::nullopt, "/tmp/JavaApplicationStub", none));
  EXPECT_FALSE(isJavaApp(std::set<std::string>{"CFBundleName"}, "/A.app/Contents/MacOS/a", none));
  std::string seen;
  // Accepts only the third path tried, so the search must go on after two misses.
  auto libjvm = [&](const std::string& p) {
    seen = p;
    return p == "/A.app/Contents/runtime/Contents/Home/lib/server/libjvm.dylib";
  };
  EXPECT_TRUE(isJavaApp(std::nullopt, "/A.app/Contents/MacOS/a", libjvm));
  EXPECT_FALSE(isJavaApp(std::nullopt, std::nullopt, libjvm));
}

TEST(WindowPrograms, PrivateWindows) {
  // The split literals are needed because "E" and "e" are hex digits and would be read as part of
  // the escape before them.
  for (const char* yes : {"Inbox \xe2\x80\x94 Private", "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xb0\xd1\x8f \xd0\xb2\xd0\xba\xd0\xbb\xd0\xb0\xd0\xb4\xd0\xba\xd0\xb0 \xe2\x80\x94 \xd0\x98\xd0\xbd\xd0\xba\xd0\xbe\xd0\xb3\xd0\xbd\xd0\xb8\xd1\x82\xd0\xbe",
                          "NAVIGATION PRIV\xc3\x89" "E", "Navigation prive\xcc\x81" "e",  // decomposed é
                          "\xec\x8b\x9c\xed\x81\xac\xeb\xa6\xbf"})
    EXPECT_TRUE(privateTitle(std::string(yes))) << yes;
  // "Privacy" shares only its first letters with the markers, which need "private" and more.
  EXPECT_FALSE(privateTitle(std::string("Privacy settings")));
  EXPECT_FALSE(privateTitle(std::string("")));
  EXPECT_FALSE(privateTitle(std::nullopt));
  EXPECT_TRUE(privateIdentifier(std::string("IncognitoWindow")));
  EXPECT_FALSE(privateIdentifier(std::nullopt));
  EXPECT_FALSE(privateIdentifier(std::string("main")));
  EXPECT_TRUE(systemDialogApps().count("com.apple.securityagent"));
  EXPECT_EQ(systemDialogApps().size(), 12u);
}

}  // namespace
}  // namespace adapter
