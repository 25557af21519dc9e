// The listing service: the list of windows and the input watch.
#include "native/window-adapter/engine/adapter.h"

namespace adapter {

void Adapter::list(std::uint64_t id) {
  // Closed: nothing may be read, and the empty listing is complete.
  if (!rule_) {
    send_(Message::listed(id, {}, true));
    return;
  }
  if (!ready(id)) return;
  unavailable(id);
}

void Adapter::watch(std::uint64_t id) {
  if (!ready(id)) return;
  unavailable(id);
}

}  // namespace adapter
