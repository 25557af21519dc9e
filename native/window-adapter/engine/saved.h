// The take in force, as the engine sees it: present between a take and its
// put-back. Input delivery fills it; the engine drops a remembered press of a
// window it closes.
#pragma once

#include "native/window-adapter/input/take_record.h"

namespace adapter {

using Saved = TakeRecord;

}  // namespace adapter
