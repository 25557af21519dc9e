/*
 * Sorts apps and windows into kinds from a JSON document compiled into the program, together with
 * checks on paths and names. The document is decoded once, on first use, and browserKind,
 * knownBrowsers and privateTitle share the result through programs(). Ids are lowercased and
 * titles folded before they are compared, and paths go through standardizedPath so that different
 * spellings of one location meet. The remaining checks use fixed names and the caller's arguments,
 * so they work even when decoding fails.
 */
#include "native/window-adapter/apps/window_programs.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "native/platform/unicode.h"

namespace adapter {
namespace {

// Browser ids must be written in lower case here, because browserKind looks up a lowercased id by
// exact match. Title markers may have any case, since decode folds them. No marker may be empty:
// an empty string is found in every title. From this text decode takes only the three macos lists
// and the title markers.
constexpr std::string_view kDocument = R"json({
"macos":{"browsers":["com.apple.safari","com.apple.safaritechnologypreview","com.google.chrome","com.google.chrome.beta","com.google.chrome.dev","com.google.chrome.canary","com.google.chrome.for.testing","org.chromium.chromium","com.microsoft.edgemac","com.microsoft.edgemac.beta","com.microsoft.edgemac.dev","com.microsoft.edgemac.canary","com.brave.browser","com.brave.browser.beta","com.brave.browser.nightly","com.vivaldi.vivaldi","com.operasoftware.opera","com.operasoftware.operagx","company.thebrowser.browser","company.thebrowser.dia","com.duckduckgo.macos.browser","org.mozilla.firefox","org.mozilla.firefoxdeveloperedition","org.mozilla.nightly","net.waterfox.waterfox","app.zen-browser.zen","io.gitlab.librewolf-community","com.kagi.kagimacos"],"privateOnly":["org.torproject.torbrowser"],"neverRead":["com.apple.safari","com.apple.safaritechnologypreview","com.duckduckgo.macos.browser","com.kagi.kagimacos"]},
"windows":{"browsers":["arc.exe","brave.exe","chrome.exe","chromium.exe","firefox.exe","floorp.exe","iexplore.exe","librewolf.exe","msedge.exe","opera.exe","thorium.exe","vivaldi.exe","waterfox.exe","zen.exe"],"embeddedRenderers":["msedgewebview2.exe"],"systemPrompts":["consent.exe","credentialuibroker.exe","lockapp.exe","logonui.exe"]},
"privatePages":["about:privatebrowsing"],
"privateTitleMarkers":{
"en":["incognito","inprivate","private browsing","private window","private mode","(private)","- private","— private","brave private"],
"fr":["navigation privée","navigation privee","fenêtre privée","fenetre privee"],
"de":["inkognito","(privat)","privater modus","privates fenster","privates surfen"],
"es":["incógnito","navegación privada","navegacion privada","(privado)","(privada)"],
"pt":["navegação privada","navegacao privada","anônima","anónima"],
"it":["navigazione anonima","navigazione privata","in incognito"],
"nl":["privévenster","privevenster","privénavigatie"],
"pl":["przeglądanie prywatne","tryb incognito","tryb prywatny"],
"tr":["gizli sekme","gizli gezinme","gizli pencere"],
"ru":["инкогнито","приватное окно","приватный просмотр"],
"uk":["приватне вікно","приватний перегляд","інкогніто"],
"cs":["anonymní","soukromé prohlížení"],
"hu":["inkognitó","privát böngészés"],
"sv":["inkognitofönster","privat surfning","privat fönster"],
"nb":["inkognitovindu","privat nettlesing","privat vindu"],
"da":["inkognitovindue","privat browsing","privat vindue"],
"fi":["yksityinen selaus"],
"ro":["navigare privată"],
"el":["ανώνυμη περιήγηση","ιδιωτική περιήγηση"],
"he":["גלישה בסתר","גלישה פרטית"],
"ar":["تصفح متخفي","تصفح خاص"],
"hi":["गुप्त"],
"th":["ไม่ระบุตัวตน"],
"vi":["ẩn danh"],
"ja":["シークレット","プライベートブラウジング"],
"zh-Hans":["无痕","隐身","隐私浏览"],
"zh-Hant":["無痕","隱私瀏覽"],
"ko":["시크릿","사생활 보호"]
}})json";

