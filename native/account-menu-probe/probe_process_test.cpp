// The built probe over real pipes: refused command lines, the exact bytes of every
// answer form, the read on scene files, the parent's end during a microphone prompt.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "codec/base64.h"
#include "native/account-menu-probe/build_settings.h"
#include "tests/testkit/orphan.h"
#include "tests/testkit/process.h"

namespace probe {
namespace {

using helpers::testing::Orphanable;
using nlohmann::json;
using namespace std::chrono_literals;

struct Answer {
  std::optional<int> status;
  std::string out;
};

// One run of the probe, on the scene `scene` when it is not null.
Answer run(std::vector<std::string> args, const json& scene = nullptr, const std::string& log = "",
           std::vector<int> closed = {}) {
  static testkit::TempDir dir;
  static int count = 0;
  std::vector<std::pair<std::string, std::string>> env{{"QUORVANDEL_SIM_SCENE", ""}, {"QUORVANDEL_SIM_LOG", log}};
  if (!scene.is_null()) {
    std::string file = dir.path() + "/scene" + std::to_string(++count) + ".json";
    std::ofstream(file) << scene.dump();
    env[0].second = file;
  }
  Orphanable probe(testkit::program("account-menu-probe"), std::move(args), env, std::move(closed));
  Answer answer;
  answer.status = probe.wait(10000ms);
  answer.out = probe.readAll(1000ms);
  return answer;
}

std::string logOf(const std::string& path) {
  std::ifstream file(path);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

const std::string kHost = kWebHost;

json node(const std::string& role, json extra = json::object()) {
  extra["role"] = role;
  return extra;
}
json item(const std::string& title, json attributes = json::object()) {
  attributes["AXTitle"] = title;
  return node("AXMenuItem", {{"attributes", attributes}});
}
json staticText(const std::string& value, json classes = nullptr) {
  json attributes{{"AXValue", value}};
  if (!classes.is_null()) attributes["AXDOMClassList"] = classes;
  return node("AXStaticText", {{"attributes", attributes}});
}
json personal(const std::string& email) {
  return json::array({staticText(email), item("Settings \u2318,"), item("Usage"), node("AXSplitter"), item("Log out")});
}
json checked(const std::string& help) { return item("Ada", {{"AXMenuItemMarkChar", "\u2713"}, {"AXHelp", help}}); }
json addAccount() { return item("Add account", {{"AXURL", {{"url", "https://" + kHost + "/login?add_account=1"}}}}); }
json switchOrganization(const std::string& name, const std::string& tag = "") {
  json n = item(name, {{"AXPopupValue", "menu"}, {"AXHelp", "Switch organization"}});
  if (!tag.empty()) n["tag"] = tag;
  return n;
}

// The outside app signed in with a personal menu, frontmost, the user idle.
json scene(json items = personal("ada@example.com")) {
  json button = node("AXButton", {{"tag", "acct"}, {"attributes", {{"AXDOMClassList", {"df-user-menu-btn"}}}},
                                  {"actions", {"AXPress"}}});
  json page = node("AXWebArea", {{"tag", "page"},
                                 {"attributes", {{"AXURL", {{"url", "https://" + kHost + "/chat"}}}}},
                                 {"children", {node("AXGroup", {{"children", {button, node("AXTextField", {{"tag", "search"}})}}})}}});
  json shell = node("AXWebArea",
                    {{"tag", "shell"},
                     {"attributes",
                      {{"AXURL",
                        {{"url",
                          "file:///Applications/Vivira.app/Contents/Resources/app.asar/.vite/renderer/main_window/index.html"}}}}},
                     {"children", {node("AXGroup", {{"children", {page}}})}}});
  json window = node("AXWindow", {{"tag", "win"}, {"attributes", {{"AXMinimized", false}}},
                                  {"children", {node("AXGroup", {{"tag", "frame"}, {"children", {shell}}})}}});
  json menu = node("AXMenu", {{"tag", "menu"},
                              {"children", {node("AXGroup", {{"attributes", {{"AXDOMClassList", {"scroll-fade-y"}}}},
                                                             {"children", items}})}}});
  json app{{"pid", 50100},
           {"bundleId", "com.vivira.desktop"},
           {"name", "Vivira"},
           {"bundlePath", "/Applications/Vivira.app"},
           {"element", node("AXApplication", {{"tag", "app"},
                                              {"attributes", {{"AXMainWindow", {{"ref", "win"}}},
                                                              {"AXFocusedUIElement", {{"ref", "search"}}},
                                                              {"AXManualAccessibility", false}}},
                                              {"settable", {"AXManualAccessibility"}},
                                              {"children", {window, menu}}})}};
  return {{"apps", {app}},
          {"frontmost", 50100},
          {"signatures", {{{"pid", 50100}, {"identifier", "com.vivira.desktop"}, {"team", kTeamId}}}},
          {"idleSeconds", 30},
          {"menuButtons", {{{"button", "acct"}, {"menu", "menu"}}}}};
}

json& page(json& s) { return s["apps"][0]["element"]["children"][0]["children"][0]["children"][0]["children"][0]["children"][0]; }

const std::string kUnavailable = R"({"_tag":"unavailable"})";

TEST(ProbeProcess, RefusedCommandLinesEndTwoWritingNothing) {
  using Args = std::vector<std::string>;
  for (const Args& args :
       {Args{}, Args{"Read"}, Args{"read", "screen"}, Args{"status"}, Args{"status", "screen", "camera"},
        Args{"status", "screen", "screen", "screen", "screen", "screen", "screen"}, Args{"request", "screen", "microphone"},
        Args{"settings"}, Args{"open", "screen"}, Args{"request", "Screen"}, Args{"status", "\xff"}}) {
    Answer a = run(args);
    EXPECT_EQ(a.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(a.out, "");
  }
}

TEST(ProbeProcess, PermissionAnswersAreOneCompactDocument) {
  json s = scene();
  s["captureGranted"] = false;
  s["osMajor"] = 12;
  s["permissions"] = {{"microphone", "notDetermined"}, {"inputEvents", "denied"}, {"grants", true}};
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"status", "microphone", "screen", "accessibility", "system-audio", "input-events"},
       R"(["requestable","settings","granted","unavailable","settings"])"},
      {{"status", "screen", "screen"}, R"(["settings","settings"])"},
      {{"request", "screen"}, R"("settings")"},
      {{"request", "accessibility"}, R"("granted")"},
      {{"request", "microphone"}, R"("granted")"},  // the user grants at the prompt
      {{"settings", "accessibility"}, R"("granted")"},
  };
  for (const auto& c : cases) {
    Answer a = run(c.args, s);
    EXPECT_EQ(a.status, 0) << c.out;
    EXPECT_EQ(a.out, c.out);
  }
  // Without a scene: the standard desktop.
  EXPECT_EQ(run({"status", "screen", "accessibility"}).out, R"(["granted","granted"])");
}

TEST(ProbeProcess, SettingsOpensThePaneOnlyWhereTheUserMustAct) {
  testkit::TempDir dir;
  json s = scene();
  s["permissions"] = {{"inputEvents", "unknown"}};
  Answer a = run({"settings", "input-events"}, s, dir.path() + "/log");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, R"("settings")");
  EXPECT_EQ(logOf(dir.path() + "/log"),
            "{\"opened\":\"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent\"}\n");
  Answer granted = run({"settings", "screen"}, s, dir.path() + "/log2");
  EXPECT_EQ(granted.out, R"("granted")");
  EXPECT_EQ(logOf(dir.path() + "/log2"), "");
}

