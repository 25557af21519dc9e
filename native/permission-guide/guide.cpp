#include "native/permission-guide/guide.h"

#include <array>
#include <utility>

namespace guide {

namespace {

constexpr double kParentTick = 1.0;

constexpr std::array<std::pair<std::string_view, platform::PrivacyPane>, 4> kPanes{{
    {"accessibility", platform::PrivacyPane::accessibility},
    {"input-events", platform::PrivacyPane::inputMonitoring},
    {"screen", platform::PrivacyPane::screenRecording},
    {"system-audio", platform::PrivacyPane::screenRecording},
}};

// The path without its last component; nothing when none is left to remove.
std::optional<std::string> parentFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path == "/") return std::nullopt;
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<platform::PrivacyPane> paneFor(std::string_view word) {
  for (auto [w, pane] : kPanes) {
    if (w == word) return pane;
  }
  return std::nullopt;
}

std::optional<std::string> enclosingApp(const std::string& resolvedExecutable) {
  std::optional<std::string> folder = resolvedExecutable;
  for (int i = 0; i < 3 && folder; ++i) folder = parentFolder(*folder);
  if (!folder) return std::nullopt;
  std::string name = folder->substr(folder->rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  // ".app" alone is a hidden name without an extension.
  if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "app") return std::nullopt;
  return folder;
}

std::optional<Start> checkStart(const std::vector<std::string>& arguments, std::optional<std::string> executable,
                                const std::function<std::optional<std::string>(const std::string&)>& resolve,
                                const std::function<std::optional<std::string>(const std::string&)>& identifierOf) {
  if (arguments.size() != 1) return std::nullopt;
  auto pane = paneFor(arguments[0]);
  if (!pane || !executable) return std::nullopt;
  auto resolved = resolve(*executable);
  if (!resolved) return std::nullopt;
  auto app = enclosingApp(*resolved);
  if (!app || identifierOf(*app) != kDesktopAppBundleId) return std::nullopt;
  return Start{*pane, *app};
}

Guide::Guide(platform::Application& application, platform::Processes& processes, platform::RunLoop& main,
             std::function<void()> terminate)
    : application_(application), processes_(processes), main_(main), terminate_(std::move(terminate)) {}

void Guide::start(const Start& start, const std::function<void()>& ready) {
  parent_ = processes_.parentPid();
  application_.setActivationPolicy(platform::ActivationPolicy::accessory);
  guidance_ = application_.makeGuidance({{start.appURL}, false, std::nullopt});
  ready();
  guidance_->guide(start.pane, {start.appURL}, std::nullopt);
  observer_ = application_.observeWillClose(main_, [this] { windowWillClose(); });
  timer_ = main_.addTimer(kParentTick, true, [this](platform::Timer&) { parentTick(); });
}

void Guide::stop() {
  if (timer_) timer_->invalidate();
  if (observer_) application_.removeObserver(observer_);
  observer_ = 0;
}

// Decided in a later task, once the closing window is no longer visible.
void Guide::windowWillClose() {
  main_.post([this] {
    for (const auto& window : application_.windows()) {
      if (window->isVisible()) return;
    }
    terminate_();
  });
}

// A parent id below 2 counts as gone, at the start as later.
void Guide::parentTick() {
  pid_t now = processes_.parentPid();
  if (parent_ < 2 || now < 2 || now != parent_) main_.post([this] { terminate_(); });
}

}  // namespace guide
