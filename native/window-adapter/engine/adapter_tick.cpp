// The input tick: fresh user input in a watched window counts as member input
// and is announced as "member-input". Keyboard input goes to the front app's
// focused window, pointer input to the window under the pointer. No
// accessibility read happens unless the engine's input clock saw input.
#include <algorithm>

#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/windows/window_list.h"

namespace adapter {

void Adapter::tick() {
  if (!AX::available()) return;
  auto kinds = notices_.clock.sample(platform_.clock.uptime(),
                                     [this](std::uint32_t type) { return input_.events->count(type); },
                                     [this](std::uint32_t type) { return input_.events->sinceLast(type); },
                                     [this] { return input_.events->now(); });
  if (kinds.empty()) return;
  auto has = [&kinds](InputClock::Kind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  auto watchedOf = [this](std::optional<pid_t> pid) {
    std::vector<std::shared_ptr<WindowEntry>> out;
    for (const auto& [key, window] : windows_)
      if (window->watched && (!pid || window->pid == *pid)) out.push_back(window);
    return out;
  };
  std::set<std::string> touched;  // ascending

  if (has(InputClock::Kind::keyboard) || has(InputClock::Kind::other)) {
    auto front = platform_.workspace.frontmostApplication();
    auto app = front ? apps_.find(front->processIdentifier()) : apps_.end();
    if (app != apps_.end()) {
      auto watched = watchedOf(app->first);
      if (!watched.empty()) {
        std::optional<std::string> focused;
        auto value = AX::value(app->second->element, "AXFocusedWindow");
        if (value.isOk())
          if (auto element = AX::element(value.value()))
            if (auto key = byElement_.find(*element); key != byElement_.end() && windows_.count(key->second))
              focused = key->second;
        if (focused) touched.insert(*focused);
        else
          for (const auto& window : watched) touched.insert(window->key);
      }
    }
  }
  if (has(InputClock::Kind::pointer) || has(InputClock::Kind::other)) {
    auto location = platform_.events.pointerLocation();
    auto listed = listedWindows(platform_.windowServer, list_option::onScreenNoDesktop);
    auto under = location ? windowAt(*location, listed) : std::nullopt;
    if (under) {
      for (const auto& window : watchedOf(under->pid)) {
        auto head = AX::many(window->element, {"AXPosition", "AXSize"});
        std::optional<platform::RectF> frame;
        if (head.isOk() && head.value().size() == 2) frame = AX::frame(head.value()[0], head.value()[1]);
        // A frame that cannot be read counts as touched.
        if (!frame || !matching(*frame, under->pid, {*under}).empty()) touched.insert(window->key);
      }
    } else if (!location || listed.empty()) {
      for (const auto& window : watchedOf(std::nullopt)) touched.insert(window->key);
    }
  }
  for (const auto& key : touched) {
    auto found = windows_.find(key);
    if (found == windows_.end()) continue;
    WindowEntry& window = *found->second;
    ++window.memberInput;
    if (window.listed) send_(Message::changed(Change::memberInputOf(window.key, window.lifetime)));
  }
}

}  // namespace adapter
