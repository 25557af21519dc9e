// Text recognition of a picture that the desktop app sends ("Recognize"): the lines of
// text in it with their pixel rectangles, within a time limit counted from the request's
// arrival, answered exactly once on the main queue.
//
// The recogniser (the platform's Recognizer: Tesseract on Linux, scripted in tests) is
// warmed up once at start on a picture of our own; requests that arrive before the
// warm-up ends wait for it within their own limit. A recognition still running at the
// limit is cancelled and its late result dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/platform/image.h"
#include "native/platform/recognition.h"
#include "native/platform/run_loop.h"
#include "native/window-adapter/wire/message.h"

namespace adapter {

// Seconds allowed to every recognition when the environment says nothing usable.
inline constexpr double kRecognizeWithinDefault = 1.8;
inline constexpr double kRecognizeWithinMost = 3600;
// The warm-up makes recognition ready at its end, or this long after start at the latest.
inline constexpr double kWarmUpCap = 15;

// The seconds allowed from a value of QUORVANDEL_WINDOW_RECOGNIZE_WITHIN (nullptr: the
// variable is absent): the default when it is empty, starts with white space, is not
// a number as a whole in the C locale, or is not finite; else clamped to the default
// at least and kRecognizeWithinMost at most.
double recognizeWithinFrom(const char* value);
// The process's limit, read from the environment once, on first use.
double recognizeWithin();

// The recognised texts with their normalised boxes (origin bottom left) as lines with
// pixel rectangles (origin top left) of a width × height picture: blank texts, boxes
// that are not finite and boxes with less than one pixel inside the picture are left
// out; the rest are made whole outwards, clipped to the picture, and keep their text
// untrimmed.
std::vector<RecognizedLine> textLines(const std::vector<platform::RecognizedText>& texts, std::uint32_t width,
                                      std::uint32_t height);

// The picture recognised at start: "Quorvandel" in black on white, 360 × 80 pixels;
// nothing when the font cannot be drawn.
std::optional<platform::Image> warmUpImage();

// Recognition's warm-up state: not ready at first, ready for good once warmed up.
class RecognitionReadiness {
 public:
  bool ready() const { return ready_; }
  // Runs `job` now when ready, else when warmed up.
  void whenReady(std::function<void()> job);
  // Marks ready and runs the waiting jobs in the order they came; later calls do nothing.
  void warmedUp();

 private:
  bool ready_ = false;
  std::vector<std::function<void()>> waiting_;
};

// One request's time, in seconds of the main loop's clock.
class RecognitionTime {
 public:
  RecognitionTime(double arrived, double within, double now);

  // Seconds left, or nothing when none are.
  std::optional<double> left(double now) const;
  // `recognized` with the lines when there are some (an empty list counts) and the limit
  // has not come; else `error` unavailable.
  Message answer(std::uint64_t id, const std::optional<std::vector<RecognizedLine>>& lines, double now) const;

  double arrived;
  double within;
  // When the answer is due: now plus the time left at creation (plus 0 when none was).
  double deadline;
};

// The recognition service of the engine. Main thread only, except where noted; every
// job it leaves on the main loop or with the recogniser holds it weakly and does nothing
// once it is gone.
//
// The recogniser is stopped at each request's limit from a thread of the service's own,
// so that a main thread busy at that moment does not keep it running (one recognition
// at a time: a stale one would hold up the next). On a manual clock, which only a test
// moves, that stop runs on the main loop instead.
class Recognition : public std::enable_shared_from_this<Recognition> {
 public:
  using Send = std::function<void(const Message&)>;

  static std::shared_ptr<Recognition> make(platform::RunLoop& main, platform::Recognizer& recognizer, Send send,
                                           double within = recognizeWithin());
  ~Recognition();

  // Recognises warmUpImage() once in the background; ready when it ends or kWarmUpCap
  // seconds from now, whichever comes first.
  void warmUp();
  // Answers later, by itself, with `recognized` or `error` unavailable.
  void recognizeInTime(std::uint64_t id, std::string png, double receivedAt);

  RecognitionReadiness readiness;

  // Posts to the main loop from any thread until the service is gone.
  struct Mailbox {
    std::mutex mutex;
    platform::RunLoop* loop;
    void post(platform::Job job);
  };

 private:
  Recognition(platform::RunLoop& main, platform::Recognizer& recognizer, Send send, double within);
  void recognize(std::uint64_t id, const std::string& png, const RecognitionTime& time);
  // Runs `job` at `uptime`, off the main thread where there is a thread for it.
  platform::TimerRef armCancel(double uptime, platform::Job job);

  platform::RunLoop& main_;
  platform::Recognizer& recognizer_;
  Send send_;
  double within_;
  std::shared_ptr<Mailbox> mailbox_;
  struct Canceller {
    explicit Canceller(platform::Clock& clock) : loop(clock), thread([this] { loop.run(); }) {}
    ~Canceller() {
      loop.stop();
      thread.join();
    }
    platform::RunLoop loop;
    std::thread thread;
  };
  std::unique_ptr<Canceller> canceller_;
};

}  // namespace adapter
