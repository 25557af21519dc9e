// The reading service: the read of one window.
#include "native/window-adapter/engine/adapter.h"

namespace adapter {

void Adapter::read(std::uint64_t id, const ReadRequest&) {
  if (!ready(id)) return;
  unavailable(id);
}

}  // namespace adapter
