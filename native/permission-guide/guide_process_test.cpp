// The built guide, copied into a temporary desktop-app bundle: the refused starts, the
// ready byte, the pane and panel, and both ends (panel closed, parent gone).
#include <plist/plist.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/testkit/orphan.h"
#include "tests/testkit/process.h"

namespace guide {
namespace {

namespace fs = std::filesystem;
using helpers::testing::Orphanable;
using namespace std::chrono_literals;

const std::string kXmlInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleName</key><string>Quorvandel</string>
<key>CFBundleIdentifier</key><string>ID</string>
</dict></plist>
)";

std::string xmlInfo(const std::string& identifier) {
  std::string out = kXmlInfo;
  out.replace(out.find("ID"), 2, identifier);
  return out;
}

std::string binaryInfo(const std::string& identifier) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(dict, &bytes, &length);
  std::string out(bytes, length);
  free(bytes);
  plist_free(dict);
  return out;
}

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A bundle `<dir>/<name>` with the built guide copied into Contents/MacOS.
std::string bundle(const std::string& dir, const std::string& name, const std::string& info) {
  fs::path app = fs::path(dir) / name;
  fs::create_directories(app / "Contents/MacOS");
  fs::copy_file(testkit::program("quorvandel-permission-guide"), app / "Contents/MacOS/quorvandel-permission-guide");
  write(app / "Contents/Info.plist", info);
  return (app / "Contents/MacOS/quorvandel-permission-guide").string();
}

class GuideProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir();
    guide_ = bundle(dir_->path(), "Q.app", xmlInfo("dev.quorvandel.desktop"));
    write(dir_->path() + "/closes.json", R"({"guidance":{"windows":[0.2]}})");
    write(dir_->path() + "/stays.json", R"({"guidance":{"windows":[null]}})");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string path(const std::string& name) { return dir_->path() + "/" + name; }
  static std::vector<std::pair<std::string, std::string>> scene(const std::string& name, const std::string& log = "") {
    std::vector<std::pair<std::string, std::string>> env{{"QUORVANDEL_SIM_SCENE", path(name)}};
    if (!log.empty()) env.push_back({"QUORVANDEL_SIM_LOG", log});
    return env;
  }

  static testkit::TempDir* dir_;
  static std::string guide_;
};

testkit::TempDir* GuideProcess::dir_ = nullptr;
std::string GuideProcess::guide_;

std::string logOf(const std::string& path) {
  std::ifstream file(path);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

TEST_F(GuideProcess, RefusedStartsEndWithTwoAndWriteNothing) {
  using Args = std::vector<std::string>;
  for (const Args& args : {Args{}, Args{"screen", "screen"}, Args{"Screen"}, Args{"microphone"}, Args{"screen "}}) {
    Orphanable guide(guide_, args, scene("stays.json"));
    EXPECT_EQ(guide.wait(5000ms), 2) << ::testing::PrintToString(args);
    EXPECT_EQ(guide.readAll(1000ms), "");
  }
  // Outside a bundle: the build folder itself; a bundle of another app; a folder that is no ".app".
  std::string other = bundle(path("other"), "Q.app", xmlInfo("dev.quorvandel.desktop.beta"));
  std::string none = bundle(path("none"), "Q.app", "not a plist");
  std::string plain = bundle(path("plain"), "Q.bundle", xmlInfo("dev.quorvandel.desktop"));
  for (const std::string& program : {testkit::program("quorvandel-permission-guide"), other, none, plain}) {
    Orphanable guide(program, {"screen"}, scene("stays.json"));
    EXPECT_EQ(guide.wait(5000ms), 2) << program;
    EXPECT_EQ(guide.readAll(1000ms), "");
  }
}

TEST_F(GuideProcess, ALinkIntoTheBundleStartsAndALinkOutOfItIsRefused) {
  fs::create_symlink(guide_, path("into"));
  Orphanable into(path("into"), {"accessibility"}, scene("closes.json"));
  EXPECT_EQ(into.read(1, 5000ms), "\x01");
  EXPECT_EQ(into.wait(5000ms), 0);

  // A bundle whose program is a link back to the build folder resolves outside it.
  fs::path app = path("linked/Q.app");
  write(app / "Contents/Info.plist", xmlInfo("dev.quorvandel.desktop"));
  fs::create_directories(app / "Contents/MacOS");
  fs::create_symlink(testkit::program("quorvandel-permission-guide"), app / "Contents/MacOS/quorvandel-permission-guide");
  Orphanable out((app / "Contents/MacOS/quorvandel-permission-guide").string(), {"screen"}, scene("closes.json"));
  EXPECT_EQ(out.wait(5000ms), 2);
  EXPECT_EQ(out.readAll(1000ms), "");
}

TEST_F(GuideProcess, WritesOneByteOpensThePaneAndEndsWhenThePanelCloses) {
  struct Case {
    std::string word, anchor, pane;
  } cases[] = {{"accessibility", "Privacy_Accessibility", "accessibility"},
               {"input-events", "Privacy_ListenEvent", "inputMonitoring"},
               {"screen", "Privacy_ScreenCapture", "screenRecording"},
               {"system-audio", "Privacy_ScreenCapture", "screenRecording"}};
  std::string app = path("Q.app");
  for (const auto& c : cases) {
    std::string log = path("log-" + c.word);
    Orphanable guide(guide_, {c.word}, scene("closes.json", log));
    EXPECT_EQ(guide.wait(5000ms), 0) << c.word;
    EXPECT_EQ(guide.readAll(1000ms), "\x01") << c.word;
    EXPECT_EQ(logOf(log), "{\"guided\":{\"locale\":null,\"pane\":\"" + c.pane + "\",\"prompt\":false,\"requiredApps\":[\"" +
                              app + "\"],\"source\":false,\"suggestedApps\":[\"" + app +
                              "\"]}}\n{\"opened\":\"x-apple.systempreferences:com.apple.preference.security?" +
                              c.anchor + "\"}\n");
  }
}

TEST_F(GuideProcess, ReadsABinaryInfoPlistToo) {
  std::string program = bundle(path("binary"), "Quorvandel.app", binaryInfo("dev.quorvandel.desktop"));
  Orphanable guide(program, {"screen"}, scene("closes.json"));
  EXPECT_EQ(guide.wait(5000ms), 0);
  EXPECT_EQ(guide.readAll(1000ms), "\x01");
}

TEST_F(GuideProcess, EndsSoonAfterItsParent) {
  Orphanable guide(guide_, {"screen"}, scene("stays.json"));
  ASSERT_EQ(guide.read(1, 5000ms), "\x01");
  EXPECT_EQ(guide.wait(300ms), std::nullopt);  // the panel stays open
  guide.endParent();
  EXPECT_EQ(guide.wait(4000ms), 0);  // its parent watch ticks every second
  EXPECT_EQ(guide.readAll(1000ms), "");
}

TEST_F(GuideProcess, ClosedStandardDescriptorsAreNotTakenOver) {
  Orphanable guide(guide_, {"screen"}, scene("closes.json"), {0, 2});
  EXPECT_EQ(guide.wait(5000ms), 0);
  EXPECT_EQ(guide.readAll(1000ms), "\x01");
}

}  // namespace
}  // namespace guide
