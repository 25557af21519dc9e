#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "native/platform/sim/capture.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

// A deterministic picture of a window: a tint from its number, then every framed
// element of its app painted in tree order, coloured by its role, title and value, so
// that a digest changes exactly when the scene does.
Image State::render(const ShareableWindow& window, std::uint32_t width, std::uint32_t height) {
  Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
  auto fill = [&](double x0, double y0, double x1, double y1, std::uint32_t colour) {
    auto clampTo = [](double v, std::uint32_t limit) {
      return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, double(limit)));
    };
    std::uint32_t left = clampTo(x0, width), right = clampTo(x1, width);
    std::uint32_t top = clampTo(y0, height), bottom = clampTo(y1, height);
    for (std::uint32_t y = top; y < bottom; ++y) {
      for (std::uint32_t x = left; x < right; ++x) {
        std::uint8_t* pixel = &image.rgba[(std::size_t(y) * width + x) * 4];
        pixel[0] = std::uint8_t(colour >> 16);
        pixel[1] = std::uint8_t(colour >> 8);
        pixel[2] = std::uint8_t(colour);
        pixel[3] = 255;
      }
    }
  };
  auto hash = [](const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
  };
  fill(0, 0, width, height, hash("window " + std::to_string(window.windowID)));
  double sx = window.frame.size.width > 0 ? width / window.frame.size.width : 1;
  double sy = window.frame.size.height > 0 ? height / window.frame.size.height : 1;
  std::function<void(std::uint64_t)> paint = [&](std::uint64_t id) {
    Node* node = find(id);
    if (!node || node->destroyed) return;
    auto position = node->attributes.find("AXPosition");
    auto size = node->attributes.find("AXSize");
    if (position != node->attributes.end() && size != node->attributes.end() && position->second.value.asPoint() &&
        size->second.value.asSize()) {
      Point at = *position->second.value.asPoint();
      Size extent = *size->second.value.asSize();
      std::string look;
      for (const char* name : {"AXRole", "AXTitle", "AXValue"}) {
        auto it = node->attributes.find(name);
        look += (it == node->attributes.end() ? std::string("-") : it->second.value.describe()) + "|";
      }
      double x = (at.x - window.frame.origin.x) * sx, y = (at.y - window.frame.origin.y) * sy;
      fill(x, y, x + extent.width * sx, y + extent.height * sy, hash(look));
    }
    for (auto child : node->children) paint(child);
  };
  paint(appElementId(window.pid));
  return image;
}


void SimCapture::setCaptureBehaviour(CaptureBehaviour behaviour) {
  std::lock_guard lock(state_->mutex);
  state_->capture = behaviour;
}

void SimCapture::setWindowImage(std::uint32_t number, Image image) {
  std::lock_guard lock(state_->mutex);
  state_->windowImages[number] = std::move(image);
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
  if (behaviour.neverCompletes) {
    std::lock_guard lock(state_->mutex);
    state_->neverCalled.push_back([done] {});
    return;
  }
  std::optional<std::vector<ShareableWindow>> answer;
  if (!behaviour.shareableFails) answer = std::move(windows);
  state_->later(behaviour.delay, [done, answer] { done(answer); });
}

double SimCapture::pointPixelScale(const ShareableWindow& window) {
  std::lock_guard lock(state_->mutex);
  Point center{window.frame.origin.x + window.frame.size.width / 2, window.frame.origin.y + window.frame.size.height / 2};
  for (auto& display : state_->displays) {
    if (contains(display.bounds, center)) return display.scale;
  }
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
    if (custom != state_->windowImages.end()) {
      image = custom->second;
    } else if (configuration.width > 0 && configuration.height > 0 && configuration.width <= 16384 &&
               configuration.height <= 16384) {
      image = state_->render(window, configuration.width, configuration.height);
    }
    if (behaviour.captureFails) image.reset();
  }
  if (behaviour.neverCompletes) {
    std::lock_guard lock(state_->mutex);
    state_->neverCalled.push_back([done] {});
    return;
  }
  state_->later(behaviour.delay, [done, image] { done(image); });
}

}  // namespace platform::sim
