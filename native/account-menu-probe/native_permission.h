// The five native privacy permissions the probe answers for: their words, their
// states, and the three operations (status, request, opening the settings pane).
// Every answer concerns this process, from fresh platform calls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "native/platform/accessibility.h"
#include "native/platform/capture.h"
#include "native/platform/permissions.h"
#include "native/platform/processes.h"
#include "native/platform/run_loop.h"
#include "native/platform/window_server.h"
#include "native/platform/workspace.h"

namespace probe {

enum class NativePermission { screen, microphone, accessibility, systemAudio, inputEvents };
enum class NativePermissionState { granted, requestable, settings, restricted, unavailable };

// Exact, case-sensitive.
std::optional<NativePermission> parsePermission(std::string_view word);
std::string_view word(NativePermissionState state);

// From an AVAuthorizationStatus and from an IOHIDAccessType.
NativePermissionState stateFromMicrophone(int status);
NativePermissionState stateFromListenEvents(int access);

struct PermissionPlatform {
  platform::WindowServer& windowServer;    // screen-capture preflight
  platform::Accessibility& accessibility;  // trust
  platform::Permissions& permissions;      // microphone, input monitoring
  platform::Capture& capture;              // the OS version
  platform::Workspace& workspace;          // opening the settings link
  platform::Processes& processes;          // the parent
};

class NativePermissions {
 public:
  explicit NativePermissions(PermissionPlatform platform) : p_(platform) {}

  // Never prompts.
  NativePermissionState status(NativePermission permission);
  // Answers through `reply` at once unless a microphone prompt is possible; then asks,
  // and `reply` gets the status read again when the user has answered (on the
  // platform's thread). `parentGone` runs when the parent is gone before or ends during
  // the prompt (on `main`). Keep the result alive while waiting on `main`.
  std::shared_ptr<platform::ExitWatch> request(NativePermission permission, platform::RunLoop& main,
                                               std::function<void(NativePermissionState)> reply,
                                               std::function<void()> parentGone);
  // Opens the pane only when the state is "settings"; answers the state after.
  NativePermissionState openSettings(NativePermission permission);

 private:
  PermissionPlatform p_;
};

}  // namespace probe
