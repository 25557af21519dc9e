#include "native/account-menu-probe/account_menu.h"

#include <algorithm>

namespace probe {

using platform::Element;
using platform::Value;

namespace {

constexpr float kMessagingTimeout = 0.25f;
constexpr int kWalkElements = 350;
constexpr int kWalkLevel = 25;
constexpr double kWalkSeconds = 1.5;
constexpr std::int64_t kWalkChildren = 100;
constexpr double kIdleSeconds = 4.0;
constexpr double kWaitSeconds = 2.0;
constexpr double kPollSeconds = 0.05;
constexpr double kMenuSeconds = 2.0;
constexpr const char* kAccountButtonClass = "df-user-menu-btn";

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; nothing for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexDigit(text[i + 1]);
    int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// "." and ".." segments resolved, as a standardized URL's path.
std::string standardized(std::string_view path) {
  std::vector<std::string_view> segments;
  bool absolute = !path.empty() && path.front() == '/';
  std::size_t start = absolute ? 1 : 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  return out;
}

struct Parts {
  std::string scheme;
  std::string authority;
  std::string path;
  bool query = false;
  bool fragment = false;
};

// scheme "://" authority path ["?" query] ["#" fragment]; nothing for other forms.
std::optional<Parts> split(std::string_view url) {
  std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Parts parts;
  parts.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = true;
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    parts.query = true;
    rest = rest.substr(0, question);
  }
  std::size_t slash = rest.find('/');
  parts.authority = std::string(rest.substr(0, slash));
  parts.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  return parts;
}

}  // namespace

std::string codeRequirement(const std::string& teamId) {
  return std::string("anchor apple generic and identifier \"") + kOutsideAppBundleId +
         "\" and certificate 1[field.1.2.840.113635.100.6.2.6] /* exists */"
         " and certificate leaf[field.1.2.840.113635.100.6.1.13] /* exists */"
         " and certificate leaf[subject.OU] = \"" + teamId + "\"";
}

PageKind classify(const std::optional<std::string>& url, const std::string& bundle, const std::string& webHost) {
  if (!url) return PageKind::foreign;
  auto parts = split(*url);
  if (!parts) return PageKind::foreign;
  if (parts->scheme == "file") {
    if (parts->query || parts->fragment || (!parts->authority.empty() && parts->authority != "localhost"))
      return PageKind::foreign;
    auto path = percentDecoded(parts->path);
    if (path && standardized(*path) == standardized(bundle + "/" + kShellPage)) return PageKind::shell;
    return PageKind::foreign;
  }
  // No user, password or port: the authority is the host alone.
  if (parts->scheme != "https" || parts->authority != webHost) return PageKind::foreign;
  auto path = percentDecoded(parts->path);
  if (!path) return PageKind::foreign;
  if (*path != "/login" && *path != "/login/") return PageKind::app;
  return parts->query || parts->fragment ? PageKind::foreign : PageKind::login;
}

AccountMenuReader::AccountMenuReader(ReaderPlatform platform, ReaderSettings settings)
    : p_(platform), settings_(std::move(settings)) {}

std::optional<Value> AccountMenuReader::read(const Element& element, const std::string& attribute) {
  auto result = p_.accessibility.copyAttributeValue(element, attribute);
  if (!result.ok()) return std::nullopt;
  return result.value;
}

std::optional<std::string> AccountMenuReader::text(const Element& element, const std::string& attribute) {
  auto value = read(element, attribute);
  return value ? textOf(*value) : std::nullopt;
}

std::optional<Element> AccountMenuReader::element(const Element& from, const std::string& attribute) {
  auto value = read(from, attribute);
  const Element* out = value ? value->asElement() : nullptr;
  if (!out) return std::nullopt;
  return *out;
}

std::optional<bool> AccountMenuReader::expanded(const Element& element) {
  auto value = read(element, "AXExpanded");
  return value ? numberTruth(*value) : std::nullopt;
}

bool AccountMenuReader::canPress(const Element& element) {
  auto names = p_.accessibility.copyActionNames(element);
  return names.ok() && contains(textList(names.value), "AXPress");
}

