/*
 * Answers file questions from the desktop's shared state, each access to it under its mutex, and
 * does not touch the disk.
 */
#include "native/platform/sim/files.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

void SimFiles::addFile(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->files.insert(path);
}

void SimFiles::setBundleInfo(const std::string& bundlePath, Value info) {
  std::lock_guard lock(state_->mutex);
  state_->bundleInfo[bundlePath] = std::move(info);
}

bool SimFiles::fileExists(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  if (state_->files.count(path) || state_->bundleInfo.count(path)) return true;
  // An app's bundle and executable exist without being added.
  for (auto& app : state_->apps) {
    if (app.setup.bundlePath == path || app.setup.executablePath == path) return true;
  }
  return false;
}

std::optional<Value> SimFiles::bundleInfo(const std::string& bundlePath) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->bundleInfo.find(bundlePath);
  if (it == state_->bundleInfo.end()) return std::nullopt;
  return it->second;
}

// Each path resolves to itself, even one that fileExists denies, so there is always a result.
std::optional<std::string> SimFiles::resolvingSymlinks(const std::string& path) { return path; }

}  // namespace platform::sim
