// One row of the window table: what a listing says about a window.
#pragma once

#include <optional>
#include <string>

#include "native/window-adapter/windows/presentation.h"

namespace adapter {

struct WindowSummary {
  std::optional<std::string> title;  // dropped when over 16,384 UTF-8 bytes
  std::optional<std::string> address;
  std::optional<platform::RectF> frame;
  bool minimized = false;
  bool main = false;

  static WindowSummary of(const Head& head, std::optional<std::string> address) {
    WindowSummary row;
    if (head.title && head.title->size() <= 16384) row.title = head.title;
    row.address = std::move(address);
    row.frame = head.frame;
    row.minimized = head.minimized.value_or(false);
    row.main = head.main.value_or(false);
    return row;
  }

  bool operator==(const WindowSummary&) const = default;
};

}  // namespace adapter
