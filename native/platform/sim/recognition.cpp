/*
 * Plays back a scripted recognition result. The handle and the delayed job share one TaskState,
 * and whichever takes the completion out of it first answers; the other finds it empty and does
 * nothing.
 */
#include "native/platform/sim/recognition.h"
#include "native/platform/sim/state.h"

namespace platform::sim {

namespace {

struct TaskState {
  std::mutex mutex;
  std::function<void(std::optional<std::vector<RecognizedText>>)> done;
};

class SimRecognitionTask final : public RecognitionTask {
 public:
  explicit SimRecognitionTask(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
  void cancel() override {
    std::function<void(std::optional<std::vector<RecognizedText>>)> done;
    {
      std::lock_guard lock(state_->mutex);
      std::swap(done, state_->done);
    }
    // Called after the lock is released, so a completion that cancels the task again does not
    // deadlock.
    if (done) done(std::nullopt);
  }

 private:
  std::shared_ptr<TaskState> state_;
};

// Answers a task's completion once, unless it was cancelled first.
void complete(const std::shared_ptr<TaskState>& task, std::optional<std::vector<RecognizedText>> results) {
  std::function<void(std::optional<std::vector<RecognizedText>>)> done;
  {
    std::lock_guard lock(task->mutex);
    std::swap(done, task->done);
  }
  if (done) done(std::move(results));
}

}  // namespace

void SimRecognizer::setRecognition(RecognitionScript script) {
  std::lock_guard lock(state_->mutex);
  state_->recognition = std::move(script);
}

std::shared_ptr<RecognitionTask> SimRecognizer::recognize(
    const Image&, std::function<void(std::optional<std::vector<RecognizedText>>)> done) {
  RecognitionScript script;
  {
    std::lock_guard lock(state_->mutex);
    // Copied, so a script set later does not alter a recognition already under way.
    script = state_->recognition;
  }
  auto task = std::make_shared<TaskState>();
  task->done = std::move(done);
  auto handle = std::make_shared<SimRecognitionTask>(task);
  // Here the handle alone holds the completion, so dropping it without a cancel means no answer at
  // all. In the delayed case the job holds it too.
  if (script.neverCompletes) return handle;
  state_->later(script.delay, [task, results = script.results] { complete(task, results); });
  return handle;
}

}  // namespace platform::sim