bool AccountMenuReader::waitFor(const Element& element, bool open) {
  double deadline = p_.clock.uptime() + kWaitSeconds;
  do {
    if (expanded(element) == open) return true;
    p_.clock.sleepFor(kPollSeconds);
  } while (p_.clock.uptime() < deadline);
  return false;
}

std::optional<Element> AccountMenuReader::linkedMenu(const Element& button) {
  auto linked = read(button, "AXLinkedUIElements");
  const platform::Array* list = linked ? linked->asArray() : nullptr;
  if (!list || list->size() != 1 || !(*list)[0].asElement()) return std::nullopt;
  Element menu = *(*list)[0].asElement();
  auto role = text(menu, "AXRole");
  if (role == "AXMenu") return menu;
  if (role == "AXGroup") {
    auto value = read(menu, "AXDOMClassList");
    auto classes = value ? textList(*value) : std::vector<std::string>{};
    if (contains(classes, "cds-reset") && contains(classes, "shadow-panel")) return menu;
  }
  return std::nullopt;
}

Controls AccountMenuReader::controls(const Element& window, const std::string& bundle) {
  static const std::vector<std::string> containers{"AXGroup",       "AXWindow",  "AXScrollArea", "AXSplitGroup",
                                                   "AXToolbar",     "AXHTMLContent", "AXTabGroup"};
  static const std::vector<std::string> dialogs{"AXApplicationDialog", "AXApplicationAlertDialog", "AXDialog",
                                                "AXSystemDialog"};
  static const std::vector<std::string> skipped{"AXLandmarkMain", "AXApplicationLog", "AXDocumentArticle",
                                                "AXDocumentFeed"};
  struct Visit {
    Element element;
    int level;
    PageKind enclosing;
  };
  Controls out;
  double start = p_.clock.uptime();
  std::vector<Visit> stack{{window, 0, PageKind::foreign}};
  int handled = 0;

  // The subrole test, then the children one level deeper; false when the walk must stop.
  auto descend = [&](const Visit& visit, PageKind enclosing) {
    auto subrole = text(visit.element, "AXSubrole");
    if (subrole && contains(dialogs, *subrole)) {
      out.modal = true;
      return true;
    }
    if (subrole && contains(skipped, *subrole)) return true;
    auto kids = children(p_.accessibility, visit.element, kWalkChildren);
    if (!kids) return false;
    for (auto it = kids->rbegin(); it != kids->rend(); ++it) stack.push_back({*it, visit.level + 1, enclosing});
    return true;
  };

  while (!stack.empty()) {
    Visit visit = stack.back();
    stack.pop_back();
    if (handled >= kWalkElements || visit.level > kWalkLevel || p_.clock.uptime() - start >= kWalkSeconds) return out;
    auto role = text(visit.element, "AXRole");
    if (!role) return out;
    ++handled;
    bool inApp = visit.enclosing == PageKind::app;
    if (*role == "AXWebArea") {
      auto url = read(visit.element, "AXURL");
      const platform::Url* address = url ? url->asUrl() : nullptr;
      PageKind kind = classify(address ? std::optional(address->absolute) : std::nullopt, bundle, settings_.webHost);
      if (kind == PageKind::shell && visit.enclosing == PageKind::foreign) {
        out.shell = true;
        if (!descend(visit, PageKind::shell)) return out;
      } else if (kind == PageKind::app && !inApp) {
        ++out.documents;
        out.app = true;
        if (!descend(visit, PageKind::app)) return out;
      } else if (kind == PageKind::login && !inApp) {
        ++out.documents;
        out.login = true;
      }
    } else if (*role == "AXMenu") {
      if (inApp) out.busy = true;
    } else if (*role == "AXPopUpButton" || *role == "AXButton") {
      if (inApp) {
        auto classes = read(visit.element, "AXDOMClassList");
        if (classes && contains(textList(*classes), kAccountButtonClass)) out.triggers.push_back(visit.element);
        else if (expanded(visit.element) == true) out.busy = true;
      }
    } else if (contains(containers, *role)) {
      if (!descend(visit, visit.enclosing)) return out;
    } else if (*role == "AXSheet" || *role == "AXDialog") {
      out.modal = true;
    }
  }
  out.complete = true;
  return out;
}

