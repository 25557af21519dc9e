// Text recognition (Vision: VNRecognizeTextRequest at the accurate level with automatic
// language detection, over a VNImageRequestHandler).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/image.h"
#include "native/platform/value.h"

namespace platform {

// One observation's top candidate. `box` is normalised to 0..1 with its origin at the
// bottom left of the image, as Vision gives it.
struct RecognizedText {
  std::string text;
  RectF box;
  float confidence = 1.0f;
  bool operator==(const RecognizedText&) const = default;
};

class RecognitionTask {
 public:
  virtual ~RecognitionTask() = default;
  // VNRequest cancel: the completion then answers nothing (if it has not run yet).
  virtual void cancel() = 0;
};

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // Starts one recognition; `done` runs once, on any thread, with the texts (possibly
  // none) or nothing on failure or cancel. The answer is for the image's whole area.
  virtual std::shared_ptr<RecognitionTask> recognize(
      const Image& image, std::function<void(std::optional<std::vector<RecognizedText>>)> done) = 0;
};

}  // namespace platform
