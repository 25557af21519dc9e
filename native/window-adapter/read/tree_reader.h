// The tree reader: walks a tree of accessibility elements from one root (a window, one
// control, or an app's menu bar) into the controls, text lines and gaps of a reading,
// never beyond its limits: controls, text lines, nodes, depth, children per node,
// characters per string, the deadline, and two byte budgets of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/value.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/registry.h"
#include "native/window-adapter/read/tree_source.h"
#include "native/window-adapter/wire/read_limits.h"
#include "native/window-adapter/wire/reading.h"

namespace adapter {

using Anchor = Registry<Element>::Anchor;

// What the root of a read is.
struct RootKind {
  enum class Kind : std::uint8_t { window, control, menuBar };
  Kind kind = Kind::window;
  std::optional<std::string> title;  // window only: recognises the title text

  static RootKind window(std::optional<std::string> title) { return {Kind::window, std::move(title)}; }
  static RootKind control() { return {Kind::control, std::nullopt}; }
  static RootKind menuBar() { return {Kind::menuBar, std::nullopt}; }
  bool operator==(const RootKind&) const = default;
};

class TreeReader {
 public:
  using Clock = std::function<double()>;

  // `pending` is the revision stamp of the reading in progress, given to the registry
  // as the re-anchor revision; `origin` is the window origin every rectangle is
  // reported against.
  TreeReader(TreeSource& source, Registry<Element>& registry, ReadLimits limits, platform::Point origin,
             std::uint64_t pending, Clock now);

  // `anchor` is the anchor above the root (for a control read, the control's own);
  // `clip` the visible area; `leading` controls come first in the result.
  ReadResult read(const Element& root, const RootKind& kind, const Anchor& anchor,
                  const std::optional<platform::RectF>& clip, bool inMenu, std::optional<bool> ancestorEnabled,
                  const std::vector<Control>& leading = {});
  // The subtree of one node as a window read without title; `anchor` includes the
  // node's own step, which is dropped.
  ReadResult readPage(const Element& node, const Anchor& anchor, const std::optional<platform::RectF>& clip);

  // The text an element shows: a text value, else the title, else the label, each
  // only when not blank; untrimmed.
  static std::optional<std::string> textOf(const Facts& facts);

  void setSource(TreeSource& source) { source_ = &source; }
  void setDeadline(double deadline) { limits_.deadline = deadline; }
  const ReadLimits& limits() const { return limits_; }
  // Nodes counted against the node limit, over every read of this reader.
  std::int64_t visited() const { return visited_; }

 private:
  struct Walk;

  TreeSource* source_;
  Registry<Element>& registry_;
  ReadLimits limits_;
  platform::Point origin_;
  std::uint64_t pending_;
  Clock now_;
  std::int64_t visited_ = 0;
};

}  // namespace adapter
