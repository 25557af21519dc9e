#include "native/window-adapter/engine/registered_browsers.h"

#include "native/window-adapter/apps/window_programs.h"

namespace adapter {

std::optional<std::unordered_set<std::string>> registeredBrowsers(platform::Workspace& workspace) {
  std::unordered_set<std::string> paths;
  for (const char* scheme : {"http", "https"}) {
    // A reserved top-level domain: the address never resolves and is never fetched.
    auto handlers = workspace.applicationsToOpen(std::string(scheme) + "://quorvandel-probe.invalid/");
    if (!handlers || handlers->empty()) return std::nullopt;
    for (const auto& path : *handlers) paths.insert(standardizedPath(path));
  }
  return paths;
}

}  // namespace adapter
