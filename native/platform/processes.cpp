/*
 * Answers pid questions with direct system calls and turns a process's exit into a job on a
 * RunLoop. watchExit opens a pidfd and picks one of two watches: one whose thread polls the
 * descriptor, or one that queues the handler straight away when the pid no longer exists. Both
 * deliver through a source of their own, so the handler runs on the loop's thread, and destroying
 * a watch cancels it. The loop is held by reference and must outlive the watch.
 */
#include "native/platform/processes.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "native/platform/run_loop.h"
#include "posix/unique_fd.h"

namespace platform {

namespace {

// A thread waits on the pidfd and on a wake-up descriptor; the exit is handed to the
// loop through a source, so cancelling drops an exit not yet delivered.
class PidfdWatch final : public ExitWatch {
 public:
  PidfdWatch(int pidfd, RunLoop& loop, std::function<void()> handler)
      : pidfd_(pidfd), wake_(::eventfd(0, EFD_CLOEXEC)), loop_(loop), source_(loop.addSource()) {
    thread_ = std::thread([this, handler = std::move(handler)] {
      pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      for (;;) {
        // Without a wake-up descriptor only the pidfd is polled, and fds[1].revents keeps its
        // initial zero.
        int ready = ::poll(fds, wake_.get() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The wake-up is checked first, so it wins when both descriptors are ready.
        if (ready < 0 || (fds[1].revents & POLLIN)) return;
        if (fds[0].revents) {
          loop_.signal(source_, handler);
          return;
        }
      }
    });
  }
  ~PidfdWatch() override { cancel(); }

  void cancel() override {
    if (cancelled_) return;
    cancelled_ = true;
    std::uint64_t one = 1;
    if (wake_.get() >= 0) {
      ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
      (void)ignored;
    }
    // Once joined, the thread can no longer signal, so removing the source afterwards also drops
    // an exit queued just before.
    if (thread_.joinable()) thread_.join();
    loop_.removeSource(source_);
  }

 private:
  posix::UniqueFd pidfd_;
  posix::UniqueFd wake_;
  RunLoop& loop_;
  SourceId source_;
  std::thread thread_;
  bool cancelled_ = false;
};

// A watch of a process that was already gone: its exit is delivered once, at once.
class GoneWatch final : public ExitWatch {
 public:
  GoneWatch(RunLoop& loop, std::function<void()> handler) : loop_(loop), source_(loop.addSource()) {
    loop_.signal(source_, std::move(handler));
  }
  ~GoneWatch() override { cancel(); }
  void cancel() override { loop_.removeSource(source_); }

 private:
  RunLoop& loop_;
  SourceId source_;
};

}  // namespace

pid_t SystemProcesses::selfPid() { return ::getpid(); }

pid_t SystemProcesses::parentPid() { return ::getppid(); }

int SystemProcesses::signalZero(pid_t pid) {
  if (pid <= 0) return EINVAL;  // never a process group or every process
  return ::kill(pid, 0) == 0 ? 0 : errno;
}

std::shared_ptr<ExitWatch> SystemProcesses::watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) {
  if (pid <= 0 || !handler) return nullptr;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    if (errno == ESRCH) return std::make_shared<GoneWatch>(queue, std::move(handler));
    return nullptr;
  }
  return std::make_shared<PidfdWatch>(pidfd, queue, std::move(handler));
}

std::optional<std::string> SystemProcesses::executablePath() {
  // The first result is kept for later calls, a failure included.
  static const std::optional<std::string> path = []() -> std::optional<std::string> {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path silently, so a result that fills the buffer counts as a failure.
    if (length <= 0 || length >= ssize_t(sizeof buffer)) return std::nullopt;
    return std::string(buffer, std::size_t(length));
  }();
  return path;
}

}  // namespace platform
