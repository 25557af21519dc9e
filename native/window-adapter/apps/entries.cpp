/*
 * Builds the record of a running app, draws random lifetimes for window keys, and replaces a
 * window's kept regions. identify gathers the facts from the platform, lets the window-programs
 * rules judge them, and fixes the outcome in an AppEntry whose identity is const. keepRegions ties
 * the regions to the window's registry through a shared revision number.
 */
#include "native/window-adapter/apps/entries.h"

#include "native/platform/unicode.h"
#include "native/window-adapter/apps/window_programs.h"

#include <array>
#include <set>
#include <vector>

namespace adapter {

std::shared_ptr<AppEntry> identify(platform::Platform& platform, pid_t pid, const std::optional<std::string>& ownBundle,
                                   const std::optional<std::unordered_set<std::string>>& registered) {
  platform::AppRef running = platform.workspace.runningApplication(pid);
  if (!running || running->isTerminated()) return nullptr;
  auto bundleID = running->bundleIdentifier();
  auto executable = running->executableURL();
  if (!bundleID && !executable) return nullptr;
  std::string id = bundleID ? *bundleID : *executable;
  auto bundle = running->bundleURL();
  auto kind = browserKind(id, bundle, registered);
  if (!kind) return nullptr;

  AppIdentity identity{id, running->localizedName(), *kind == BrowserKind::browser, false, std::nullopt};
  // The order sets which reason is reported when several hold: own app, then system app, then
  // private browser.
  if (isQuorvandel(bundleID, bundle, ownBundle)) identity.withheldBy = Withholding::ownApp;
  else if (systemDialogApps().count(platform::unicode::lowercased(id))) identity.withheldBy = Withholding::systemApp;
  else if (*kind == BrowserKind::withheld) identity.withheldBy = Withholding::privateBrowser;

  std::optional<std::set<std::string>> infoKeys;
  if (bundle) {
    if (auto info = platform.files.bundleInfo(*bundle); info && info->asDictionary()) {
      // A readable but empty dictionary leaves an empty set, which isJavaApp receives as something
      // other than no dictionary.
      infoKeys.emplace();
      for (const auto& [key, value] : *info->asDictionary()) infoKeys->insert(key);
    }
  }
  identity.java = isJavaApp(infoKeys, executable, [&platform](const std::string& path) {
    return platform.files.fileExists(path);
  });
  return std::make_shared<AppEntry>(pid, running, Element{platform.accessibility.application(pid)},
                                    std::move(identity));
}

Allows windowAllows(const AppIdentity& identity, bool images) { return Allows{!identity.java, images, Allows::all()}; }

std::optional<std::string> randomLifetime(platform::Random& source) {
  static constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  std::array<std::uint8_t, 64> buffer{};
  // The cap ends the loop for a source that keeps giving unusable bytes.
  for (int round = 0; round < 64 && out.size() < 22; ++round) {
    if (!source.fill(buffer)) return std::nullopt;
    for (std::uint8_t byte : buffer) {
      // 248 is 4 × 62, so bytes 0 to 247 reach each character exactly four times; keeping 248 to
      // 255 would favour the first eight.
      if (byte > 247 || out.size() >= 22) continue;
      out += alphabet[byte % 62];
    }
  }
  if (out.size() < 22) return std::nullopt;
  return out;
}

void WindowEntry::keepRegions(std::map<std::string, KeptRegion> fresh) {
  std::vector<std::string> changed;
  // Walking the old regions means a key that is new in `fresh` does not raise the revision.
  for (const auto& [key, region] : regions) {
    auto found = fresh.find(key);
    if (found == fresh.end() || !(found->second == region)) changed.push_back(key);
  }
  if (!changed.empty()) {
    ++revision;
    for (const auto& key : changed)
      if (auto entry = registry.entry(key)) registry.reanchor(key, entry->anchor, revision);
  }
  // Comes last because the comparison above needs the old regions.
  regions = std::move(fresh);
}

}  // namespace adapter
