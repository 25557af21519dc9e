// The recognition service: text found in a picture. It answers by itself, later.
#include "native/window-adapter/engine/adapter.h"

namespace adapter {

void Adapter::recognize(std::uint64_t id, const std::string&) { unavailable(id); }

}  // namespace adapter
