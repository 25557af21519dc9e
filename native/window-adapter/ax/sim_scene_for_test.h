// A simulated desktop on a manual clock, installed as the platform of the
// accessibility layer, with the real messaging timeout in force.
#pragma once

#include <string>

#include "native/platform/clock.h"
#include "native/platform/sim/desktop.h"
#include "native/window-adapter/ax/ax.h"

namespace adapter::testing {

inline constexpr pid_t appPid = 50001;

// An app whose element holds `tree` (typically one window).
inline platform::sim::Scene sceneWith(platform::sim::NodeSpec tree) {
  platform::sim::Scene scene = platform::sim::Scene::empty();
  platform::sim::AppSpec app = platform::sim::app(appPid, "com.example.notes", "Notes");
  app.element.named("app").child(std::move(tree));
  scene.apps.push_back(std::move(app));
  return scene;
}

struct SimDesktop {
  explicit SimDesktop(platform::sim::Scene scene) : desktop(std::move(scene), clock), installed(desktop, clock, desktop) {
    desktop.setMessagingTimeout(desktop.systemWide(), AX::messagingTimeout);
    AX::begin(2.2, false);
    desktop.clearLog();
  }

  Element at(const std::string& tag) const { return Element{desktop.element(tag)}; }
  platform::Element ref(const std::string& tag) const { return desktop.element(tag); }
  std::size_t sent() const { return desktop.messages().size(); }

  platform::ManualClock clock;
  platform::sim::Desktop desktop;
  AX::Installed installed;
};

}  // namespace adapter::testing
