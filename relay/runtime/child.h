// A child process started with posix_spawn from an argument vector (never a
// shell), watched through a pidfd on the relay's runtime. The child gets
// default signal dispositions and an empty signal mask. A Child that is
// dropped before it was reaped kills and reaps it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

namespace runtime {

struct ExitStatus {
  int code = -1;   // exit status when the child exited
  int signal = 0;  // the signal that ended it, else 0
  bool exited() const { return signal == 0; }
};

struct Redirect {
  enum class Kind { inherit, null, fd };
  Kind kind = Kind::inherit;
  int fd = -1;  // for Kind::fd: this descriptor becomes the child's one
  static Redirect inherit() { return {}; }
  static Redirect null() { return {Kind::null, -1}; }
  static Redirect from(int fd) { return {Kind::fd, fd}; }
};

struct SpawnOptions {
  std::vector<std::string> argv;                // argv[0] names the program
  std::optional<std::vector<std::string>> env;  // nothing: this process's environment
  bool search_path = false;                     // look argv[0] up on PATH when it has no "/"
  bool new_group = false;                       // the child leads a process group of its own
  Redirect in, out, err;
};

class Child {
 public:
  // The started child, or the errno of the failure.
  static std::optional<Child> spawn(const asio::any_io_executor& executor, const SpawnOptions& options,
                                    int* error = nullptr);

  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  bool reaped() const { return status_.has_value(); }
  const std::optional<ExitStatus>& status() const { return status_; }

  // Waits for the child to end and reaps it. Nothing when the caller was cancelled.
  asio::awaitable<std::optional<ExitStatus>> wait();
  // Reaps the child when it has already ended.
  std::optional<ExitStatus> try_wait();

  // Signals the child, or its whole process group; never a pid of 1 or less.
  // A child that leads its own group is signalled as a group also after it was
  // reaped: members left behind keep the group, and so its number, in use.
  // False when nothing received the signal (for a group: no member is left).
  bool kill(int signal) const;
  bool kill_group(int signal) const;

 private:
  Child(pid_t pid, asio::posix::stream_descriptor pidfd, bool leads_group)
      : pid_(pid), leads_group_(leads_group), pidfd_(std::move(pidfd)) {}
  void finish();

  pid_t pid_ = -1;
  bool leads_group_ = false;
  asio::posix::stream_descriptor pidfd_;
  std::optional<ExitStatus> status_;
};

}  // namespace runtime
