/*
 * Answers questions about one window by asking the accessibility tree and the workspace afresh on
 * each call. isMenuOwner walks from the app's window attributes to its window list, and menuBar
 * builds on its answer, turning an unknown owner into a gap and a plain no into an empty result.
 * An unreadable fact is thus kept apart from a negative one on that path.
 */
#include "native/window-adapter/read/window_queries.h"

#include <string>
#include <vector>

namespace adapter {

namespace {

constexpr std::int64_t kMostWindows = 200;
const std::vector<std::string> kFrameBatch{"AXPosition", "AXSize"};

// What a window attribute of the app holds, as far as it could be read.
enum class Holding { unanswered, nothing, thisWindow, otherWindow };

// A failed read and a readable value that is no element are told apart, because only the latter
// lets the caller try its next attribute.
Holding holding(const Element& app, const std::string& attribute, const Element& window) {
  auto value = AX::value(app, attribute);
  if (!value.isOk()) return Holding::unanswered;
  auto element = AX::element(value.value());
  if (!element) return Holding::nothing;
  return *element == window ? Holding::thisWindow : Holding::otherWindow;
}

}  // namespace

std::optional<bool> isMenuOwner(const Element& window, const Element& app) {
  // The first attribute that holds an element settles the matter, even against this window; a
  // failed read ends the search without falling through.
  for (const char* attribute : {"AXMainWindow", "AXFocusedWindow"}) {
    switch (holding(app, attribute, window)) {
      case Holding::unanswered: return std::nullopt;
      case Holding::thisWindow: return true;
      case Holding::otherWindow: return false;
      case Holding::nothing: break;
    }
  }
  auto windows = AX::elements(app, "AXWindows", 0, kMostWindows);
  // With more windows than the 200 fetched, a second standard one could go unseen, so a partial
  // list gives no answer.
  if (!windows.isOk() || static_cast<std::int64_t>(windows.value().nodes.size()) < windows.value().total)
    return std::nullopt;
  std::optional<Element> standard;
  for (const Element& each : windows.value().nodes) {
    auto subrole = AX::value(each, "AXSubrole");
    if (!subrole.isOk()) return std::nullopt;
    auto text = AX::string(subrole.value());
    if (!text) return std::nullopt;
    if (*text != "AXStandardWindow") continue;
    // Two standard windows leave no single one to decide, so the answer is no even when this
    // window is one of them.
    if (standard) return false;
    standard = each;
  }
  return standard && *standard == window;
}

MenuBar menuBar(const Element& window, const Element& app, Registry<Element>& registry, std::uint64_t revision) {
  auto owner = isMenuOwner(window, app);
  if (!owner) return {std::nullopt, std::nullopt, GapReason::unavailable};
  if (!*owner) return {};
  auto bar = AX::value(app, "AXMenuBar");
  if (!bar.isOk()) return {std::nullopt, std::nullopt, GapReason::unavailable};
  auto element = AX::element(bar.value());
  if (!element) return {};
  // An element the registry gives no key for is reported as a limit gap, not as a missing menu
  // bar.
  auto keyed = registry.key(*element, {{*element, std::nullopt}}, false, true, revision + 1);
  if (!keyed) return {std::nullopt, std::nullopt, GapReason::limit};
  Control control;
  control.control = keyed->key;
  control.role = "AXMenuBar";
  control.found = {Found::accessibility};
  return {std::move(control), element, std::nullopt};
}

std::optional<platform::RectF> frameOf(const Element& element) {
  auto batch = AX::many(element, kFrameBatch);
  // The size check guards the two index reads below.
  if (!batch.isOk() || batch.value().size() != kFrameBatch.size()) return std::nullopt;
  return AX::frame(batch.value()[0], batch.value()[1]);
}

SubjectState subjectState(platform::Workspace& workspace, pid_t pid, std::optional<bool> minimized) {
  auto running = workspace.runningApplication(pid);
  // An app that is not found running does not count as hidden, so without a minimized window the
  // state is live.
  if ((running && running->isHidden()) || minimized == true) return SubjectState::hidden;
  return SubjectState::live;
}

bool inFront(platform::Workspace& workspace, pid_t pid, std::optional<bool> main) {
  auto front = workspace.frontmostApplication();
  // An unknown main flag compares unequal to true and so counts as not in front.
  return front && front->processIdentifier() == pid && main == true;
}

}  // namespace adapter