TEST(ProbeProcess, ReadOpensTheMenuClosesItAndPutsTheFocusBack) {
  testkit::TempDir dir;
  Answer a = run({"read"}, scene(), dir.path() + "/log");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, R"({"_tag":"email","email":"ada@example.com"})");
  EXPECT_EQ(logOf(dir.path() + "/log"), "{\"pressed\":\"acct\"}\n{\"pressed\":\"acct\"}\n{\"focused\":\"search\"}\n");

  json open = scene(json::array({checked("ada@example.com"), addAccount(), switchOrganization("Acme / R&D \"Labs\"")}));
  open["menuButtons"][0]["open"] = true;
  Answer left = run({"read"}, open, dir.path() + "/log2");
  EXPECT_EQ(left.out, R"({"_tag":"email","email":"ada@example.com","workspace":"Acme / R&D \"Labs\""})");
  EXPECT_EQ(logOf(dir.path() + "/log2"), "");  // nothing pressed: the user's menu stays open
}

TEST(ProbeProcess, ReadAnswersOnScenes) {
  using Change = std::function<void(json&)>;
  struct Case {
    const char* name;
    Change change;
    std::string out;
  } cases[] = {
      {"signed out", [](json& s) {
         page(s)["attributes"]["AXURL"]["url"] = "https://" + kHost + "/login";
         page(s)["children"] = json::array();
         s.erase("menuButtons");
       }, R"({"_tag":"signedOut"})"},
      {"permission required", [](json& s) { s["trusted"] = false; }, R"({"_tag":"permissionRequired"})"},
      {"no such app", [](json& s) {
         s["apps"] = json::array();
         s.erase("menuButtons");
       }, kUnavailable},
      {"two copies", [](json& s) {
         json copy = s["apps"][0];
         copy["pid"] = 50101;
         copy["element"] = node("AXApplication");
         s["apps"].push_back(copy);
         s["signatures"].push_back({{"pid", 50101}, {"identifier", "com.vivira.desktop"}, {"team", kTeamId}});
       }, kUnavailable},
      {"unsigned", [](json& s) { s.erase("signatures"); }, kUnavailable},
      {"broken signature", [](json& s) { s["signatures"][0]["intact"] = false; }, kUnavailable},
      {"another team", [](json& s) { s["signatures"][0]["team"] = "ZZZZZZZZZZ"; }, kUnavailable},
      {"not Developer ID", [](json& s) { s["signatures"][0]["developerId"] = false; }, kUnavailable},
      {"minimised", [](json& s) { s["apps"][0]["element"]["children"][0]["attributes"]["AXMinimized"] = true; }, kUnavailable},
      {"a dialog", [](json& s) { page(s)["children"].push_back(node("AXGroup", {{"attributes", {{"AXSubrole", "AXDialog"}}}})); }, kUnavailable},
      {"a sheet", [](json& s) { s["apps"][0]["element"]["children"][0]["children"].push_back(node("AXSheet")); }, kUnavailable},
      {"too many children", [](json& s) {
         json wide = node("AXGroup", {{"children", json::array()}});
         for (int i = 0; i < 101; ++i) wide["children"].push_back(node("AXStaticText"));
         page(s)["children"].push_back(wide);
       }, kUnavailable},
      {"too many elements", [](json& s) {
         for (int g = 0; g < 4; ++g) {
           json group = node("AXGroup", {{"children", json::array()}});
           for (int i = 0; i < 90; ++i) group["children"].push_back(node("AXStaticText"));
           page(s)["children"].push_back(group);
         }
       }, kUnavailable},
      {"too deep", [](json& s) {
         json deep = node("AXStaticText");
         for (int i = 0; i < 25; ++i) deep = node("AXGroup", {{"children", {deep}}});
         page(s)["children"].push_back(deep);
       }, kUnavailable},
      {"not idle", [](json& s) { s["idleSeconds"] = 0; }, kUnavailable},
      {"not frontmost", [](json& s) { s["frontmost"] = nullptr; }, kUnavailable},
      {"both layouts", [](json& s) {
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] =
             json::array({staticText("ada@example.com"), item("Settings"), item("Usage"), checked("ada@example.com"),
                          addAccount(), item("Log out")});
       }, kUnavailable},
      {"a header with classes", [](json& s) {
         s["apps"][0]["element"]["children"][1]["children"][0]["children"][0]["attributes"]["AXDOMClassList"] = {"font-medium"};
       }, kUnavailable},
      {"two checked items", [](json& s) {
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] =
             json::array({checked("ada@example.com"), checked("bob@example.com"), addAccount()});
       }, kUnavailable},
      {"an address with a space", [](json& s) {
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] = personal("ada@example.com ");
       }, kUnavailable},
      {"an address of 255 bytes", [](json& s) {
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] =
             personal(std::string(243, 'a') + "@example.com");
       }, kUnavailable},
      {"an address of 254 bytes", [](json& s) {
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] =
             personal(std::string(242, 'a') + "@example.com");
       }, R"({"_tag":"email","email":")" + std::string(242, 'a') + R"(@example.com"})"},
      {"a workspace of 121 scalars", [](json& s) {
         std::string name;
         for (int i = 0; i < 121; ++i) name += "\u00e9";
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] =
             json::array({checked("ada@example.com"), addAccount(), switchOrganization(name)});
       }, R"({"_tag":"email","email":"ada@example.com"})"},
      // Nothing the app shows changes whom the probe trusts: pages of another host, an
      // add-account item of another host, a shell page outside the app's bundle.
      {"another host", [](json& s) { page(s)["attributes"]["AXURL"]["url"] = "https://evil.example/chat"; }, kUnavailable},
      {"another shell", [](json& s) {
         s["apps"][0]["element"]["children"][0]["children"][0]["children"][0]["attributes"]["AXURL"]["url"] =
             "file:///tmp/Vivira.app/Contents/Resources/app.asar/.vite/renderer/main_window/index.html";
       }, kUnavailable},
      {"an add-account item of another host", [](json& s) {
         json add = addAccount();
         add["attributes"]["AXURL"]["url"] = "https://evil.example/login?add_account=1";
         s["apps"][0]["element"]["children"][1]["children"][0]["children"] =
             json::array({checked("ada@example.com"), add});
       }, kUnavailable},
  };
  for (const auto& c : cases) {
    json s = scene();
    c.change(s);
    Answer a = run({"read"}, s);
    EXPECT_EQ(a.status, 0) << c.name;
    EXPECT_EQ(a.out, c.out) << c.name;
  }
  // Without a scene no app is signed.
  EXPECT_EQ(run({"read"}).out, kUnavailable);
}

