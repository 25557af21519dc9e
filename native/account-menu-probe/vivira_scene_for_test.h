// Scenes of the outside app for tests: its main window with the shell page, one app
// page holding the account button, and the account menu (outside the window until the
// button opens it) in either layout.
#pragma once

#include <string>
#include <vector>

#include "native/account-menu-probe/account_menu.h"
#include "native/platform/sim/helper_desktop.h"

namespace probe::testing {

using platform::Url;
using platform::Value;
using platform::sim::HelperScene;
using platform::sim::NodeSpec;
using platform::sim::node;

inline constexpr pid_t kVivira = 50100;
inline const std::string kHost = "vivira.ai";
inline const std::string kTeam = "TEAM123456";
inline const std::string kBundle = "/Applications/Vivira.app";

inline NodeSpec text(const std::string& value, std::vector<std::string> classes = {}) {
  NodeSpec n = node("AXStaticText").set("AXValue", value);
  if (!classes.empty()) {
    platform::Array list;
    for (auto& c : classes) list.push_back(Value(c));
    n.set("AXDOMClassList", Value(list));
  }
  return n;
}

inline NodeSpec item(const std::string& title) { return node("AXMenuItem").set("AXTitle", title); }

inline NodeSpec classed(NodeSpec n, std::vector<std::string> classes) {
  platform::Array list;
  for (auto& c : classes) list.push_back(Value(c));
  return n.set("AXDOMClassList", Value(list));
}

// Header, settings, usage, a splitter, log out.
inline std::vector<NodeSpec> personalItems(const std::string& email, const std::string& settings = "Settings \u2318,") {
  return {text(email), item(settings), item("Usage"), node("AXSplitter"), item("Log out")};
}

inline NodeSpec checkedAccount(const std::string& help) {
  return item("Ada").set("AXMenuItemMarkChar", "\u2713").set("AXHelp", help);
}

inline NodeSpec addAccount() {
  return item("Add account").set("AXURL", Url{"https://" + kHost + "/login?add_account=1"});
}

inline NodeSpec switchOrganization(const std::string& name) {
  return item(name).set("AXPopupValue", "menu").set("AXHelp", "Switch organization");
}

inline NodeSpec menuOf(std::vector<NodeSpec> items, const std::string& tag = "menu") {
  NodeSpec container = classed(node("AXGroup"), {"scroll-fade-y"});
  container.children = std::move(items);
  return node("AXMenu", tag).child(std::move(container));
}

inline NodeSpec webArea(const std::string& url, const std::string& tag = "") {
  return node("AXWebArea", tag).set("AXURL", Url{url});
}

inline std::string shellURL() { return "file://" + kBundle + "/" + kShellPage; }

// The app page's content: the account button and a search field beside it.
inline std::vector<NodeSpec> pageContent() {
  NodeSpec button = classed(node("AXButton", "acct"), {"df-user-menu-btn"}).action("AXPress");
  return {node("AXGroup").child(std::move(button)).child(node("AXTextField", "search").set("AXValue", "")),
          node("AXGroup").set("AXSubrole", "AXLandmarkMain").child(text("chat"))};
}

struct ViviraOptions {
  std::vector<NodeSpec> menuItems = personalItems("ada@example.com");
  std::vector<NodeSpec> page = pageContent();
  std::string pageURL = "https://" + kHost + "/chat";
  bool menuOpen = false;
  bool signedBy = true;  // signed by the expected team
  double idle = 30;
  bool frontmost = true;
};

inline NodeSpec viviraWindow(const ViviraOptions& o) {
  NodeSpec page = webArea(o.pageURL, "page");
  page.children = o.page;
  return node("AXWindow", "win").set("AXMinimized", false).child(node("AXGroup").child(
      webArea(shellURL(), "shell").child(node("AXGroup").child(std::move(page)))));
}

inline HelperScene viviraScene(const ViviraOptions& o = {}) {
  HelperScene s;
  auto app = platform::sim::app(kVivira, kOutsideAppBundleId, "Vivira");
  app.element = node("AXApplication", "app").set("AXManualAccessibility", false, true).refer("AXMainWindow", "win").refer("AXFocusedUIElement", "search");
  app.element.child(viviraWindow(o)).child(menuOf(o.menuItems));
  s.scene.apps.push_back(std::move(app));
  if (o.frontmost) s.scene.frontmost = kVivira;
  if (o.signedBy) s.signatures[kVivira] = platform::sim::developerId(kOutsideAppBundleId, kTeam);
  s.idleSeconds = o.idle;
  s.menuButtons.push_back({"acct", "menu", o.menuOpen});
  return s;
}

}  // namespace probe::testing
