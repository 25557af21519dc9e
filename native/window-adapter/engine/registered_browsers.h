// Which apps are registered to open web addresses: what decides, beside the
// built-in lists, which apps count as browsers. Safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "native/platform/workspace.h"

namespace adapter {

// The standardized bundle paths of the apps that open "http" and "https"
// addresses; nothing when either scheme has no handler or cannot be asked.
std::optional<std::unordered_set<std::string>> registeredBrowsers(platform::Workspace& workspace);

}  // namespace adapter
