// A window's title bar: the band at its top that holds the window buttons and the
// title. A reading keeps it with each drawn region, and the check before a press
// compares it again, so that a press never lands in the window's own chrome.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/fetch.h"
#include "native/window-adapter/read/geometry.h"
#include "native/window-adapter/windows/presentation.h"

namespace adapter {

struct ButtonsCap {
  std::int64_t top = 0;  // the buttons' highest edge
  std::int64_t end = 0;  // their lowest edge
  std::int64_t cap = 0;  // the title bar's extent: as much margin below them as above

  bool operator==(const ButtonsCap&) const = default;
};

// Nothing when the window has no window buttons.
std::optional<ButtonsCap> buttonsCap(const std::vector<WindowChild>& children, const platform::RectF& frame);
// The indices of the children that may hold the title.
std::vector<std::size_t> titleCandidates(const std::vector<WindowChild>& children, const platform::RectF& frame);
TitleBar titleBar(const std::optional<std::string>& title, const std::vector<WindowChild>& children,
                  const platform::RectF& frame);
// The scanned bar when it has a band and the titles before, after and scanned agree;
// else the title after alone.
TitleBar keptTitleBar(const std::optional<std::string>& before, const std::optional<std::string>& after,
                      const std::optional<TitleBar>& scanned);
bool scansTitleBar(bool browser, std::int64_t drawnTargets);

// The title bar the window shows now: its direct children (at most 64) and the texts of
// its title candidates; nothing when any of it cannot be read.
std::optional<TitleBar> shownTitleBar(const Element& window, const std::optional<std::string>& title,
                                      const platform::RectF& frame);

// The title bar now, when a fresh look still shows the window unwithheld at `frame`.
template <class Look>
std::optional<TitleBar> titleBarNow(const Fetch<Look>& look, const platform::RectF& frame,
                                    const std::function<std::optional<TitleBar>(const std::optional<std::string>&)>& scan) {
  if (!look.isOk() || look.value().withheld) return std::nullopt;
  const auto& head = look.value().head;
  if (!head.frame || !geometry::equal(*head.frame, frame)) return std::nullopt;
  return scan(head.title);
}

}  // namespace adapter
