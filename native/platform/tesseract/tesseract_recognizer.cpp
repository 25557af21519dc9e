#include "native/platform/tesseract/tesseract_recognizer.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <atomic>

#include "codec/utf8.h"
#include "native/platform/unicode.h"

namespace platform {

namespace {

// Window pictures come at two pixels a point; Tesseract sizes its layout rules by this.
constexpr int kPixelsPerInch = 144;

// OpenMP reads OMP_THREAD_LIMIT only when it loads, before main; no parallel region at
// all (at most zero active levels) is the same rule set at run time. Looked up, not
// linked: a Tesseract built without OpenMP has nothing to turn off.
void oneThreadOnly() {
  using SetLevels = void (*)(int);
  if (auto set = reinterpret_cast<SetLevels>(::dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
}

// Grey levels with the picture laid over white (premultiplied, so a transparent pixel
// becomes white, not black).
std::vector<std::uint8_t> greyOverWhite(const Image& image) {
  std::vector<std::uint8_t> grey(std::size_t(image.width) * image.height);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = image.rgba.data() + i * 4;
    unsigned luma = (p[0] * 299u + p[1] * 587u + p[2] * 114u + 500) / 1000;
    grey[i] = static_cast<std::uint8_t>(std::min(255u, luma + (255u - p[3])));
  }
  return grey;
}

}  // namespace

std::optional<RectF> normalisedBox(int left, int top, int right, int bottom, std::uint32_t width,
                                   std::uint32_t height) {
  if (right <= left || bottom <= top || width == 0 || height == 0) return std::nullopt;
  // A hair inside the pixel edges: the way back to whole pixels rounds outwards, and
  // from the edges themselves rounding error can push it one pixel further (1 / 49 × 49
  // is just below 1).
  constexpr double kInset = 1.0 / 256;
  const double w = width, h = height;
  return RectF{{(left + kInset) / w, (h - bottom + kInset) / h},
               {(right - left - 2 * kInset) / w, (bottom - top - 2 * kInset) / h}};
}

struct TesseractRecognizer::Job {
  std::vector<std::uint8_t> grey;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::function<void(std::optional<std::vector<RecognizedText>>)> done;
  std::atomic<bool> cancelled{false};
};

namespace {

class TesseractTask final : public RecognitionTask {
 public:
  explicit TesseractTask(std::shared_ptr<TesseractRecognizer::Job> job) : job_(std::move(job)) {}
  void cancel() override { job_->cancelled = true; }

 private:
  std::shared_ptr<TesseractRecognizer::Job> job_;
};

// Tesseract's engine, loaded on first use. Worker thread only.
class Engine {
 public:
  Engine(const std::string& language, const std::string& dataPath) : language_(language), dataPath_(dataPath) {}
  ~Engine() {
    if (api_) api_->End();
  }

  std::optional<std::vector<RecognizedText>> run(TesseractRecognizer::Job& job) {
    if (!load()) return std::nullopt;
    api_->SetPageSegMode(tesseract::PSM_AUTO);
    api_->SetImage(job.grey.data(), int(job.width), int(job.height), 1, int(job.width));
    api_->SetSourceResolution(kPixelsPerInch);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* job, int) { return static_cast<TesseractRecognizer::Job*>(job)->cancelled.load(); };
    monitor.cancel_this = &job;
    std::optional<std::vector<RecognizedText>> lines;
    if (api_->Recognize(&monitor) == 0 && !job.cancelled) lines = readLines(job.width, job.height);
    api_->Clear();
    return lines;
  }

 private:
  bool load() {
    if (api_ || failed_) return !failed_;
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's notes and warnings would otherwise go to standard error.
    api_->SetVariable("debug_file", "/dev/null");
    if (api_->Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), language_.c_str(), tesseract::OEM_DEFAULT) != 0) {
      api_.reset();
      failed_ = true;
    }
    return !failed_;
  }

  std::vector<RecognizedText> readLines(std::uint32_t width, std::uint32_t height) {
    std::vector<RecognizedText> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) return lines;
    do {
      int left, top, right, bottom;
      if (it->Empty(tesseract::RIL_TEXTLINE) || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
        continue;
      std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      std::string text = utf8 ? utf8.get() : "";
      while (!text.empty() && text.back() == '\n') text.pop_back();
      // Texts leave as valid UTF-8, or their answer could not be encoded.
      if (!codec::utf8::valid(text)) text = unicode::utf8(unicode::scalars(text));
      auto box = normalisedBox(left, top, right, bottom, width, height);
      if (!box) continue;
      lines.push_back({std::move(text), *box, it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
  }

  const std::string language_;
  const std::string dataPath_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool failed_ = false;
};

}  // namespace

TesseractRecognizer::TesseractRecognizer(std::string language, std::string dataPath)
    : language_(std::move(language)), dataPath_(std::move(dataPath)) {
  worker_ = std::thread([this] { work(); });
}

TesseractRecognizer::~TesseractRecognizer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& job : jobs_) job->cancelled = true;
    if (running_) running_->cancelled = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::shared_ptr<RecognitionTask> TesseractRecognizer::recognize(
    const Image& image, std::function<void(std::optional<std::vector<RecognizedText>>)> done) {
  auto job = std::make_shared<Job>();
  job->done = std::move(done);
  if (image.width > 0 && image.height > 0 && image.rgba.size() == std::size_t(image.width) * image.height * 4) {
    job->grey = greyOverWhite(image);
    job->width = image.width;
    job->height = image.height;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
  }
  wake_.notify_one();
  return std::make_shared<TesseractTask>(job);
}

void TesseractRecognizer::work() {
  oneThreadOnly();
  Engine engine(language_, dataPath_);
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = running_ = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::optional<std::vector<RecognizedText>> lines;
    if (!job->cancelled && job->width > 0) lines = engine.run(*job);
    {
      std::lock_guard lock(mutex_);
      running_.reset();
    }
    std::vector<std::uint8_t>().swap(job->grey);  // the task may outlive its picture
    if (job->cancelled) lines.reset();
    job->done(std::move(lines));
  }
}

}  // namespace platform
