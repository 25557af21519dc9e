// What the recognition service keeps between requests: the service itself, whose
// later work holds it weakly, so that nothing is answered once the engine is gone.
#pragma once

#include <memory>

#include "native/window-adapter/recognize/recognition.h"

namespace adapter {

struct RecognitionState {
  std::shared_ptr<Recognition> service;
};

}  // namespace adapter
