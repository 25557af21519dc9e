// NSBundle(url:).bundleIdentifier, for real: CFBundleIdentifier of the bundle's
// Contents/Info.plist, in XML or binary form (libplist).
#pragma once

#include <optional>
#include <string>

namespace platform {

// Nothing when the file cannot be read or parsed, is no dictionary, or has no string
// identifier.
std::optional<std::string> bundleIdentifier(const std::string& bundlePath);

}  // namespace platform
