// Window pictures (ScreenCaptureKit, macOS 14 and later): shareable content, the
// point-to-pixel scale of a one-window filter, and the single-image screenshot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "native/platform/image.h"
#include "native/platform/value.h"

namespace platform {

struct ShareableWindow {
  std::uint32_t windowID = 0;
  pid_t pid = 0;  // the owning application's processID
  RectF frame;
  bool onScreen = false;
};

struct CaptureConfiguration {
  std::uint32_t width = 0;   // pixels
  std::uint32_t height = 0;  // pixels
  bool showsCursor = false;
  bool ignoreShadowsSingleWindow = true;
};

// Completions may run on any thread, before the call returns, later, or never.
class Capture {
 public:
  virtual ~Capture() = default;
  // The operating system's major version (14 for macOS 14).
  virtual int osMajorVersion() = 0;
  // getShareableContentExcludingDesktopWindows:onScreenWindowsOnly:completionHandler:;
  // nothing on error.
  virtual void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                std::function<void(std::optional<std::vector<ShareableWindow>>)> done) = 0;
  // SCContentFilter initWithDesktopIndependentWindow: then pointPixelScale.
  virtual double pointPixelScale(const ShareableWindow& window) = 0;
  // SCScreenshotManager captureImageWithFilter:configuration:completionHandler:;
  // nothing on error.
  virtual void captureImage(const ShareableWindow& window, const CaptureConfiguration& configuration,
                            std::function<void(std::optional<Image>)> done) = 0;
};

}  // namespace platform
