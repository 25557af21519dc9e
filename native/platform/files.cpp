#include "native/platform/files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {

bool SystemFiles::fileExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<Value> SystemFiles::bundleInfo(const std::string&) { return std::nullopt; }

std::optional<std::string> SystemFiles::resolvingSymlinks(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace platform
