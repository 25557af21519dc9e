/*
 * Answers window capture requests from the state's window list, set images and drawn scene. Each
 * request copies what it needs, including the configured behaviour, under the lock and settles its
 * answer then. The completion runs after the lock is released: at once, on a worker after a delay,
 * or when completeLate is called.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "native/platform/sim/capture.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

void SimCapture::setCaptureBehaviour(CaptureBehaviour behaviour) {
  std::lock_guard lock(state_->mutex);
  state_->capture = behaviour;
}

void SimCapture::setWindowImage(std::uint32_t number, Image image) {
  std::lock_guard lock(state_->mutex);
  state_->windowImages[number] = std::move(image);
}

void SimCapture::repaint(std::uint32_t number, RectF area) {
  std::lock_guard lock(state_->mutex);
  auto& painted = state_->repaints[number];
  // The number is worked out before the push, so a window's first repaint gets 1 and its second 2.
  painted.push_back(Repaint{area, static_cast<std::uint32_t>(painted.size() + 1)});
}

int SimCapture::osMajorVersion() {
  std::lock_guard lock(state_->mutex);
  return state_->osMajor;
}

void SimCapture::shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                               std::function<void(std::optional<std::vector<ShareableWindow>>)> done) {
  CaptureBehaviour behaviour;
  std::vector<ShareableWindow> windows;
  {
    std::lock_guard lock(state_->mutex);
    behaviour = state_->capture;
    for (auto& window : state_->windows) {
      if (excludeDesktopWindows && window.desktopElement) continue;
      if (onScreenWindowsOnly && !window.onScreen) continue;
      windows.push_back(ShareableWindow{window.number, window.pid, window.bounds, window.onScreen});
    }
  }
  std::optional<std::vector<ShareableWindow>> answer;
  if (!behaviour.shareableFails) answer = std::move(windows);
  // This wins over any delay. The answer is kept as it stands now, so completeLate later reports
  // the old window list.
  if (behaviour.neverCompletes) {
    std::lock_guard lock(state_->mutex);
    state_->neverCalled.push_back([done, answer] { done(answer); });
    return;
  }
  // Called without the lock: with no delay the completion runs right here and may call the desktop
  // again, and with one, later takes the lock itself.
  state_->later(behaviour.delay, [done, answer] { done(answer); });
}

double SimCapture::pointPixelScale(const ShareableWindow& window) {
  std::lock_guard lock(state_->mutex);
  // The window's centre picks the display: a 400 x 300 window at (0, 0) is looked up at (200,
  // 150).
  Point center{window.frame.origin.x + window.frame.size.width / 2, window.frame.origin.y + window.frame.size.height / 2};
  for (auto& display : state_->displays) {
    if (contains(display.bounds, center)) return display.scale;
  }
  // A centre on no display takes the first display's scale, or 2.0 if there are none.
  return state_->displays.empty() ? 2.0 : state_->displays.front().scale;
}

void SimCapture::captureImage(const ShareableWindow& window, const CaptureConfiguration& configuration,
                           std::function<void(std::optional<Image>)> done) {
  CaptureBehaviour behaviour;
  std::optional<Image> image;
  {
    std::lock_guard lock(state_->mutex);
    behaviour = state_->capture;
    auto custom = state_->windowImages.find(window.windowID);
    // A set image is returned as it is, whatever size was asked for. Otherwise a width or height
    // outside 1 to 16384 leaves the picture empty.
    if (custom != state_->windowImages.end()) {
      image = custom->second;
    } else if (configuration.width > 0 && configuration.height > 0 && configuration.width <= 16384 &&
               configuration.height <= 16384) {
      image = state_->render(window, configuration.width, configuration.height);
    }
    // Applies to set images too, so a failing capture reports no picture in either case.
    if (behaviour.captureFails) image.reset();
  }
  // Each completion runs once: the picture is handed over, not copied again.
  auto complete = [done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); };
  if (behaviour.neverCompletes) {
    std::lock_guard lock(state_->mutex);
    state_->neverCalled.push_back(std::move(complete));
    return;
  }
  state_->later(behaviour.delay, std::move(complete));
}

void SimCapture::completeLate() {
  std::vector<std::function<void()>> late;
  {
    std::lock_guard lock(state_->mutex);
    // Taking the list out means each completion runs once, and running them after the lock is
    // released lets them start new captures.
    late.swap(state_->neverCalled);
  }
  for (auto& completion : late) completion();
}

}  // namespace platform::sim
