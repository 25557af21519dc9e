// Every platform interface the native programs use, bundled. sim::Desktop provides all
// of them (see native/platform/sim/desktop.h); the real Linux parts are SystemClock,
// SystemRandom and SystemFiles.
#pragma once

#include "native/platform/accessibility.h"
#include "native/platform/capture.h"
#include "native/platform/clock.h"
#include "native/platform/events.h"
#include "native/platform/files.h"
#include "native/platform/processes.h"
#include "native/platform/random.h"
#include "native/platform/recognition.h"
#include "native/platform/run_loop.h"
#include "native/platform/window_server.h"
#include "native/platform/workspace.h"

namespace platform {

struct Platform {
  Clock& clock;
  Accessibility& accessibility;
  WindowServer& windowServer;
  Workspace& workspace;
  Processes& processes;
  Events& events;
  Capture& capture;
  Recognizer& recognizer;
  Files& files;
  Random& random;
};

}  // namespace platform
