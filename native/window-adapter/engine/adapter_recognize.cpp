// The recognition service: text found in a picture. It answers by itself, later.
#include "native/window-adapter/engine/adapter.h"

namespace adapter {

void Adapter::warmUpRecognition() { recognition_.service->warmUp(); }

void Adapter::recognizeInTime(std::uint64_t id, const std::string& png, double receivedAt) {
  // Before the deadline and trust tests: recognition keeps its own time.
  if (!rule_) return unavailable(id);
  recognition_.service->recognizeInTime(id, png, receivedAt);
}

}  // namespace adapter
