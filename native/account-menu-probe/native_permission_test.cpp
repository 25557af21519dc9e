#include "native/account-menu-probe/native_permission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "native/account-menu-probe/command_line.h"
#include "native/platform/sim/helper_desktop.h"

namespace probe {
namespace {

using platform::sim::HelperDesktop;
using platform::sim::HelperScene;
using S = NativePermissionState;
using P = NativePermission;

TEST(CommandLine, RefusedShapes) {
  using Args = std::vector<std::string>;
  for (const Args& args : {Args{}, Args{"Read"}, Args{"read", "screen"}, Args{"status"},
                           Args{"status", "screen", "screen", "screen", "screen", "screen", "screen"},
                           Args{"status", "screen", "camera"}, Args{"status", "Screen"}, Args{"request"},
                           Args{"request", "screen", "microphone"}, Args{"settings"}, Args{"probe", "screen"},
                           Args{"screen"}, Args{"settings", "screen", "screen"}}) {
    EXPECT_EQ(parseCommandLine(args), std::nullopt) << ::testing::PrintToString(args);
  }
}

TEST(CommandLine, AcceptedShapes) {
  auto read = parseCommandLine({"read"});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->kind, Command::Kind::read);
  auto status = parseCommandLine({"status", "microphone", "screen", "accessibility", "system-audio", "input-events"});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, Command::Kind::status);
  EXPECT_EQ(status->permissions, (std::vector<P>{P::microphone, P::screen, P::accessibility, P::systemAudio,
                                                 P::inputEvents}));
  EXPECT_EQ(parseCommandLine({"status", "screen", "screen"})->permissions, (std::vector<P>{P::screen, P::screen}));
  EXPECT_EQ(parseCommandLine({"request", "microphone"})->kind, Command::Kind::request);
  EXPECT_EQ(parseCommandLine({"settings", "input-events"})->kind, Command::Kind::settings);
}

TEST(PermissionStates, FromPlatformValues) {
  EXPECT_EQ(stateFromMicrophone(0), S::requestable);
  EXPECT_EQ(stateFromMicrophone(1), S::restricted);
  EXPECT_EQ(stateFromMicrophone(2), S::settings);
  EXPECT_EQ(stateFromMicrophone(3), S::granted);
  EXPECT_EQ(stateFromMicrophone(4), S::unavailable);
  EXPECT_EQ(stateFromListenEvents(0), S::granted);
  EXPECT_EQ(stateFromListenEvents(1), S::settings);
  EXPECT_EQ(stateFromListenEvents(2), S::settings);  // unknown: only the user can decide
  EXPECT_EQ(stateFromListenEvents(7), S::unavailable);
}

struct Probe {
  platform::ManualClock clock;
  HelperDesktop helper;
  NativePermissions permissions;
  explicit Probe(HelperScene scene)
      : helper(std::move(scene), clock),
        permissions({helper.desktop(), helper.desktop(), helper.permissions(), helper.desktop(), helper.desktop(),
                     helper.desktop()}) {}
};

HelperScene scene(bool screen, bool trusted, int microphone, int listen, int os = 14) {
  HelperScene s;
  s.scene.captureGranted = screen;
  s.scene.trusted = trusted;
  s.scene.osMajor = os;
  s.permissions.microphone = microphone;
  s.permissions.listenEvent = listen;
  return s;
}

TEST(NativePermissions, Status) {
  Probe a(scene(true, false, 2, 1));
  EXPECT_EQ(a.permissions.status(P::screen), S::granted);
  EXPECT_EQ(a.permissions.status(P::systemAudio), S::granted);
  EXPECT_EQ(a.permissions.status(P::accessibility), S::settings);
  EXPECT_EQ(a.permissions.status(P::microphone), S::settings);
  EXPECT_EQ(a.permissions.status(P::inputEvents), S::settings);
  Probe b(scene(false, true, 0, 0, 13));
  EXPECT_EQ(b.permissions.status(P::screen), S::settings);
  EXPECT_EQ(b.permissions.status(P::systemAudio), S::settings);
  EXPECT_EQ(b.permissions.status(P::accessibility), S::granted);
  EXPECT_EQ(b.permissions.status(P::microphone), S::requestable);
  EXPECT_EQ(b.permissions.status(P::inputEvents), S::granted);
  Probe old(scene(true, true, 3, 0, 12));
  EXPECT_EQ(old.permissions.status(P::systemAudio), S::unavailable);
}

TEST(NativePermissions, OpenSettingsOnlyWhereTheUserMustAct) {
  Probe s(scene(false, true, 2, 2));
  EXPECT_EQ(s.permissions.openSettings(P::accessibility), S::granted);
  EXPECT_TRUE(s.helper.desktop().openedURLs().empty());
  EXPECT_EQ(s.permissions.openSettings(P::systemAudio), S::settings);
  EXPECT_EQ(s.permissions.openSettings(P::microphone), S::settings);
  EXPECT_EQ(s.permissions.openSettings(P::inputEvents), S::settings);
  EXPECT_EQ(s.helper.desktop().openedURLs(),
            (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
                                      "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
                                      "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"}));
}

TEST(NativePermissions, RequestAnswersAtOnceWithoutAPromptMostly) {
  Probe s(scene(false, false, 3, 2));
  platform::RunLoop main(s.clock);
  for (P p : {P::screen, P::accessibility, P::inputEvents, P::systemAudio, P::microphone}) {
    std::optional<S> answer;
    auto watch = s.permissions.request(p, main, [&](S state) { answer = state; }, [] { FAIL(); });
    EXPECT_EQ(answer, s.permissions.status(p));
  }
  EXPECT_EQ(s.helper.permissions().prompts(), 0);
}

TEST(NativePermissions, AMicrophonePromptAnswersTheStatusReadAgain) {
  auto granting = scene(true, true, 0, 2);
  granting.permissions.grants = true;
  Probe s(granting);
  platform::RunLoop main(s.clock);
  std::promise<S> answer;
  auto watch = s.permissions.request(P::microphone, main, [&](S state) { answer.set_value(state); }, [] { FAIL(); });
  EXPECT_NE(watch, nullptr);
  EXPECT_EQ(answer.get_future().get(), S::granted);
  EXPECT_EQ(s.helper.permissions().prompts(), 1);
}

}  // namespace
}  // namespace probe
