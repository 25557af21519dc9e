// Which account is signed in to the outside app: after checking that exactly one
// genuine copy runs (its code signature), that the probe may use Accessibility and that
// its main window shows exactly one of the app's pages inside its own shell page with
// nothing modal in front, the account menu is read: at once when it is open, or opened
// by the probe while the app is frontmost and the user idle, then closed again with the
// focus put back. Every doubt answers "unavailable".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "native/account-menu-probe/menu_reader.h"
#include "native/account-menu-probe/selection.h"
#include "native/platform/accessibility.h"
#include "native/platform/clock.h"
#include "native/platform/code_signing.h"
#include "native/platform/events.h"
#include "native/platform/workspace.h"

namespace probe {

inline constexpr const char* kOutsideAppBundleId = "com.vivira.desktop";
inline constexpr const char* kShellPage = "Contents/Resources/app.asar/.vite/renderer/main_window/index.html";

// The outside app's code requirement for a maker's team identifier.
std::string codeRequirement(const std::string& teamId);

enum class PageKind { shell, app, login, foreign };

// What one web area shows, from its address and the outside app's bundle path.
PageKind classify(const std::optional<std::string>& url, const std::string& bundle, const std::string& webHost);

struct Controls {
  std::vector<platform::Element> triggers;  // account buttons inside an app page
  bool busy = false;                        // a menu or another expanded button inside an app page
  bool shell = false;
  int documents = 0;                        // app and login pages
  bool login = false;
  bool app = false;
  bool modal = false;
  bool complete = false;                    // nothing left to visit, no limit met, no failed read
};

struct ReaderPlatform {
  platform::Accessibility& accessibility;
  platform::Workspace& workspace;
  platform::CodeSigning& codeSigning;
  platform::Events& events;
  platform::Clock& clock;
};

struct ReaderSettings {
  std::string webHost;
  std::string teamId;
};

class AccountMenuReader {
 public:
  AccountMenuReader(ReaderPlatform platform, ReaderSettings settings);

  Selection read();

  Controls controls(const platform::Element& window, const std::string& bundle);
  std::optional<platform::Element> linkedMenu(const platform::Element& button);
  std::optional<bool> expanded(const platform::Element& element);
  bool canPress(const platform::Element& element);
  bool waitFor(const platform::Element& element, bool open);

 private:
  std::optional<platform::Value> read(const platform::Element& element, const std::string& attribute);
  std::optional<std::string> text(const platform::Element& element, const std::string& attribute);
  std::optional<platform::Element> element(const platform::Element& element, const std::string& attribute);
  bool userIdle();
  Selection readMenu(const platform::Element& menu);
  Selection openAndRead(const platform::AppRef& app, const platform::Element& appElement,
                        const platform::Element& window, const platform::Element& button, bool busy);

  ReaderPlatform p_;
  ReaderSettings settings_;
};

}  // namespace probe
