// Linux-only test hook: live commands for the simulated desktop on a Unix
// socket (QUORVANDEL_SIM_CONTROL). One JSON command per line, each answered
// with one line: {"ok":true} or {"ok":false,"error":"..."}.
//
//   {"op":"launch","app":APP}           APP as in a scene file's "apps"
//   {"op":"terminate","pid":N}
//   {"op":"relaunch","pid":N}           the same app again under the same pid
//   {"op":"trust","trusted":B}
//   {"op":"secureInput","on":B}
//   {"op":"set","tag":T,"attribute":A,"value":V}   V: string, boolean or number
//   {"op":"emit","tag":T,"notification":N}
//   {"op":"add","pid":N | "parent":T,"node":NODE}   NODE as in a scene; a window under an app
//   {"op":"remove","tag":T}             destroys the element and its subtree
//   {"op":"addServerWindow","window":W} W as in a scene's "windows"; put in front
//   {"op":"removeServerWindow","number":N}
//   {"op":"input","type":N,"at":[x,y]?}  the user's own input: one event of that type now
//   {"op":"pointer","at":[x,y] | null}  null: the pointer cannot be read
//   {"op":"handlers","scheme":S,"apps":[PATH,...] | null}   the apps that open S addresses
//   {"op":"post","name":N,"pid":N?}     a workspace notification
//   {"op":"repaint","number":N,"area":[x,y,w,h]}   paints over part of window N (screen points)
//   {"op":"stall","seconds":S}          blocks the main thread; answered once it blocks
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "native/platform/run_loop.h"
#include "native/platform/sim/desktop.h"

namespace adapter {

// The scene named by QUORVANDEL_SIM_SCENE, the standard desktop (the Finder alone;
// trusted, awake, unlocked) without it, or the reason the file could not be used.
struct SceneChoice {
  std::optional<platform::sim::Scene> scene;
  std::string error;
};
SceneChoice sceneFromEnvironment();

// Starts the listener on its own thread; nothing when the socket cannot be made.
// The thread lives until the process ends.
bool startSimControl(const std::string& path, platform::sim::Desktop& desktop, platform::RunLoop& main);

// One command line and its answer line (without the newline); for tests.
std::string simCommand(const std::string& line, platform::sim::Desktop& desktop, platform::RunLoop& main);

}  // namespace adapter
