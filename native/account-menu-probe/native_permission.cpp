#include "native/account-menu-probe/native_permission.h"

#include <array>
#include <string>
#include <utility>

namespace probe {

namespace {

constexpr std::array<std::pair<std::string_view, NativePermission>, 5> kWords{{
    {"screen", NativePermission::screen},
    {"microphone", NativePermission::microphone},
    {"accessibility", NativePermission::accessibility},
    {"system-audio", NativePermission::systemAudio},
    {"input-events", NativePermission::inputEvents},
}};

// System audio capture is answered as Screen Recording from this version on.
constexpr int kSystemAudioMajor = 13;

std::string_view anchor(NativePermission permission) {
  switch (permission) {
    case NativePermission::microphone: return "Privacy_Microphone";
    case NativePermission::accessibility: return "Privacy_Accessibility";
    case NativePermission::inputEvents: return "Privacy_ListenEvent";
    case NativePermission::screen:
    case NativePermission::systemAudio: break;
  }
  return "Privacy_ScreenCapture";
}

}  // namespace

std::optional<NativePermission> parsePermission(std::string_view text) {
  for (auto [w, permission] : kWords) {
    if (w == text) return permission;
  }
  return std::nullopt;
}

std::string_view word(NativePermissionState state) {
  switch (state) {
    case NativePermissionState::granted: return "granted";
    case NativePermissionState::requestable: return "requestable";
    case NativePermissionState::settings: return "settings";
    case NativePermissionState::restricted: return "restricted";
    case NativePermissionState::unavailable: break;
  }
  return "unavailable";
}

NativePermissionState stateFromMicrophone(int status) {
  switch (status) {
    case platform::av_status::notDetermined: return NativePermissionState::requestable;
    case platform::av_status::restricted: return NativePermissionState::restricted;
    case platform::av_status::denied: return NativePermissionState::settings;
    case platform::av_status::authorized: return NativePermissionState::granted;
  }
  return NativePermissionState::unavailable;
}

NativePermissionState stateFromListenEvents(int access) {
  switch (access) {
    case platform::hid_access::granted: return NativePermissionState::granted;
    case platform::hid_access::denied:
    case platform::hid_access::unknown: return NativePermissionState::settings;
  }
  return NativePermissionState::unavailable;
}

NativePermissionState NativePermissions::status(NativePermission permission) {
  auto screen = [&] {
    return p_.windowServer.preflightScreenCaptureAccess() ? NativePermissionState::granted
                                                          : NativePermissionState::settings;
  };
  switch (permission) {
    case NativePermission::screen: return screen();
    case NativePermission::microphone: return stateFromMicrophone(p_.permissions.microphoneStatus());
    case NativePermission::accessibility:
      return p_.accessibility.isProcessTrusted() ? NativePermissionState::granted : NativePermissionState::settings;
    case NativePermission::systemAudio:
      return p_.capture.osMajorVersion() >= kSystemAudioMajor ? screen() : NativePermissionState::unavailable;
    case NativePermission::inputEvents: return stateFromListenEvents(p_.permissions.listenEventAccess());
  }
  return NativePermissionState::unavailable;
}

std::shared_ptr<platform::ExitWatch> NativePermissions::request(NativePermission permission, platform::RunLoop& main,
                                                                std::function<void(NativePermissionState)> reply,
                                                                std::function<void()> parentGone) {
  auto state = status(permission);
  if (permission != NativePermission::microphone || state != NativePermissionState::requestable) {
    reply(state);
    return nullptr;
  }
  pid_t parent = p_.processes.parentPid();
  if (parent < 2) {
    parentGone();
    return nullptr;
  }
  auto watch = p_.processes.watchExit(parent, main, parentGone);
  // A parent that ended before the watch began has been replaced by another one.
  if (!watch || p_.processes.parentPid() != parent) {
    parentGone();
    return nullptr;
  }
  p_.permissions.requestMicrophoneAccess([this, reply = std::move(reply)](bool) {
    reply(stateFromMicrophone(p_.permissions.microphoneStatus()));
  });
  return watch;
}

NativePermissionState NativePermissions::openSettings(NativePermission permission) {
  auto state = status(permission);
  if (state != NativePermissionState::settings) return state;
  std::string link = std::string(platform::kPrivacySettingsLink) + std::string(anchor(permission));
  if (!p_.workspace.openURL(link)) return NativePermissionState::unavailable;
  return status(permission);
}

}  // namespace probe
