// Text recognition with Tesseract (its C++ API and the English model), behind the
// platform's Recognizer: the real recogniser of the Linux adapter.
//
// - One worker thread owns one Tesseract engine; recognitions run one at a time, in the
//   order they were started, each on one thread (OpenMP's parallel regions are turned
//   off for the process, since one thread is faster than several on these machines).
// - The model is loaded by the first recognition (the adapter's warm-up) and kept; when
//   it cannot be loaded, that and every later recognition fails.
// - Lines come back with Tesseract's line boxes turned into the platform's normalised
//   form (0..1, origin at the bottom left) and their texts without the line end that
//   Tesseract adds.
// - cancel() stops a waiting recognition before it starts and a running one at
//   Tesseract's next cancel check; either way `done` then gets nothing. Destroying the
//   recogniser cancels everything and waits for the worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "native/platform/recognition.h"

namespace platform {

// Tesseract's pixel box (top-left origin, right and bottom exclusive) of a width ×
// height picture in the normalised form, such that making it whole pixels again gives
// back exactly that box; nothing for a box without a pixel.
std::optional<RectF> normalisedBox(int left, int top, int right, int bottom, std::uint32_t width,
                                   std::uint32_t height);

class TesseractRecognizer final : public Recognizer {
 public:
  // `dataPath`: the folder of the traineddata files; empty for Tesseract's own default
  // (TESSDATA_PREFIX, else the installed tessdata folder).
  explicit TesseractRecognizer(std::string language = "eng", std::string dataPath = {});
  ~TesseractRecognizer() override;
  TesseractRecognizer(const TesseractRecognizer&) = delete;
  TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

  std::shared_ptr<RecognitionTask> recognize(
      const Image& image, std::function<void(std::optional<std::vector<RecognizedText>>)> done) override;

  struct Job;

 private:
  void work();

  const std::string language_;
  const std::string dataPath_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::shared_ptr<Job> running_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace platform
