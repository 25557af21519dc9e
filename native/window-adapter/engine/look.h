// The privacy look at one window from fresh accessibility reads: its head
// facts, its page address and its title, decided by `lookAtWindow`. Runs on
// any thread under that thread's budget; every read goes through the permit,
// so a look begun under an older rule never counts.
#pragma once

#include <sys/types.h>

#include <optional>

#include "native/window-adapter/apps/app_access.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/engine/read_gate.h"

namespace adapter {

struct LookResult {
  Fetch<Look> look;
  bool refused = false;  // the permit stopped being current during a read
};

LookResult lookAt(const Element& window, pid_t pid, const AppAccess& access, const ExclusionRule* rule,
                  const ReadGate::Permit& permit);

}  // namespace adapter