bool AccountMenuReader::userIdle() {
  return p_.events.secondsSinceLastEventType(platform::event_source_state::combinedSession,
                                             platform::event_type::anyInput) >= kIdleSeconds;
}

Selection AccountMenuReader::readMenu(const Element& menu) {
  MenuReader reader(p_.accessibility, p_.clock, p_.clock.uptime() + kMenuSeconds, settings_.webHost);
  return reader.selection(menu);
}

Selection AccountMenuReader::read() {
  auto apps = p_.workspace.runningApplications(kOutsideAppBundleId);
  if (apps.size() != 1 || apps[0]->isTerminated()) return Selection::unavailable();
  const platform::AppRef& app = apps[0];
  pid_t pid = app->processIdentifier();

  platform::Code code;
  std::shared_ptr<const platform::Requirement> requirement;
  if (p_.codeSigning.copyGuestWithPid(pid, code) != platform::sec_status::success ||
      p_.codeSigning.createRequirement(codeRequirement(settings_.teamId), requirement) !=
          platform::sec_status::success ||
      !requirement || p_.codeSigning.checkValidity(code, *requirement) != platform::sec_status::success)
    return Selection::unavailable();
  auto bundle = app->bundleURL();
  if (!bundle) return Selection::unavailable();
  if (!p_.accessibility.isProcessTrusted()) return Selection::permissionRequired();

  Element appElement = p_.accessibility.application(pid);
  if (p_.accessibility.setMessagingTimeout(appElement, kMessagingTimeout) != platform::AXError::success)
    return Selection::unavailable();
  p_.accessibility.setAttributeValue(appElement, "AXManualAccessibility", Value(true));
  auto window = element(appElement, "AXMainWindow");
  if (!window) return Selection::unavailable();
  auto minimized = read(*window, "AXMinimized");
  if (!minimized || numberTruth(*minimized) != false) return Selection::unavailable();

  Controls found = controls(*window, *bundle);
  if (!found.complete || !found.shell || found.documents != 1 || found.modal) return Selection::unavailable();
  if (found.login) return found.triggers.empty() ? Selection::signedOut() : Selection::unavailable();
  if (found.triggers.size() != 1) return Selection::unavailable();
  const Element& button = found.triggers[0];
  auto open = expanded(button);
  if (!open) return Selection::unavailable();
  if (!*open) return openAndRead(app, appElement, *window, button, found.busy);

  // Open already: read it and leave it open, if it stayed the same menu throughout.
  auto menu = linkedMenu(button);
  if (!menu) return Selection::unavailable();
  Selection result = readMenu(*menu);
  if (expanded(button) != true || linkedMenu(button) != menu) return Selection::unavailable();
  return result;
}

Selection AccountMenuReader::openAndRead(const platform::AppRef& app, const Element& appElement,
                                         const Element& window, const Element& button, bool busy) {
  auto focused = element(appElement, "AXFocusedUIElement");
  if (busy) return Selection::unavailable();
  if (!app->isActive() || !userIdle() || !canPress(button) || expanded(button) != false)
    return Selection::unavailable();
  if (p_.accessibility.performAction(button, "AXPress") != platform::AXError::success)
    return Selection::unavailable();

  std::optional<Element> menu;
  if (waitFor(button, true)) menu = linkedMenu(button);
  Selection result = menu ? readMenu(*menu) : Selection::unavailable();

  bool closed = app->isActive() && userIdle() && expanded(button) == true && (!menu || linkedMenu(button) == menu) &&
                canPress(button) && p_.accessibility.performAction(button, "AXPress") == platform::AXError::success &&
                waitFor(button, false);

  if (focused && *focused != button && app->isActive() && userIdle() &&
      element(appElement, "AXFocusedUIElement") == button && element(appElement, "AXMainWindow") == window)
    p_.accessibility.setAttributeValue(*focused, "AXFocused", Value(true));

  return closed ? result : Selection::unavailable();
}

}  // namespace probe
