// What the change notices and the input watch keep: the windows waiting for
// the next flush, the engine's own input clock (distinct from the lock's), the
// watch's timer and how long a "Watch" keeps activity notices coming.
#pragma once

#include <set>
#include <string>

#include "native/platform/run_loop.h"
#include "native/window-adapter/input/own_input.h"

namespace adapter {

struct NoticeState {
  std::set<std::string> dirty;  // window keys; a set, so a flush handles them in ascending order
  bool flushing = false;        // a flush is scheduled and has not started
  InputClock clock;
  platform::TimerRef inputTimer;
  double watchUntil = 0;
};

}  // namespace adapter