struct WindowPrograms {
  std::unordered_set<std::string> browsers, privateOnly, neverRead;
  std::vector<std::string> markers;  // lowercased and NFC-normalised
};

// Comparable form of a title: lowercased per scalar, then composed, so that a
// decomposed title still meets the composed markers.
std::string titleForm(std::string_view text) {
  // The first composition joins a letter and its accent into one scalar where one exists, so that
  // lowercasing sees it whole; the second composes again whatever lowercasing left apart.
  return platform::unicode::nfc(platform::unicode::lowercased(platform::unicode::nfc(text)));
}

// All or nothing: a missing list or a single item that is not a string discards the whole
// document, so callers never work with half-filled lists.
std::optional<WindowPrograms> decode(std::string_view text) {
  // With exceptions turned off, a parse error gives a discarded value, which then fails the
  // is_object test.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto macos = doc.find("macos");
  auto markers = doc.find("privateTitleMarkers");
  if (macos == doc.end() || !macos->is_object() || markers == doc.end() || !markers->is_object())
    return std::nullopt;
  WindowPrograms programs;
  // Copies one macos list into a set and answers false when the list is absent, is not an array or
  // holds anything but strings.
  auto set = [&](const char* key, std::unordered_set<std::string>& into) {
    auto list = macos->find(key);
    if (list == macos->end() || !list->is_array()) return false;
    for (const auto& item : *list) {
      if (!item.is_string()) return false;
      into.insert(item.get<std::string>());
    }
    return true;
  };
  if (!set("browsers", programs.browsers) || !set("privateOnly", programs.privateOnly) ||
      !set("neverRead", programs.neverRead))
    return std::nullopt;
  // The language keys are dropped and all markers share one list, so a title is checked against
  // every language whatever the user's own is.
  for (const auto& [language, list] : markers->items()) {
    if (!list.is_array()) return std::nullopt;
    for (const auto& item : list) {
      if (!item.is_string()) return std::nullopt;
      programs.markers.push_back(titleForm(item.get<std::string>()));
    }
  }
  return programs;
}

const std::optional<WindowPrograms>& programs() {
  // The static is initialised once, even with several threads calling, and a failed decode is kept
  // as well. The reference stays valid until the program ends.
  static const std::optional<WindowPrograms> decoded = decode(kDocument);
  return decoded;
}

// Compares the whole last component: "/usr/bin/java" matches "java", "/opt/notjava" does not.
bool endsWithComponent(std::string_view path, std::string_view name) {
  std::size_t slash = path.rfind('/');
  return (slash == std::string_view::npos ? path : path.substr(slash + 1)) == name;
}

}  // namespace

std::string_view windowProgramsJSON() { return kDocument; }

std::optional<BrowserKind> browserKind(std::string_view id, const std::optional<std::string>& bundle,
                                       const std::optional<std::unordered_set<std::string>>& registered) {
  const auto& doc = programs();
  if (!doc) return std::nullopt;
  std::string lower = platform::unicode::lowercased(id);
  // This must come before the browsers test, because ids such as "com.apple.safari" stand in both
  // lists and would otherwise be reported as readable browsers.
  if (doc->privateOnly.count(lower) || doc->neverRead.count(lower)) return BrowserKind::withheld;
  if (doc->browsers.count(lower)) return BrowserKind::browser;
  // Without the registered set an unlisted app stays undecided instead of being called ordinary.
  if (!registered) return std::nullopt;
  if (!bundle) return BrowserKind::ordinary;
  // The set is searched by exact string, so the path has to be standardized first:
  // "/Applications/Web.app/" would miss otherwise.
  return registered->count(standardizedPath(*bundle)) ? BrowserKind::browser : BrowserKind::ordinary;
}

