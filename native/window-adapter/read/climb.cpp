/*
 * Walks from an accessibility element up through its parents until it meets the window or menu
 * bar, and rebuilds the anchor, clip and path on the way. resolve re-reads a remembered entry,
 * chooses the target and hands over to climb, which checks membership at a level before it trusts
 * that level. Failures leave in two ways: ended gives back an empty result, while stopped keeps
 * the path and clip gathered so far. The anchor is filled in only on success.
 */
#include "native/window-adapter/read/climb.h"

#include <algorithm>
#include <string>

#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/roles.h"
#include "native/window-adapter/read/geometry.h"
#include "native/window-adapter/read/window_queries.h"

namespace adapter {

using platform::RectF;

namespace {

// The bound also ends the walk if the parent links ever form a loop.
constexpr int kMostLevels = 100;
constexpr std::int64_t kMostSiblings = 2000;
// climb reads the answers by position: 0 is the role, 1 the index, 2 and 3 the frame, 4 the
// subrole. A change of order here must be made there too.
const std::vector<std::string> kLevelBatch{"AXRole", "AXIndex", "AXPosition", "AXSize", "AXSubrole"};
const std::vector<std::string> kEntryBatch{"AXRole", "AXSubrole", "AXIndex"};

Climb ended(Resolution resolution) { return Climb{resolution, {}, std::nullopt, {}, std::nullopt}; }

}  // namespace

std::optional<Reason> reasonOf(Resolution resolution) {
  switch (resolution) {
    case Resolution::attached: return std::nullopt;
    case Resolution::detached: return Reason::detachedControl;
    case Resolution::ambiguous: return Reason::ambiguousControl;
    case Resolution::unanswered: return Reason::subjectUnavailable;
    case Resolution::isProtected: return Reason::excluded;
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return Reason::subjectUnavailable;
}

Climb climb(const Element& start, const Facts& facts, const Element& window, const std::optional<RectF>& frame,
            const std::optional<Element>& menuBar, bool toMenuBar) {
  Element current = start;
  Climb out;
  out.path.push_back(start);
  out.clip = frame;
  Registry<Element>::Anchor steps;
  std::optional<RectF> scroll;
  auto stopped = [&](Resolution resolution) {
    out.resolution = resolution;
    return out;
  };

  for (int level = 0; level < kMostLevels; ++level) {
    auto parent = AX::parent(current);
    if (parent.isTimedOut()) return stopped(Resolution::unanswered);
    if (!parent.isOk() || !parent.value()) return stopped(Resolution::detached);
    Element up = *parent.value();

    // With more children than the limit, the count and the list disagree, and membership answers
    // unanswered even if the child is in the part that was read.
    auto siblings = AX::children(up, kMostSiblings);
    if (!siblings.isOk()) return ended(Resolution::unanswered);
    Resolution member = membership(siblings.value().total, siblings.value().nodes, current);
    if (member != Resolution::attached) return ended(member);
    out.path.push_back(up);

    bool reached = false;
    // The target is compared before its role is read; otherwise the window would stop the climb
    // below as an AXWindow. The menu bar becomes an anchor step, the window does not.
    if (toMenuBar) {
      if (menuBar && up == *menuBar) {
        steps.push_back({up, std::nullopt});
        reached = true;
      }
    } else {
      reached = up == window;
    }
    if (reached) {
      out.resolution = Resolution::attached;
      // A context menu may reach beyond the window, so its frame replaces the window clip. Only
      // the scroll areas between the start and the menu narrow it.
      if (out.menu) out.clip = scroll ? geometry::intersection(*out.menu, *scroll) : *out.menu;
      // Steps were gathered from the bottom up, but the anchor runs from the top down, with the
      // start's own step last.
      std::reverse(steps.begin(), steps.end());
      if (auto own = anchorStep(start, facts)) steps.push_back(*own);
      out.anchor = std::move(steps);
      return out;
    }

    auto batch = AX::many(up, kLevelBatch);
    if (!batch.isOk() || batch.value().size() != kLevelBatch.size()) return stopped(Resolution::detached);
    const auto& v = batch.value();
    Facts kind;
    kind.role = AX::string(v[0]);
    kind.subrole = AX::string(v[4]);
    if (!kind.role || *kind.role == "AXApplication" || *kind.role == "AXWindow") return stopped(Resolution::detached);
    if (isProtected(kind)) return ended(Resolution::isProtected);
    // Only rows carry their index in the anchor; other structural ancestors are recorded without
    // one.
    if (Roles::structural().contains(*kind.role))
      steps.push_back({up, *kind.role == "AXRow" ? AX::integer(v[1]) : std::nullopt});
    std::optional<RectF> upFrame = AX::frame(v[2], v[3]);
    if (*kind.role == "AXScrollArea" && upFrame) {
      // Stops gathering once a menu is found, because scroll areas above the menu do not cut it.
      if (!out.menu) scroll = scroll ? geometry::intersection(*scroll, *upFrame) : *upFrame;
      if (out.clip) out.clip = geometry::intersection(*out.clip, *upFrame);
    }
    // The menu nearest to the start wins; menus further up leave it unchanged.
    if (!toMenuBar && !out.menu && *kind.role == "AXMenu" && upFrame) out.menu = upFrame;
    current = up;
  }
  return stopped(Resolution::detached);
}

Climb resolve(const Registry<Element>::Entry& entry, const Element& window, const Element& app,
              const std::optional<RectF>& frame) {
  auto batch = AX::many(entry.node, kEntryBatch);
  if (!batch.isOk() || batch.value().size() != kEntryBatch.size()) return ended(Resolution::detached);
  Facts facts;
  facts.role = AX::string(batch.value()[0]);
  if (!facts.role) return ended(Resolution::detached);
  facts.subrole = AX::string(batch.value()[1]);
  facts.index = AX::integer(batch.value()[2]);
  // Tested after the element has answered, so a protected entry whose element is gone counts as
  // detached and not as protected.
  if (entry.isProtected || isProtected(facts)) return ended(Resolution::isProtected);
  if (!entry.inMenu) return climb(entry.node, facts, window, frame, std::nullopt, false);

  if (isMenuOwner(window, app) != true) return ended(Resolution::detached);
  auto bar = AX::value(app, "AXMenuBar");
  if (!bar.isOk()) return ended(Resolution::detached);
  std::optional<Element> menuBarElement = AX::element(bar.value());
  if (!menuBarElement) return ended(Resolution::detached);
  // climb compares parents only, so a start that is the bar itself would never be met. It is
  // answered here with a one-step anchor and no clip.
  if (entry.node == *menuBarElement)
    return Climb{Resolution::attached, {{entry.node, std::nullopt}}, std::nullopt, {entry.node}, std::nullopt};
  return climb(entry.node, facts, window, frame, menuBarElement, true);
}

}  // namespace adapter
