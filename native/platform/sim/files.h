// The simulated desktop's files: paths that exist (the scene's files, bundles and app
// executables) and bundles' Info.plist contents.
#pragma once

#include <optional>
#include <string>

#include "native/platform/files.h"
#include "native/platform/sim/part.h"

namespace platform::sim {

class SimFiles : public Files, protected virtual DesktopPart {
 public:
  void addFile(const std::string& path);
  void setBundleInfo(const std::string& bundlePath, Value info);

  bool fileExists(const std::string& path) override;
  std::optional<Value> bundleInfo(const std::string& bundlePath) override;
  std::optional<std::string> resolvingSymlinks(const std::string& path) override;
};

}  // namespace platform::sim
