// What discovery asks the system: which processes own ordinary windows, and
// which apps are registered to open web addresses (the browsers). Free
// functions without state; safe on any thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "native/platform/window_server.h"
#include "native/platform/workspace.h"

namespace adapter {

// The owners of windows on layers 0 to 19, desktop elements left out and
// off-screen windows included; nothing when the list cannot be had (which
// discovery tells apart from an empty set).
std::optional<std::unordered_set<pid_t>> windowOwners(platform::WindowServer& server);

// The standardized bundle paths of the apps that open "http" and "https"
// addresses; nothing when either scheme has no handler or cannot be asked.
std::optional<std::unordered_set<std::string>> registeredBrowsers(platform::Workspace& workspace);

// An integral number of a window dictionary: an integer, or a whole real (as
// the platform's number bridging reads one).
std::optional<std::int64_t> integral(const platform::Value& value);

}  // namespace adapter
