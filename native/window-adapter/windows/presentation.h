// How a window presents itself: its head facts, the windows, sheets and
// modal windows an app shows, what opened between two such snapshots, and
// the chrome of a title bar. Plain values with equality; pure operations.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/wire/rect.h"

namespace adapter {

struct Head {
  std::optional<std::string> role;
  std::optional<std::string> subrole;
  std::optional<std::string> title;
  std::optional<bool> minimized;  // absent is not false
  std::optional<bool> main;
  std::optional<std::string> identifier;
  std::optional<platform::RectF> frame;  // global screen points

  bool operator==(const Head&) const = default;
};

template <class T>
struct OpenedWindows {
  std::optional<T> dialog;  // the one new sheet, else the one new other modal
  bool sheet = false;
  std::optional<T> window;  // the one new ordinary window

  bool operator==(const OpenedWindows&) const = default;
};

template <class T, class Hash = std::hash<T>>
struct Presentation {
  using Set = std::unordered_set<T, Hash>;
  Set windows;      // sheets left out
  Set sheets;       // attached to the subject window
  Set otherModals;  // each also in windows

  bool operator==(const Presentation&) const = default;

  // Called on the snapshot after an input with the one before it; nothing when
  // what opened is ambiguous.
  std::optional<OpenedWindows<T>> opened(const Presentation& before) const {
    std::vector<T> newSheets = minus(sheets, before.sheets);
    std::vector<T> newModals = minus(otherModals, before.otherModals);
    std::vector<T> newWindows;
    for (const T& w : minus(windows, before.windows))
      if (!otherModals.count(w)) newWindows.push_back(w);
    if (newSheets.size() + newModals.size() > 1 || newWindows.size() > 1) return std::nullopt;
    OpenedWindows<T> result;
    if (!newSheets.empty()) {
      result.dialog = newSheets.front();
      result.sheet = true;
    } else if (!newModals.empty()) {
      result.dialog = newModals.front();
    }
    if (!newWindows.empty()) result.window = newWindows.front();
    return result;
  }

  // Whether a sheet or an app-modal window stands over the control at the end
  // of `path`; a control inside a sheet is not covered by that sheet.
  bool covers(const std::vector<Step<T>>& path) const {
    if (!otherModals.empty()) return true;
    for (const T& sheet : sheets) {
      bool onPath = false;
      for (const auto& step : path) onPath = onPath || step.node == sheet;
      if (!onPath) return true;
    }
    return false;
  }

 private:
  static std::vector<T> minus(const Set& a, const Set& b) {
    std::vector<T> out;
    for (const T& x : a)
      if (!b.count(x)) out.push_back(x);
    return out;
  }
};

struct WindowChild {
  std::optional<std::string> role;
  std::optional<std::string> subrole;
  std::optional<std::string> identifier;
  std::optional<std::string> text;  // title candidates only
  Rect frame;                       // relative to the window's top-left corner

  bool operator==(const WindowChild&) const = default;
};

struct ChromeElement {
  std::optional<std::string> role;
  std::optional<std::string> subrole;
  std::optional<std::string> identifier;
  std::optional<std::string> text;
  Rect frame;

  static ChromeElement of(const WindowChild& child) {
    return {child.role, child.subrole, child.identifier, child.text, child.frame};
  }
  bool operator==(const ChromeElement&) const = default;
};

struct TitleBar {
  std::optional<std::string> title;
  std::vector<ChromeElement> elements;  // in child order
  std::optional<Rect> band;

  bool operator==(const TitleBar&) const = default;
};

}  // namespace adapter
