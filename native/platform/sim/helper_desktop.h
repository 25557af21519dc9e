// The simulated desktop of the permission guide and the account-menu probe: a
// sim::Desktop with code signatures, permission states and the microphone prompt,
// the user's idle time, account-menu buttons that open and close their menu, the
// guidance panel, and a log of what the programs did to the desktop.
//
// A helper scene is a desktop scene (scene.h) with these keys besides (all optional):
//   "signatures": [{"pid": 50001, "identifier": "com.vivira.desktop", "team": "ABCDE12345",
//                   "intact": true, "developerId": true, "appleAnchor": true}]
//                  a Developer ID signature; running apps without an entry are unsigned
//   "permissions": {"microphone": "notDetermined" | "restricted" | "denied" | "authorized" | N,
//                   "inputEvents": "granted" | "denied" | "unknown" | N,
//                   "answerAfter": 0.05 | null (the prompt is never answered), "grants": false}
//   "idleSeconds": 30          the user's last input was this long before the start
//   "menuButtons": [{"button": TAG, "menu": TAG, "open": false}]
//                  AXPress toggles the button's AXExpanded and AXLinkedUIElements ([menu]
//                  when open); opening focuses the button; AXFocused set on any tagged
//                  element of that app focuses it
//   "rawText": [{"tag": TAG, "attribute": "AXTitle", "base64": "..."}]
//                  a text attribute given as raw bytes (which need not be UTF-8)
//   "guidance": {"windows": [0.5, null]}   the panel's windows and when the user closes each
//
// Linux-only test hooks: QUORVANDEL_SIM_SCENE names the scene file; QUORVANDEL_SIM_LOG
// a file that writeLog() fills with one JSON object per line:
//   {"guided":{"pane":"screenRecording","requiredApps":[...],"suggestedApps":[...],"prompt":false,"locale":null,"source":false}}
//   {"opened":"x-apple.systempreferences:..."}   {"pressed":TAG}   {"focused":TAG}
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "native/platform/events.h"
#include "native/platform/sim/code_signing.h"
#include "native/platform/sim/desktop.h"
#include "native/platform/sim/guidance.h"
#include "native/platform/sim/permissions.h"

namespace platform::sim {

struct MenuButtonSpec {
  std::string button;
  std::string menu;
  bool open = false;
};

struct RawText {
  std::string tag;
  std::string attribute;
  std::string bytes;
};

struct HelperScene {
  Scene scene = Scene::standard();
  std::map<pid_t, SignatureFacts> signatures;
  PermissionScript permissions;
  std::optional<double> idleSeconds;
  std::vector<MenuButtonSpec> menuButtons;
  std::vector<RawText> rawTexts;
  GuidanceScript guidance;
};

std::variant<HelperScene, std::string> parseHelperScene(std::string_view json);

// The scene named by QUORVANDEL_SIM_SCENE, else the standard one; or why it failed.
struct HelperSceneChoice {
  std::optional<HelperScene> scene;
  std::string error;
};
HelperSceneChoice helperSceneFromEnvironment();

class HelperDesktop {
 public:
  explicit HelperDesktop(HelperScene scene, Clock& clock = systemClock());
  ~HelperDesktop();
  HelperDesktop(const HelperDesktop&) = delete;
  HelperDesktop& operator=(const HelperDesktop&) = delete;

  Desktop& desktop() { return *desktop_; }
  CodeSigning& codeSigning() { return *codeSigning_; }
  Permissions& permissions() { return *permissions_; }
  // The desktop's events, with the scene's idle time.
  Events& events() { return *events_; }
  // The guide's application; made once, on the main loop given first.
  Guidance& guidance(RunLoop& main);

  // What the programs did, one JSON object per line (see above).
  std::vector<std::string> log() const;
  // Writes log() to QUORVANDEL_SIM_LOG when it is set.
  void writeLog() const;

 private:
  std::string nameOf(const Element& element) const;

  HelperScene script_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<CodeSigning> codeSigning_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<Events> events_;
  std::unique_ptr<Guidance> guidance_;
  std::map<std::uint64_t, std::string> tags_;
};

}  // namespace platform::sim
