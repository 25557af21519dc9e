// The permission guide: the start checks (one pane word, the enclosing desktop-app
// bundle), then the guidance panel, ended when no window of the guide is visible any
// more or the parent process has gone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/guidance.h"
#include "native/platform/processes.h"
#include "native/platform/run_loop.h"

namespace guide {

inline constexpr const char* kDesktopAppBundleId = "dev.quorvandel.desktop";

// The pane of a word: "accessibility", "input-events", "screen", "system-audio"; exact.
std::optional<platform::PrivacyPane> paneFor(std::string_view word);

// The folder three components above the resolved executable, when it is an ".app" folder.
std::optional<std::string> enclosingApp(const std::string& resolvedExecutable);

struct Start {
  platform::PrivacyPane pane;
  std::string appURL;  // the desktop app's bundle
};

// Every check before the guide shows anything, in order; nothing means exit 2.
// `resolve` resolves symbolic links; `identifierOf` reads a bundle's identifier.
std::optional<Start> checkStart(const std::vector<std::string>& arguments, std::optional<std::string> executable,
                                const std::function<std::optional<std::string>(const std::string&)>& resolve,
                                const std::function<std::optional<std::string>(const std::string&)>& identifierOf);

class Guide {
 public:
  // `terminate` ends the application (it makes the main loop return).
  Guide(platform::Application& application, platform::Processes& processes, platform::RunLoop& main,
        std::function<void()> terminate);

  // Shows the guidance: the parent remembered, the panel made, `ready` called (the
  // ready byte), the pane and panel opened, then the window and parent rules in force.
  void start(const Start& start, const std::function<void()>& ready);
  // After the main loop returned: the rules taken down.
  void stop();

 private:
  void windowWillClose();
  void parentTick();

  platform::Application& application_;
  platform::Processes& processes_;
  platform::RunLoop& main_;
  std::function<void()> terminate_;
  pid_t parent_ = 0;
  std::shared_ptr<platform::GuidanceController> guidance_;
  platform::ObservationToken observer_ = 0;
  platform::TimerRef timer_;
};

}  // namespace guide
