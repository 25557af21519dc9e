// Every platform interface the native programs use, bundled. sim::Desktop provides all
// of them (see native/platform/sim/desktop.h); the real Linux parts are SystemClock,
// SystemRandom and SystemFiles.
//
// Where things are:
//   value.h          Value (CF-like values), Element, AXError, Point/Size/RectF/Range
//   accessibility.h  Accessibility (attributes, batches, actions, settable, timeouts,
//                    trust, element at a point), AXObserver
//   window_server.h  WindowServer (window list, session dictionary, displays, capture
//                    preflight, window number at a point), windowLevelForKey
//   workspace.h      Workspace, RunningApplication, notification names
//   processes.h      Processes (own and parent pid, kill 0, exit watches)
//   events.h         Events (HID counters, buttons, flags, pointer, secure input,
//                    posting), EventSource, MouseEvent
//   capture.h        Capture (shareable content, scale, one-window picture)
//   recognition.h    Recognizer, RecognitionTask
//   files.h, random.h, clock.h   Files, Random, Clock (+ the real ones, ManualClock)
//   run_loop.h       RunLoop, Timer, sources; semaphore.h: deadline waits on a Clock
//   image.h, sha256.h, unicode.h  PNG (libpng), SHA-256 (libcrypto), Unicode (ICU)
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
