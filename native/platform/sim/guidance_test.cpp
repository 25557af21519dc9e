#include "native/platform/sim/guidance.h"

#include <gtest/gtest.h>

#include "native/platform/sim/desktop.h"

namespace platform::sim {
namespace {

// As with a real window: the will-close observers run while the window is still
// visible, and it is hidden only after them; a second close meanwhile is no close.
TEST(SimGuidance, WillCloseComesWhileTheWindowIsStillVisible) {
  ManualClock clock;
  Desktop desktop(Scene::standard(), clock);
  RunLoop main(clock);
  Guidance guidance(desktop, main, GuidanceScript{{std::nullopt}});
  guidance.makeGuidance({})->guide(PrivacyPane::screenRecording, {}, std::nullopt);
  std::vector<bool> seen;
  guidance.observeWillClose(main, [&] { seen.push_back(guidance.windows().at(0)->isVisible()); });

  guidance.close(0);
  guidance.close(0);
  main.runPending();
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(guidance.windows().at(0)->isVisible());
  guidance.close(0);
  main.runPending();
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace platform::sim
