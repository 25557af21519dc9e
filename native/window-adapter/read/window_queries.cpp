#include "native/window-adapter/read/window_queries.h"

#include <string>
#include <vector>

namespace adapter {

namespace {

constexpr std::int64_t kMostWindows = 200;
const std::vector<std::string> kFrameBatch{"AXPosition", "AXSize"};

// Nothing when the read failed; else whether the attribute holds the window (absent when
// it holds no element).
std::optional<std::optional<bool>> holds(const Element& app, const std::string& attribute, const Element& window) {
  auto value = AX::value(app, attribute);
  if (!value.isOk()) return std::nullopt;
  auto element = AX::element(value.value());
  if (!element) return std::optional<bool>{};
  return std::optional<bool>(*element == window);
}

}  // namespace

std::optional<bool> isMenuOwner(const Element& window, const Element& app) {
  for (const char* attribute : {"AXMainWindow", "AXFocusedWindow"}) {
    auto answer = holds(app, attribute, window);
    if (!answer) return std::nullopt;
    if (*answer) return **answer;
  }
  auto windows = AX::elements(app, "AXWindows", 0, kMostWindows);
  if (!windows.isOk() || static_cast<std::int64_t>(windows.value().nodes.size()) < windows.value().total)
    return std::nullopt;
  std::optional<Element> standard;
  for (const Element& each : windows.value().nodes) {
    auto subrole = AX::value(each, "AXSubrole");
    if (!subrole.isOk()) return std::nullopt;
    auto text = AX::string(subrole.value());
    if (!text) return std::nullopt;
    if (*text != "AXStandardWindow") continue;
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
  if (!batch.isOk() || batch.value().size() != kFrameBatch.size()) return std::nullopt;
  return AX::frame(batch.value()[0], batch.value()[1]);
}

SubjectState subjectState(platform::Workspace& workspace, pid_t pid, std::optional<bool> minimized) {
  auto running = workspace.runningApplication(pid);
  if ((running && running->isHidden()) || minimized == true) return SubjectState::hidden;
  return SubjectState::live;
}

bool inFront(platform::Workspace& workspace, pid_t pid, std::optional<bool> main) {
  auto front = workspace.frontmostApplication();
  return front && front->processIdentifier() == pid && main == true;
}

}  // namespace adapter