TEST(ProbeProcess, TextThatIsNotUtf8EndsOneWithoutOutput) {
  json s = scene(json::array({checked("ada@example.com"), addAccount(), switchOrganization("x", "ws")}));
  s["rawText"] = {{{"tag", "ws"}, {"attribute", "AXTitle"}, {"base64", codec::base64::encode("Acme \xff\xfe")}}};
  Answer a = run({"read"}, s);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.out, "");
}

TEST(ProbeProcess, AParentEndingDuringAMicrophonePromptEndsOneWithoutOutput) {
  testkit::TempDir dir;
  json s = scene();
  s["permissions"] = {{"microphone", "notDetermined"}, {"answerAfter", nullptr}};
  std::ofstream(dir.path() + "/scene.json") << s.dump();
  Orphanable probe(testkit::program("account-menu-probe"), {"request", "microphone"},
                   {{"QUORVANDEL_SIM_SCENE", dir.path() + "/scene.json"}});
  ASSERT_TRUE(probe.watching(5000ms));
  EXPECT_EQ(probe.wait(200ms), std::nullopt);  // the prompt waits for the user
  probe.endParent();
  EXPECT_EQ(probe.wait(5000ms), 1);
  EXPECT_EQ(probe.readAll(1000ms), "");
}

// The probe with a packet socket as standard output: each write arrives as one packet.
std::vector<std::string> packetsOf(std::vector<std::string> args, const json& scene) {
  static testkit::TempDir dir;
  static int count = 0;
  std::string file = dir.path() + "/packets" + std::to_string(++count) + ".json";
  std::ofstream(file) << scene.dump();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return {"(no socket pair)"};
  std::string program = testkit::program("account-menu-probe");
  std::string sceneVariable = "QUORVANDEL_SIM_SCENE=" + file;
  std::vector<char*> argv{program.data()}, envp{sceneVariable.data(), nullptr};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  pid_t child = -1;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  std::vector<std::string> packets;
  if (spawned != 0) packets.push_back("(not started)");
  char buffer[65536];
  for (ssize_t n; spawned == 0 && (n = ::recv(pair[0], buffer, sizeof buffer, 0)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    packets.emplace_back(buffer, std::size_t(n));
  }
  ::close(pair[0]);
  int raw = 0;
  if (child > 0 && (::waitpid(child, &raw, 0) != child || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0))
    packets.push_back("(did not end 0)");
  return packets;
}

TEST(ProbeProcess, EveryAnswerLeavesInOneWrite) {
  json s = scene();
  s["permissions"] = {{"microphone", "notDetermined"}, {"answerAfter", 0.05}, {"grants", true}};
  using Packets = std::vector<std::string>;
  EXPECT_EQ(packetsOf({"status", "microphone", "screen", "accessibility", "system-audio", "input-events"}, s),
            Packets{R"(["requestable","granted","granted","granted","settings"])"});
  EXPECT_EQ(packetsOf({"settings", "screen"}, s), Packets{R"("granted")"});
  EXPECT_EQ(packetsOf({"request", "microphone"}, s), Packets{R"("granted")"});
  EXPECT_EQ(packetsOf({"read"}, s), Packets{R"({"_tag":"email","email":"ada@example.com"})"});
}

TEST(ProbeProcess, AFailedWriteEndsOne) {
  testkit::Options options;
  options.stdout_closed = true;
  testkit::Process probe("account-menu-probe", {"status", "screen"}, options);
  EXPECT_EQ(probe.wait(testkit::Duration(10000)), 1);
}

TEST(ProbeProcess, ClosedStandardDescriptorsAreNotTakenOver) {
  // With standard output closed, the prompt's descriptors would take its number and the
  // answer would go into one of them.
  json s = scene();
  s["permissions"] = {{"microphone", "notDetermined"}, {"answerAfter", 0.05}, {"grants", true}};
  EXPECT_EQ(run({"request", "microphone"}, s, "", {1}).status, 0);
  Answer a = run({"request", "microphone"}, s, "", {0, 2});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, R"("granted")");
}

}  // namespace
}  // namespace probe
