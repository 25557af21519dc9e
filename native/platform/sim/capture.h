// The simulated desktop's window capture: shareable content from the window list and a
// picture of each window (one set by the test, else one drawn from the scene).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "native/platform/capture.h"
#include "native/platform/sim/part.h"

namespace platform::sim {

// How window captures behave.
struct CaptureBehaviour {
  bool shareableFails = false;
  bool captureFails = false;
  bool neverCompletes = false;
  double delay = 0;  // seconds before the completion, on another thread
};

class SimCapture : public Capture, protected virtual DesktopPart {
 public:
  void setCaptureBehaviour(CaptureBehaviour behaviour);
  void setWindowImage(std::uint32_t number, Image image);
  // Runs the completions that never came, as a system that answers long after the
  // caller gave up waiting.
  void completeLate();
  // Paints over part of a window (screen points) in a colour of its own each time, so
  // that pictures change there and nowhere else.
  void repaint(std::uint32_t number, RectF area);

  int osMajorVersion() override;
  void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                        std::function<void(std::optional<std::vector<ShareableWindow>>)> done) override;
  double pointPixelScale(const ShareableWindow& window) override;
  void captureImage(const ShareableWindow& window, const CaptureConfiguration& configuration,
                    std::function<void(std::optional<Image>)> done) override;
};

}  // namespace platform::sim
