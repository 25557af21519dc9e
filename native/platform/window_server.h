// CoreGraphics' window server: the window list, the session dictionary, online displays
// and their sleep state, window levels and the screen-capture preflight.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "native/platform/value.h"

namespace platform {

// CGWindowListOption bits.
namespace window_list {
inline constexpr std::uint32_t optionAll = 0;
inline constexpr std::uint32_t onScreenOnly = 1;
inline constexpr std::uint32_t onScreenAboveWindow = 2;
inline constexpr std::uint32_t onScreenBelowWindow = 4;
inline constexpr std::uint32_t includingWindow = 8;
inline constexpr std::uint32_t excludeDesktopElements = 16;
}  // namespace window_list

// Keys of one window's dictionary in the window list, and of its bounds dictionary.
namespace window_key {
inline constexpr const char* number = "kCGWindowNumber";          // integer
inline constexpr const char* ownerPid = "kCGWindowOwnerPID";      // integer
inline constexpr const char* layer = "kCGWindowLayer";            // integer
inline constexpr const char* bounds = "kCGWindowBounds";          // dictionary X, Y, Width, Height
inline constexpr const char* isOnscreen = "kCGWindowIsOnscreen";  // boolean, present when on screen
inline constexpr const char* sharingState = "kCGWindowSharingState";  // integer: 0 none, 1 read only, 2 read write
inline constexpr const char* alpha = "kCGWindowAlpha";            // real
inline constexpr const char* ownerName = "kCGWindowOwnerName";    // string
inline constexpr const char* name = "kCGWindowName";              // string
inline constexpr const char* boundsX = "X";
inline constexpr const char* boundsY = "Y";
inline constexpr const char* boundsWidth = "Width";
inline constexpr const char* boundsHeight = "Height";
}  // namespace window_key

// Keys of the session dictionary.
namespace session_key {
inline constexpr const char* onConsole = "kCGSSessionOnConsoleKey";
inline constexpr const char* loginDone = "kCGSessionLoginDoneKey";
inline constexpr const char* userName = "kCGSSessionUserNameKey";
inline constexpr const char* userId = "kCGSSessionUserIDKey";
}  // namespace session_key

// CGWindowLevelKey values.
namespace window_level_key {
inline constexpr std::int32_t base = 0, minimum = 1, desktop = 2, backstopMenu = 3, normal = 4, floating = 5,
                              tornOffMenu = 6, dock = 7, mainMenu = 8, status = 9, modalPanel = 10,
                              popUpMenu = 11, dragging = 12, screenSaver = 13, maximum = 14, overlay = 15,
                              help = 16, utility = 17, desktopIcon = 18, cursor = 19, assistiveTechHigh = 20;
}  // namespace window_level_key

// CGWindowLevelForKey, with the platform's values (the screen-saver level is 1000).
std::int32_t windowLevelForKey(std::int32_t key);

using DisplayId = std::uint32_t;

// CGError values used here.
enum class CGError : std::int32_t { success = 0, failure = 1000, illegalArgument = 1001, noneAvailable = 1011 };

struct DisplayList {
  CGError error = CGError::success;
  std::vector<DisplayId> displays;  // at most the asked number
  std::uint32_t count = 0;          // online displays in all
};

class WindowServer {
 public:
  virtual ~WindowServer() = default;
  // CGWindowListCopyWindowInfo: an array of window dictionaries front to back, or nothing
  // (NULL) when the list cannot be had.
  virtual std::optional<Value> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) = 0;
  // CGSessionCopyCurrentDictionary: a dictionary, or nothing.
  virtual std::optional<Value> copyCurrentSessionDictionary() = 0;
  // CGGetOnlineDisplayList: with maxDisplays 0 only the count is answered.
  virtual DisplayList onlineDisplayList(std::uint32_t maxDisplays) = 0;
  // CGDisplayIsAsleep.
  virtual bool displayIsAsleep(DisplayId display) = 0;
  // CGMainDisplayID and CGDisplayBounds.
  virtual DisplayId mainDisplay() = 0;
  virtual RectF displayBounds(DisplayId display) = 0;
  // CGPreflightScreenCaptureAccess.
  virtual bool preflightScreenCaptureAccess() = 0;
  // NSWindow windowNumberAtPoint:belowWindowWithWindowNumber: with the point in AppKit's
  // bottom-left space (y measured up from the main display's bottom edge); 0 when no
  // window is there. `below` 0 considers every window.
  virtual std::int64_t windowNumberAtPoint(Point appKitPoint, std::int64_t below) = 0;
};

}  // namespace platform
