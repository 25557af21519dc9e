// The simulated desktop's text recognition: scripted results, a delay, or no answer
// until cancelled.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "native/platform/recognition.h"
#include "native/platform/sim/part.h"

namespace platform::sim {

// How text recognition behaves.
struct RecognitionScript {
  std::optional<std::vector<RecognizedText>> results = std::vector<RecognizedText>{};  // nothing: fails
  // Slept on a worker: on a manual clock that worker moves the clock itself, at a moment
  // the test does not choose, so timing tests there use neverCompletes (answered by the
  // cancel) or a recogniser of their own instead.
  double delay = 0;
  bool neverCompletes = false;  // until cancelled
};

class SimRecognizer : public Recognizer, protected virtual DesktopPart {
 public:
  void setRecognition(RecognitionScript script);

  std::shared_ptr<RecognitionTask> recognize(
      const Image& image, std::function<void(std::optional<std::vector<RecognizedText>>)> done) override;
};

}  // namespace platform::sim