std::vector<std::string> knownBrowsers() {
  const auto& doc = programs();
  if (!doc) return {};
  std::vector<std::string> ids(doc->browsers.begin(), doc->browsers.end());
  // An unordered set has no fixed order, so sorting makes the result repeatable.
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool isQuorvandel(const std::optional<std::string>& bundleID, const std::optional<std::string>& bundlePath,
                  const std::optional<std::string>& ownBundle) {
  if (bundleID) {
    std::string lower = platform::unicode::lowercased(*bundleID);
    // The dot in the prefix keeps "dev.quorvandelx" from matching. An id that does not match is
    // not a final no; the paths are compared next.
    if (lower == "dev.quorvandel" || lower.rfind("dev.quorvandel.", 0) == 0) return true;
  }
  if (bundlePath && ownBundle) return standardizedPath(*bundlePath) == standardizedPath(*ownBundle);
  return false;
}

// Works on the text alone, without looking at the disk, so symbolic links are not followed.
// "/Applications/./X/../Web.app" collects Applications and X, drops X at "..", and gives
// "/Applications/Web.app". An empty path gives ".".
std::string standardizedPath(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      // A ".." removes the part before it. With nothing to remove it is dropped in an absolute
      // path, so "/../a" is "/a", but kept in a relative one, so "../a" stays as it is.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

// Starts with the path itself and moves up one folder at a time, so a path that is already a
// bundle is returned, and of nested bundles the innermost wins.
std::optional<std::string> enclosingBundle(std::string_view path) {
  std::string current = standardizedPath(path);
  while (true) {
    if (current == "/" || current == "." || current.empty()) return std::nullopt;
    std::size_t slash = current.rfind('/');
    std::string_view last = slash == std::string::npos ? std::string_view(current) : std::string_view(current).substr(slash + 1);
    std::size_t dot = last.rfind('.');
    // The extension is compared with its case, and a folder named just ".app" does not count.
    if (dot != std::string_view::npos && dot > 0 && last.substr(dot + 1) == "app") return current;
    if (slash == std::string::npos) return std::nullopt;
    // The root is kept as "/" so that the next pass meets the stop condition.
    current = slash == 0 ? "/" : current.substr(0, slash);
  }
}

// Tries the evidence in turn: Info.plist keys, the executable's name, then files inside the
// bundle. Missing keys prove nothing, so the search goes on; exists is called only once an
// enclosing bundle is found, and stops at the first hit.
bool isJavaApp(const std::optional<std::set<std::string>>& infoKeys, const std::optional<std::string>& executable,
               const std::function<bool(const std::string&)>& exists) {
  if (infoKeys) {
    for (const char* key : {"JavaX", "Java", "JVMMainClassName", "JVMOptions", "JVMVersion", "JVMRuntime"})
      if (infoKeys->count(key)) return true;
  }
  if (!executable) return false;
  for (const char* name : {"java", "JavaAppLauncher", "JavaApplicationStub", "universalJavaApplicationStub"})
    if (endsWithComponent(*executable, name)) return true;
  auto bundle = enclosingBundle(*executable);
  if (!bundle) return false;
  for (const char* inside : {"/Contents/Java", "/Contents/runtime/Contents/Home/lib/libjli.dylib",
                             "/Contents/runtime/Contents/Home/lib/server/libjvm.dylib",
                             "/Contents/app/lib/libjli.dylib"})
    if (exists(*bundle + inside)) return true;
  return false;
}

bool privateTitle(const std::optional<std::string>& title) {
  // An absent or empty title is not private, even when there is no document.
  if (!title || title->empty()) return false;
  const auto& doc = programs();
  if (!doc) return true;
  std::string folded = titleForm(*title);
  for (const auto& marker : doc->markers)
    if (folded.find(marker) != std::string::npos) return true;
  return false;
}

bool privateIdentifier(const std::optional<std::string>& identifier) {
  if (!identifier) return false;
  return platform::unicode::lowercased(*identifier).find("incognito") != std::string::npos;
}

// Lookups are exact, so callers must lowercase the id first. The set is built on the first call
// and lives until the program ends.
const std::unordered_set<std::string>& systemDialogApps() {
  static const std::unordered_set<std::string> apps = {
      "com.apple.securityagent",
      "com.apple.usernotificationcenter",
      "com.apple.accessibility.universalaccessauthwarn",
      "com.apple.localauthentication.uiagent",
      "com.apple.localauthenticationremoteservice",
      "com.apple.authenticationservicescore.authenticationservicesagent",
      "com.apple.safariplatformsupport.helper",
      "com.apple.security.keychain-circle-notification",
      "com.apple.coreservices.uiagent",
      "com.apple.iouiagent",
      "com.apple.loginwindow",
      "com.apple.systempreferences",
  };
  return apps;
}

}  // namespace adapter
