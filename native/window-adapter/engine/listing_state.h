// What the listing service keeps between requests: the listing table.
#pragma once

#include <sys/types.h>

#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/missing_windows.h"
#include "native/window-adapter/engine/window_summary.h"
#include "native/window-adapter/engine/window_table.h"

namespace adapter {

struct ListingState {
  using Table = WindowTable<pid_t, Element, WindowSummary, MissingWindows>;

  Table table;
};

}  // namespace adapter
