// Why an app or a window is withheld, how far an app may be read, and what
// becomes of a held window when the exclusions change.
#pragma once

#include <optional>
#include <string_view>

namespace adapter {

enum class Withholding {
  ownApp,
  systemApp,
  privateBrowser,
  systemDialog,
  privateWindow,
  excludedApp,
  notReadFromOutside,
  excludedSite,
  notTold,
};

// A window withheld for a forgetting reason is dropped for good; system
// dialogs and private windows are only left out.
inline bool forgets(Withholding reason) {
  return reason != Withholding::systemDialog && reason != Withholding::privateWindow;
}

std::string_view rawValue(Withholding reason);

struct AppAccess {
  enum class Kind { never, windows, pages };
  Kind kind = Kind::never;
  Withholding reason = Withholding::notTold;  // meaningful for never only

  static AppAccess never(Withholding why) { return {Kind::never, why}; }
  static AppAccess windows() { return {Kind::windows, Withholding::notTold}; }
  static AppAccess pages() { return {Kind::pages, Withholding::notTold}; }

  bool operator==(const AppAccess& other) const {
    return kind == other.kind && (kind != Kind::never || reason == other.reason);
  }
};

enum class Relook { stands, unlisted, forgotten };

}  // namespace adapter
