// AppKit's workspace: running applications, the frontmost app, workspace notifications,
// the apps that can open a web address, opening a URL.
// File URLs are given as absolute paths ("/Applications/Notes.app").
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"

namespace platform {

class RunLoop;

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// NSApplicationActivationOptions bits.
namespace activation {
inline constexpr std::uint32_t allWindows = 1;
inline constexpr std::uint32_t ignoringOtherApps = 2;
}  // namespace activation

// One running application (NSRunningApplication). The object stands for one launch: the
// same launch always gives the same object, so objects compare by identity (pointer);
// an app relaunched under the same pid is a new object. Properties are read live.
class RunningApplication {
 public:
  virtual ~RunningApplication() = default;
  virtual pid_t processIdentifier() const = 0;
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  virtual std::optional<std::string> bundleURL() const = 0;
  virtual std::optional<std::string> executableURL() const = 0;
  virtual std::optional<std::string> localizedName() const = 0;
  virtual ActivationPolicy activationPolicy() const = 0;
  virtual bool isTerminated() const = 0;
  virtual bool isHidden() const = 0;
  virtual bool isActive() const = 0;
  // activateWithOptions:, hide, unhide: whether the request was accepted.
  virtual bool activate(std::uint32_t options) = 0;
  virtual bool hide() = 0;
  virtual bool unhide() = 0;
};

using AppRef = std::shared_ptr<RunningApplication>;

// Workspace notification names.
namespace workspace_note {
inline constexpr const char* didLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* didTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* didActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* didHideApplication = "NSWorkspaceDidHideApplicationNotification";
inline constexpr const char* didUnhideApplication = "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* sessionDidResignActive = "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* sessionDidBecomeActive = "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* screensDidSleep = "NSWorkspaceScreensDidSleepNotification";
inline constexpr const char* screensDidWake = "NSWorkspaceScreensDidWakeNotification";
}  // namespace workspace_note

struct WorkspaceNotification {
  std::string name;
  AppRef application;  // the user info's NSWorkspaceApplicationKey; may be absent
};

using ObservationToken = std::uint64_t;

class Workspace {
 public:
  virtual ~Workspace() = default;
  // NSWorkspace runningApplications, in launch order.
  virtual std::vector<AppRef> runningApplications() = 0;
  // NSRunningApplication runningApplicationWithProcessIdentifier:; nullptr when none.
  virtual AppRef runningApplication(pid_t pid) = 0;
  // NSRunningApplication runningApplicationsWithBundleIdentifier:.
  virtual std::vector<AppRef> runningApplications(const std::string& bundleIdentifier) = 0;
  // NSWorkspace frontmostApplication; nullptr when none.
  virtual AppRef frontmostApplication() = 0;

  // addObserverForName:object:nil queue:: deliveries run as jobs on `queue` while the
  // observation stands; removing it drops deliveries not yet run. Token 0 never occurs.
  virtual ObservationToken addObserver(const std::string& name, RunLoop& queue,
                                       std::function<void(const WorkspaceNotification&)> handler) = 0;
  virtual void removeObserver(ObservationToken token) = 0;

  // URLsForApplicationsToOpenURL: (LSCopyApplicationURLsForURL before macOS 12): bundle
  // paths of the apps that can open `url`; nothing when the system gives none.
  virtual std::optional<std::vector<std::string>> applicationsToOpen(const std::string& url) = 0;
  // NSWorkspace openURL:.
  virtual bool openURL(const std::string& url) = 0;
  // NSApplication.shared setActivationPolicy: for this process.
  virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
};

}  // namespace platform
