// Which apps are browsers, which browsers are never read, which windows are
// private, which apps are system dialogs, the desktop app itself, Java apps.
// Everything here fails closed: without the built-in document no app is a
// known kind and every titled window counts as private.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace adapter {

enum class BrowserKind { ordinary, browser, withheld };

// The built-in window-programs document, as compiled in.
std::string_view windowProgramsJSON();

// Nothing when the kind cannot be decided (no document, or no registered
// set for an app that no built-in list names). `registered` holds the
// standardized bundle paths of the apps that can open web addresses.
std::optional<BrowserKind> browserKind(std::string_view id, const std::optional<std::string>& bundle,
                                       const std::optional<std::unordered_set<std::string>>& registered);

// The document's browser ids in ascending order; empty without the document.
std::vector<std::string> knownBrowsers();

bool isQuorvandel(const std::optional<std::string>& bundleID, const std::optional<std::string>& bundlePath,
                  const std::optional<std::string>& ownBundle);

// A file path with "." and ".." resolved, repeated and trailing "/" removed.
std::string standardizedPath(std::string_view path);

// The nearest enclosing ".app" folder of a file path, or nothing.
std::optional<std::string> enclosingBundle(std::string_view path);

// `infoKeys` are the keys of the bundle's Info.plist, when it has one.
bool isJavaApp(const std::optional<std::set<std::string>>& infoKeys, const std::optional<std::string>& executable,
               const std::function<bool(const std::string&)>& exists);

bool privateTitle(const std::optional<std::string>& title);
bool privateIdentifier(const std::optional<std::string>& identifier);

// Lower-case bundle ids of the system's own prompt and dialog apps.
const std::unordered_set<std::string>& systemDialogApps();

}  // namespace adapter
