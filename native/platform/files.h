// Files and bundles (NSFileManager, NSBundle): existence tests, a bundle's information
// dictionary, path resolution.
#pragma once

#include <optional>
#include <string>

#include "native/platform/value.h"

namespace platform {

class Files {
 public:
  virtual ~Files() = default;
  // NSFileManager fileExistsAtPath:.
  virtual bool fileExists(const std::string& path) = 0;
  // NSBundle(url:).infoDictionary for the bundle at `bundlePath`: a dictionary, or nothing.
  virtual std::optional<Value> bundleInfo(const std::string& bundlePath) = 0;
  // The path with symbolic links resolved, or nothing when it cannot be resolved.
  virtual std::optional<std::string> resolvingSymlinks(const std::string& path) = 0;
};

// The real file system; Linux has no bundles, so bundleInfo answers nothing.
class SystemFiles final : public Files {
 public:
  bool fileExists(const std::string& path) override;
  std::optional<Value> bundleInfo(const std::string& bundlePath) override;
  std::optional<std::string> resolvingSymlinks(const std::string& path) override;
};

}  // namespace platform
