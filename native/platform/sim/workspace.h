// The simulated desktop's workspace: running apps, the frontmost app, workspace
// notifications (delivered as jobs on the run loop they were added on, only while
// added), URL handlers and this process's activation policy.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "native/platform/sim/part.h"
#include "native/platform/sim/scene.h"
#include "native/platform/workspace.h"

namespace platform::sim {

class SimWorkspace : public Workspace, protected virtual DesktopPart {
 public:
  AppRef launch(AppSpec app);                   // posts didLaunchApplication
  void terminate(pid_t pid);                    // posts didTerminateApplication, fires exit watches
  AppRef relaunchSamePid(pid_t pid);            // terminate, then launch the same app again
  void setFrontmost(std::optional<pid_t> pid);  // posts didActivateApplication for an app
  void setHidden(pid_t pid, bool hidden);
  void postWorkspace(const std::string& name, std::optional<pid_t> pid = std::nullopt);
  void setUrlHandlers(const std::string& scheme, std::optional<std::vector<std::string>> bundlePaths);
  std::vector<std::string> openedURLs() const;
  // The activation policy this process last set for itself (nothing before).
  std::optional<ActivationPolicy> ownActivationPolicy() const;

  std::vector<AppRef> runningApplications() override;
  AppRef runningApplication(pid_t pid) override;
  std::vector<AppRef> runningApplications(const std::string& bundleIdentifier) override;
  AppRef frontmostApplication() override;
  ObservationToken addObserver(const std::string& name, RunLoop& queue,
                               std::function<void(const WorkspaceNotification&)> handler) override;
  void removeObserver(ObservationToken token) override;
  std::optional<std::vector<std::string>> applicationsToOpen(const std::string& url) override;
  bool openURL(const std::string& url) override;
  bool setActivationPolicy(ActivationPolicy policy) override;
};

}  // namespace platform::sim
