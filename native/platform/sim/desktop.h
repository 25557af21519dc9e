// sim::Desktop: every platform interface over a scene, safe to use from several threads.
//
// Each interface is a part of its own (accessibility.h, window_server.h, workspace.h,
// processes.h, events.h, capture.h, recognition.h, files.h, random.h) over one shared
// state (state.h); the desktop joins them, loads the scene and keeps the message log.
// - Every message to an app and every posted event is logged for assertions.
// - Run loops handed to the desktop (observer sources, workspace observations, exit
//   watches) must outlive what was installed on them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "native/platform/platform.h"
#include "native/platform/sim/accessibility.h"
#include "native/platform/sim/capture.h"
#include "native/platform/sim/events.h"
#include "native/platform/sim/files.h"
#include "native/platform/sim/part.h"
#include "native/platform/sim/processes.h"
#include "native/platform/sim/random.h"
#include "native/platform/sim/recognition.h"
#include "native/platform/sim/scene.h"
#include "native/platform/sim/window_server.h"
#include "native/platform/sim/workspace.h"

namespace platform::sim {

// One message sent to an app, as logged.
struct LoggedMessage {
  std::string call;                // "copyAttributeValue", "copyMultipleAttributeValues", ...
  Element element;
  std::vector<std::string> names;  // the attributes, action or notification named
  AXError result = AXError::success;
};

class Desktop final : public SimAccessibility,
                      public SimWindowServer,
                      public SimWorkspace,
                      public SimProcesses,
                      public SimEvents,
                      public SimCapture,
                      public SimRecognizer,
                      public SimFiles,
                      public SimRandom {
 public:
  explicit Desktop(Scene scene = Scene::standard(), Clock& clock = systemClock());
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The interfaces, bundled, on this desktop's clock.
  Platform platform();
  Clock& clock();

  // --- the log
  std::vector<LoggedMessage> messages() const;
  std::size_t messageCount(const std::string& call) const;
  // Empties the message log, the posted events and the opened URLs.
  void clearLog();
};

}  // namespace platform::sim
