// What a simulated desktop starts from: running apps with their accessibility trees,
// window-server windows, displays, session facts, trust, handlers, files. Tests build a
// Scene in C++; parseScene() reads the same Scene from JSON (format below).
//
// Pids in scenes stay far above real ones (apps from 50000); this process and its parent
// are 40000 and 40001 unless the scene says otherwise.
//
// JSON scene format (every key optional):
//   {
//     "base": "standard" | "empty",      standard (default) adds the Finder, frontmost
//     "trusted": true, "secureInput": false, "captureGranted": true, "osMajor": 14,
//     "selfPid": 40000, "parentPid": 40001, "ownExecutable": "/Applications/Quorvandel.app/...",
//     "frontmost": 50001 | null,          null: no frontmost app
//     "session": {"kCGSSessionOnConsoleKey": true, ...} | null,   null: no dictionary
//     "displays": [{"id": 1, "asleep": false, "bounds": [x, y, w, h], "scale": 2}],
//     "displayListFails": false, "windowListFails": false,
//     "pointer": [x, y],
//     "urlHandlers": {"http": ["/Applications/Sim Browser.app"], "https": [...]},
//     "files": ["/Applications/X.app/Contents/Frameworks/Electron Framework.framework"],
//     "bundleInfo": {"/Applications/X.app": {"CFBundleIdentifier": "x", ...}},
//     "random": {"seed": 7, "fails": false},
//     "apps": [{"pid": 50001, "bundleId": "com.example.notes", "name": "Notes",
//               "bundlePath": "/Applications/Notes.app", "executablePath": "...",
//               "policy": "regular" | "accessory" | "prohibited", "hidden": false,
//               "info": {...}, "element": NODE}],
//     "windows": [{"number": 7, "pid": 50001, "layer": 0 | null, "bounds": [x, y, w, h],
//                  "onScreen": true, "desktop": false, "sharing": 1, "name": "...",
//                  "alpha": 1.0}],                       front to back
//     "recognition": {"results": [{"text": "...", "box": [x, y, w, h]}] | null,
//                     "delay": 0.0, "neverCompletes": false}
//   }
//   "recognition" picks the scripted recogniser (box: normalised, origin bottom left;
//   null results: it fails; neverCompletes: no answer until cancelled) in place of the
//   program's real one.
//   NODE: {"tag": "ok", "role": "AXButton", "attributes": {"AXTitle": VALUE, ...},
//          "settable": ["AXValue"], "errors": {"AXTitle": -25204},
//          "latency": {"AXTitle": 0.5}, "nodeLatency": 0.0, "actions": ["AXPress"],
//          "actionsError": -25204, "notificationError": -25207,
//          "refs": {"AXFocusedWindow": "tag"}, "destroyed": false,
//          "batchLengthDelta": 0, "children": [NODE, ...]}
//   VALUE: a string, a boolean, an integer, a real (a number with "." or exponent),
//          null (no value), an array of VALUEs, or an object with one key:
//          {"point": [x, y]}, {"size": [w, h]}, {"rect": [x, y, w, h]},
//          {"range": [location, length]}, {"url": "..."}, {"attributed": "..."},
//          {"error": -25204} (an error value inside a batch), {"ref": "tag"} (an element),
//          {"dict": {"key": VALUE, ...}}.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "native/platform/sim/recognition.h"
#include "native/platform/value.h"
#include "native/platform/window_server.h"
#include "native/platform/workspace.h"

namespace platform::sim {

// How one attribute of a node answers.
struct Attribute {
  Value value;                           // none: the attribute holds no value (noValue)
  AXError error = AXError::success;      // answer this error instead of the value
  double latency = 0;                    // seconds before the app answers
  bool settable = false;
};

// One accessibility element and its subtree. AXChildren and AXParent follow from the
// tree unless given as attributes; an application node's AXWindows is its AXWindow children.
struct NodeSpec {
  std::string tag;  // a name tests look the element up by; optional, unique when given
  std::map<std::string, Attribute> attributes;
  std::map<std::string, std::string> refs;  // attribute -> tag of the element it holds
  std::vector<std::string> actions;
  std::optional<AXError> actionsError;       // copyActionNames answers this
  std::optional<AXError> notificationError;  // addNotification on this element answers this
  double latency = 0;                        // added to every message to this element
  bool destroyed = false;                    // every message answers invalidUIElement
  int batchLengthDelta = 0;                  // fault: batched reads answer this many entries more (or fewer)
  std::vector<NodeSpec> children;

