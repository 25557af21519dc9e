// The window server's view of windows for input: a listing as plain records,
// the windows of a process that match a frame, whether an input raised a
// window, and the window number the server reports at a point. Free functions
// with no state; all points are in the top-left global screen space.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "native/platform/value.h"
#include "native/platform/window_server.h"
#include "native/platform/workspace.h"

namespace adapter {

struct ListedWindow {
  std::uint32_t number = 0;
  pid_t pid = 0;
  std::int64_t layer = 0;
  platform::RectF bounds;
  bool onScreen = false;
  std::optional<std::int64_t> sharing;

  bool operator==(const ListedWindow&) const = default;
};

namespace list_option {
inline constexpr std::uint32_t onScreen = platform::window_list::onScreenOnly;                 // 1
inline constexpr std::uint32_t noDesktop = platform::window_list::excludeDesktopElements;      // 16
inline constexpr std::uint32_t onScreenNoDesktop = onScreen | noDesktop;                       // 17
}  // namespace list_option

// Front to back; entries without a number, an owner or bounds are skipped.
std::vector<ListedWindow> listedWindows(platform::WindowServer& server, std::uint32_t option);
// The same records from a list the window server gave; empty unless it is an array
// of dictionaries.
std::vector<ListedWindow> listedWindows(const std::optional<platform::Value>& info);
// The owners of windows on layers 0 to 19, desktop elements left out and off-screen
// ones included; nothing when the list cannot be had (window discovery tells that
// apart from an empty set).
std::optional<std::unordered_set<pid_t>> windowOwners(platform::WindowServer& server);
// The first window on screen, on a layer from 0 to 19, whose bounds hold the point
// (minimum edges inside, maximum edges outside).
std::optional<ListedWindow> windowAt(platform::Point point, const std::vector<ListedWindow>& in);
// The windows of the pid whose bounds lie within one point of the frame on every side.
std::vector<ListedWindow> matching(const platform::RectF& frame, pid_t pid, const std::vector<ListedWindow>& in);
// The window number at the point, 0 for none.
std::uint32_t windowServerTarget(platform::WindowServer& server, platform::Point at);
// A window-server client without a Dock icon or menu bar.
void checkInWithWindowServer(platform::Workspace& workspace);

struct WindowOrder {
  std::optional<pid_t> front;
  std::vector<ListedWindow> windows;

  static WindowOrder now(platform::Workspace& workspace, platform::WindowServer& server);
  // Called on the snapshot before an input with the one after it.
  bool raised(pid_t pid, const std::optional<platform::RectF>& frame, const WindowOrder& after) const;
};

}  // namespace adapter
