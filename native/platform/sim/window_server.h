// The simulated desktop's window server: the window list in front-to-back order, the
// session dictionary, displays and the capture preflight.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "native/platform/sim/part.h"
#include "native/platform/sim/scene.h"
#include "native/platform/window_server.h"

namespace platform::sim {

class SimWindowServer : public WindowServer, protected virtual DesktopPart {
 public:
  void addWindow(WindowSpec window, std::optional<std::size_t> index = std::nullopt);
  void removeWindow(std::uint32_t number);
  void updateWindow(std::uint32_t number, const std::function<void(WindowSpec&)>& change);
  void setWindowListFails(bool fails);
  // Fault: answer this raw value as the window list (for lists of the wrong shape).
  void setWindowListOverride(std::optional<Value> raw);
  void setSession(std::optional<Value> dictionary);
  void setSessionValue(const std::string& key, Value value);
  void setDisplays(std::vector<DisplaySpec> displays);
  void setDisplayAsleep(DisplayId display, bool asleep);
  void setDisplayListFails(bool fails);
  void setCaptureGranted(bool granted);

  std::optional<Value> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) override;
  std::optional<Value> copyCurrentSessionDictionary() override;
  DisplayList onlineDisplayList(std::uint32_t maxDisplays) override;
  bool displayIsAsleep(DisplayId display) override;
  DisplayId mainDisplay() override;
  RectF displayBounds(DisplayId display) override;
  bool preflightScreenCaptureAccess() override;
  std::int64_t windowNumberAtPoint(Point appKitPoint, std::int64_t below) override;
};

}  // namespace platform::sim
