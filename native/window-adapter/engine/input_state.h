// What the input service keeps between requests: the take in force.
#pragma once

#include <optional>

#include "native/window-adapter/engine/saved.h"

namespace adapter {

struct InputState {
  std::optional<Saved> saved;
};

}  // namespace adapter
