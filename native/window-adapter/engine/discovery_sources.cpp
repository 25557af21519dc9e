/*
 * Turns raw answers from the window server and the workspace into sets of process ids and of
 * bundle paths. An answer that cannot be used gives nothing rather than a partial or empty set.
 */
#include "native/window-adapter/engine/discovery_sources.h"

#include <cmath>
#include <limits>

#include "native/window-adapter/engine/window_programs.h"

namespace adapter {

std::optional<std::int64_t> integral(const platform::Value& value) {
  if (const auto* whole = value.asInteger()) return *whole;
  // The bound sits just under the 64-bit maximum of about 9.22e18. So 3.0 gives 3, while 3.5,
  // infinity and 1e19 give nothing.
  if (const auto* real = value.asReal()) {
    // Range first: converting an out-of-range double is undefined.
    if (std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.2e18)
      return static_cast<std::int64_t>(*real);
  }
  return std::nullopt;
}

std::optional<std::unordered_set<pid_t>> windowOwners(platform::WindowServer& server) {
  auto list = server.copyWindowInfo(platform::window_list::excludeDesktopElements, 0);
  if (!list || !list->asArray()) return std::nullopt;
  std::unordered_set<pid_t> owners;
  for (const auto& entry : *list->asArray()) {
    // An entry that is no dictionary voids the whole answer; one with a missing or unusable layer
    // or pid is merely skipped.
    if (!entry.asDictionary()) return std::nullopt;
    const auto* layerValue = entry.find(platform::window_key::layer);
    const auto* pidValue = entry.find(platform::window_key::ownerPid);
    if (!layerValue || !pidValue) continue;
    auto layer = integral(*layerValue);
    auto pid = integral(*pidValue);
    if (!layer || *layer < 0 || *layer > 19) continue;
    // The range is checked before the cast, which could otherwise turn a large number into another
    // process's id.
    if (!pid || *pid < std::numeric_limits<pid_t>::min() || *pid > std::numeric_limits<pid_t>::max()) continue;
    owners.insert(static_cast<pid_t>(*pid));
  }
  return owners;
}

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
