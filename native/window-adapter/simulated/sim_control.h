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
//   {"op":"activation","pid":N,"after":S | null}   how the app answers an AXFrontmost
//                                       write: in front S seconds later, or never (null)
//   {"op":"posts","delay":S?,"offset":[dx,dy]?,"drop":B?}   how the adapter's posted
//                                       events land from now on (no keys: at once, where posted)
//   {"op":"afterRead","tag":T,"attribute":A,"n":N?,"then":[CMD,...]}   once, right after
//                                       the n-th read of A from now on (1 by default)
//   {"op":"onSet","tag":T,"attribute":A,"then":[CMD,...]?,"answer":E?}
//   {"op":"onAction","tag":T,"action":N,"then":[CMD,...]?,"answer":E?}   each write of A
//                                       or action N runs the commands in place of its own
//                                       effect and answers the error code E (0 by default)
//   {"op":"onClick","tag":T,"then":[CMD,...]}   each posted click that lands on T runs
//                                       the commands in place of its AXPress
// CMD is any command but "stall": the commands run on the thread that made the call, the
// adapter's main thread among them; one that fails then is skipped.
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
