// The permission guide's application (NSApplication.shared with the default
// notification centre) and the permission-guidance panel: a floating panel that
// opens a privacy pane of System Settings and lets the user drag an app into its list.
// The panel's windows are windows of the application.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/platform/workspace.h"

namespace platform {

class RunLoop;

enum class PrivacyPane { accessibility, inputMonitoring, screenRecording };

// The deep link of a privacy pane of System Settings.
std::string privacyPaneURL(PrivacyPane pane);

struct GuidanceConfiguration {
  std::vector<std::string> requiredApps;  // file URLs of apps that must appear in the pane's list
  bool promptForAccessibilityTrust = false;
  std::optional<std::string> locale;      // nothing: the system's
};

class GuidanceController {
 public:
  virtual ~GuidanceController() = default;
  // Opens the pane and shows the panel, animated from `source` when given.
  virtual void guide(PrivacyPane pane, const std::vector<std::string>& suggestedApps,
                     std::optional<RectF> source) = 0;
};

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual bool isVisible() const = 0;  // NSWindow.isVisible
};

class Application {
 public:
  virtual ~Application() = default;
  virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
  // NSApplication.windows, in order.
  virtual std::vector<std::shared_ptr<AppWindow>> windows() = 0;
  // An observer of NSWindow.willCloseNotification for any window: `handler` runs as a
  // job on `queue` while the observation stands. Token 0 never occurs.
  virtual ObservationToken observeWillClose(RunLoop& queue, std::function<void()> handler) = 0;
  virtual void removeObserver(ObservationToken token) = 0;
  // A panel controller from its configuration.
  virtual std::shared_ptr<GuidanceController> makeGuidance(const GuidanceConfiguration& configuration) = 0;
};

}  // namespace platform