  NodeSpec& set(const std::string& attribute, Value value, bool settable = false);
  NodeSpec& fail(const std::string& attribute, AXError error);
  NodeSpec& slow(const std::string& attribute, double seconds);
  NodeSpec& refer(const std::string& attribute, const std::string& tag);
  NodeSpec& action(const std::string& name);
  NodeSpec& child(NodeSpec node);
  NodeSpec& named(const std::string& tag);
};

// An element with its AXRole.
NodeSpec node(const std::string& role, const std::string& tag = "");
// An AXWindow with title, position and size.
NodeSpec window(const std::string& title, RectF frame, const std::string& tag = "");

struct AppSpec {
  pid_t pid = 0;
  std::optional<std::string> bundleId;
  std::optional<std::string> name;
  std::optional<std::string> bundlePath;
  std::optional<std::string> executablePath;
  ActivationPolicy policy = ActivationPolicy::regular;
  bool hidden = false;
  std::optional<Value> info;  // the bundle's information dictionary
  NodeSpec element;           // the app's accessibility element (role AXApplication)
};

// An app with the usual identity: bundle path "/Applications/<name>.app".
AppSpec app(pid_t pid, std::optional<std::string> bundleId, const std::string& name);

struct WindowSpec {
  std::uint32_t number = 0;
  pid_t pid = 0;
  std::optional<std::int64_t> layer = 0;  // nothing: the dictionary has no layer
  RectF bounds;
  bool onScreen = true;
  bool desktopElement = false;
  std::int64_t sharing = 1;
  std::optional<std::string> name;
  double alpha = 1.0;
};

// A window-server window (layer 0, on screen unless changed).
WindowSpec serverWindow(std::uint32_t number, pid_t pid, RectF bounds = {}, std::optional<std::int64_t> layer = 0);

struct DisplaySpec {
  DisplayId id = 1;
  bool asleep = false;
  RectF bounds{{0, 0}, {1440, 900}};
  double scale = 2.0;
};

DisplaySpec display(DisplayId id, bool asleep = false);

struct Scene {
  std::vector<AppSpec> apps;
  std::vector<WindowSpec> windows;  // front to back
  std::vector<DisplaySpec> displays{DisplaySpec{}};
  std::optional<Value> session = Dictionary{{session_key::onConsole, true}, {session_key::loginDone, true}};
  std::optional<pid_t> frontmost;
  bool trusted = true;
  bool secureInput = false;
  bool captureGranted = true;
  bool displayListFails = false;
  bool windowListFails = false;
  int osMajor = 14;
  pid_t selfPid = 40000;
  pid_t parentPid = 40001;
  std::optional<std::string> ownExecutable =
      "/Applications/Quorvandel.app/Contents/Helpers/quorvandel-window-adapter";
  Point pointer{100, 100};
  std::map<std::string, std::vector<std::string>> urlHandlers{
      {"http", {"/Applications/Sim Browser.app"}}, {"https", {"/Applications/Sim Browser.app"}}};
  std::set<std::string> files;
  std::map<std::string, Value> bundleInfo;  // bundle path -> information dictionary
  std::uint64_t randomSeed = 0x5eed;
  bool randomFails = false;
  // Present: the scripted recogniser, with this script, in place of the real one.
  std::optional<RecognitionScript> recognition;

  // Awake, unlocked, trusted, capture granted, the Finder (pid 50000) frontmost, one sim
  // browser registered for http and https.
  static Scene standard();
  // Like standard() with nothing running and nothing frontmost.
  static Scene empty() { return Scene{}; }
};

inline constexpr pid_t kFinderPid = 50000;

// Reads a scene in the JSON format above; the error text names the first fault.
// native/platform/sim/scenes/notes.json is a sample.
std::variant<Scene, std::string> parseScene(std::string_view json);

}  // namespace platform::sim
