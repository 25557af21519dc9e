// sim::Guidance: the permission guide's application and its guidance panel. Guiding
// opens the pane's link through the workspace (logged there) and shows the panel's
// windows; each scripted window closes by itself after its delay (the user closing
// it), or when a test closes it. A close posts the will-close notification to every
// observer, as a job on its queue, and then hides the window in a job on the main loop
// queued after them (observers run while it is still visible).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/guidance.h"
#include "native/platform/run_loop.h"
#include "native/platform/workspace.h"

namespace platform::sim {

struct GuidanceScript {
  // One entry per window the panel shows: seconds until the user closes it (nothing:
  // the user never does).
  std::vector<std::optional<double>> windows{std::nullopt};
};

// What the guide asked of the panel, for the log.
struct GuidanceRecord {
  GuidanceConfiguration configuration;
  PrivacyPane pane = PrivacyPane::screenRecording;
  std::vector<std::string> suggestedApps;
  bool source = false;
};

class Guidance final : public Application {
 public:
  // `main` runs the scripted closes; it must outlive this object's timers.
  Guidance(Workspace& workspace, RunLoop& main, GuidanceScript script);

  bool setActivationPolicy(ActivationPolicy policy) override;
  std::vector<std::shared_ptr<AppWindow>> windows() override;
  ObservationToken observeWillClose(RunLoop& queue, std::function<void()> handler) override;
  void removeObserver(ObservationToken token) override;
  std::shared_ptr<GuidanceController> makeGuidance(const GuidanceConfiguration& configuration) override;

  // Closes the index-th window shown (a user's click); nothing when it is not visible.
  void close(std::size_t index);
  std::vector<GuidanceRecord> records() const;
  std::optional<ActivationPolicy> policy() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::sim
