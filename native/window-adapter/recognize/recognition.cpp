/*
 * Turns a base64 PNG into recognized text lines, or an unavailable error, within a time limit
 * counted from the request's arrival. A request first waits in the readiness queue until the
 * warm-up ends or its cap passes, then is decoded and handed to the recogniser. Recogniser
 * callbacks return to the main loop through the mailbox, where the answer is sent. Each stage has
 * a OneReply shared with its timers, so whichever comes first answers and the rest find it already
 * sent.
 */
#include "native/window-adapter/recognize/recognition.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "codec/base64.h"
#include "native/platform/text_drawing.h"
#include "native/platform/unicode.h"

namespace adapter {

namespace {

AdapterError unavailable() { return AdapterError::of(AdapterError::Kind::unavailable); }

// Set by the first of the answers that race for one request. When the recogniser's own
// answer comes first, the timers armed at the limit stop, rather than holding its
// recognition until then.
struct OneReply {
  bool sent = false;
  std::vector<std::weak_ptr<platform::Timer>> timers;
  void settle() {
    sent = true;
    for (auto& armed : timers) {
      if (auto timer = armed.lock()) timer->invalidate();
    }
  }
};

}  // namespace

// Text that is not wholly a finite number gives the default, which is also the lower bound; larger
// values are capped at kRecognizeWithinMost.
double recognizeWithinFrom(const char* value) {
  // strtod skips leading white space, so it has to be refused here; trailing white space fails the
  // end check below.
  if (!value || !*value || std::strchr(" \t\n\v\f\r", *value)) return kRecognizeWithinDefault;
  // The C locale keeps the decimal point a dot whatever locale the process has set.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (!c) return kRecognizeWithinDefault;
  char* end = nullptr;
  double seconds = strtod_l(value, &end, c);
  // strtod also accepts "inf" and "nan" and overflows to infinity, so a full parse alone is not
  // enough.
  if (end == value || *end != '\0' || !std::isfinite(seconds)) return kRecognizeWithinDefault;
  if (seconds < kRecognizeWithinDefault) return kRecognizeWithinDefault;
  return seconds > kRecognizeWithinMost ? kRecognizeWithinMost : seconds;
}

double recognizeWithin() {
  // Read once per process; later changes to the environment have no effect.
  static const double within = recognizeWithinFrom(std::getenv("QUORVANDEL_WINDOW_RECOGNIZE_WITHIN"));
  return within;
}

std::vector<RecognizedLine> textLines(const std::vector<platform::RecognizedText>& texts, std::uint32_t width,
                                      std::uint32_t height) {
  std::vector<RecognizedLine> lines;
  const double w = width, h = height;
  for (const auto& found : texts) {
    if (platform::unicode::allWhiteSpace(found.text)) continue;
    const auto& box = found.box;
    if (!std::isfinite(box.origin.x) || !std::isfinite(box.origin.y) || !std::isfinite(box.size.width) ||
        !std::isfinite(box.size.height))
      continue;
    // Origin bottom left to top left, then whole outwards (a negative size counts from
    // the other corner) and clipped to the picture.
    double x = box.origin.x * w, y = (1 - (box.origin.y + box.size.height)) * h;
    double right = x + box.size.width * w, bottom = y + box.size.height * h;
    if (right < x) std::swap(x, right);
    if (bottom < y) std::swap(y, bottom);
    x = std::max(std::floor(x), 0.0), right = std::min(std::ceil(right), w);
    y = std::max(std::floor(y), 0.0), bottom = std::min(std::ceil(bottom), h);
    // A box wholly outside the picture has no extent left after clipping. The negated comparisons
    // also drop NaN, which finite but huge inputs can still produce by overflow, and the upper
    // checks keep the casts to int32 in range.
    if (!(right - x >= 1) || !(bottom - y >= 1) || x > std::numeric_limits<std::int32_t>::max() ||
        y > std::numeric_limits<std::int32_t>::max())
      continue;
    Rect bounds{std::uint32_t(bottom - y), std::uint32_t(right - x), std::int32_t(x), std::int32_t(y)};
    lines.push_back({bounds, found.text});
  }
  return lines;
}

std::optional<platform::Image> warmUpImage() {
  // The text's baseline lies 24 pixels above the bottom edge.
  platform::Image image = platform::filledImage(360, 80, platform::kWhite);
  if (!platform::drawText(image, "Quorvandel", {24, 80 - 24}, 40, 1, platform::kBlack)) return std::nullopt;
  return image;
}

// Runs the job inside this call once ready; before that, jobs keep their order of arrival.
void RecognitionReadiness::whenReady(std::function<void()> job) {
  if (ready_) return job();
  waiting_.push_back(std::move(job));
}

void RecognitionReadiness::warmedUp() {
  if (ready_) return;
  ready_ = true;
  // The flag is set and the list moved out before any job runs, so a job that calls whenReady runs
  // its own at once and does not change the list being walked.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& job : waiting) job();
}

RecognitionTime::RecognitionTime(double arrived, double within, double now) : arrived(arrived), within(within) {
  // Arrived at 10 with 5 allowed, a request seen at 12 has 3 left and its deadline is 15; seen at
  // 16 it has none, and the deadline is 16 itself.
  deadline = now + left(now).value_or(0);
}

std::optional<double> RecognitionTime::left(double now) const {
  double seconds = arrived + within - now;
  if (seconds > 0) return seconds;
  return std::nullopt;
}

Message RecognitionTime::answer(std::uint64_t id, const std::optional<std::vector<RecognizedLine>>& lines,
                                double now) const {
  // Lines that come at or after the limit are discarded. An empty list in time is still a
  // recognition, while an absent one is an error.
  if (lines && now < arrived + within) return Message::recognized(id, *lines);
  return Message::error(id, unavailable());
}

// The lock is held through the post, so the destructor cannot clear the loop between the test and
// its use. Callbacks share ownership of the mailbox and may outlive the Recognition; their jobs
// are then dropped.
void Recognition::Mailbox::post(platform::Job job) {
  std::lock_guard lock(mutex);
  if (loop) loop->post(std::move(job));
}

std::shared_ptr<Recognition> Recognition::make(platform::RunLoop& main, platform::Recognizer& recognizer, Send send,
                                               double within) {
  // Shared ownership is required, because the methods take weak_from_this for their callbacks.
  return std::shared_ptr<Recognition>(new Recognition(main, recognizer, std::move(send), within));
}

Recognition::Recognition(platform::RunLoop& main, platform::Recognizer& recognizer, Send send, double within)
    : main_(main), recognizer_(recognizer), send_(std::move(send)), within_(within) {
  mailbox_ = std::make_shared<Mailbox>();
  mailbox_->loop = &main;
  // Under a manual clock there is no canceller, and armCancel uses the main loop instead.
  if (!main.clock().manual()) canceller_ = std::make_unique<Canceller>(main.clock());
}

Recognition::~Recognition() {
  std::lock_guard lock(mailbox_->mutex);
  mailbox_->loop = nullptr;
}

// Readiness opens on whichever comes first: the cap, a failed drawing or the recogniser's
// callback. Later calls do nothing, as warmedUp returns once ready. The cap is armed first so that
// a slow warm-up cannot hold the waiting requests indefinitely.
void Recognition::warmUp() {
  std::weak_ptr<Recognition> weak = weak_from_this();
  auto ready = [weak] {
    if (auto self = weak.lock()) self->readiness.warmedUp();
  };
  main_.postAfter(kWarmUpCap, ready);
  auto image = warmUpImage();
  if (!image) return main_.post(ready);
  // The result is dropped: the warm-up only moves the first use's cost to the start.
  recognizer_.recognize(*image, [mailbox = mailbox_, ready](auto) { mailbox->post(ready); });
}

// The limit runs from receivedAt, so time spent before this call counts. The late timer is armed
// before the request joins the queue and answers it if readiness does not come in time.
void Recognition::recognizeInTime(std::uint64_t id, std::string png, double receivedAt) {
  double now = main_.clock().uptime();
  RecognitionTime time(receivedAt, within_, now);
  if (!time.left(now)) return send_(Message::error(id, unavailable()));
  auto reply = std::make_shared<OneReply>();
  std::weak_ptr<Recognition> weak = weak_from_this();
  auto late = main_.postAfter(time.deadline - now, [weak, reply, id] {
    auto self = weak.lock();
    if (!self || reply->sent) return;
    reply->sent = true;
    self->send_(Message::error(id, unavailable()));
  });
  readiness.whenReady([weak, reply, late, id, png = std::move(png), time] {
    auto self = weak.lock();
    if (!self || reply->sent) return;
    // Claims the request from the late timer; from here recognize answers it, under a new OneReply
    // of its own.
    reply->sent = true;
    late->invalidate();
    // The limit may have passed without the timer having had its turn on the loop, so the time is
    // checked again.
    if (!time.left(self->main_.clock().uptime())) return self->send_(Message::error(id, unavailable()));
    self->recognize(id, png, time);
  });
}

platform::TimerRef Recognition::armCancel(double uptime, platform::Job job) {
  platform::RunLoop& loop = canceller_ ? canceller_->loop : main_;
  // A moment already past becomes a delay of zero.
  return loop.postAfter(std::max(0.0, uptime - main_.clock().uptime()), std::move(job));
}

void Recognition::recognize(std::uint64_t id, const std::string& png, const RecognitionTime& time) {
  auto bytes = codec::base64::decode(png);
  auto image = bytes ? platform::decodePng(*bytes) : std::nullopt;
  if (!image) return send_(Message::error(id, unavailable()));
  auto reply = std::make_shared<OneReply>();
  std::weak_ptr<Recognition> weak = weak_from_this();
  auto width = image->width, height = image->height;
  // The callback works on captured values and leaves the Recognition alone until its job runs on
  // the main loop. There the reply is also tested and set, so it carries no lock.
  auto task = recognizer_.recognize(*image, [mailbox = mailbox_, weak, reply, id, time, width, height](auto texts) {
    std::optional<std::vector<RecognizedLine>> lines;
    if (texts) lines = textLines(*texts, width, height);
    mailbox->post([weak, reply, id, time, lines = std::move(lines)] {
      auto self = weak.lock();
      if (!self || reply->sent) return;
      reply->settle();
      self->send_(time.answer(id, lines, self->main_.clock().uptime()));
    });
  });
  // At the limit: the recogniser stops, and the answer is unavailable.
  reply->timers.push_back(armCancel(time.deadline, [task] { task->cancel(); }));
  // Answers without waiting for the cancelled recogniser to call back. It sets the flag directly
  // because settle would also invalidate the cancel timer, which is due at the same moment and may
  // not have fired yet.
  reply->timers.push_back(main_.postAfter(std::max(0.0, time.deadline - main_.clock().uptime()), [weak, reply, id] {
    auto self = weak.lock();
    if (!self || reply->sent) return;
    reply->sent = true;  // the recogniser is still stopped at this moment
    self->send_(Message::error(id, unavailable()));
  }));
}

}  // namespace adapter
