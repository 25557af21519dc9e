// Process facts: this process and its parent, whether a pid exists, exit watches, and
// the running program's own file. Every pid check of the adapter goes through here.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class RunLoop;

// A process-exit dispatch source; cancel() stops it (pending deliveries are dropped).
class ExitWatch {
 public:
  virtual ~ExitWatch() = default;
  virtual void cancel() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual pid_t selfPid() = 0;
  virtual pid_t parentPid() = 0;
  // kill(pid, 0): 0 when the process exists and may be signalled, else the errno
  // (ESRCH: no such process; EPERM: exists, not ours).
  virtual int signalZero(pid_t pid) = 0;
  // A source for the process's exit; `handler` runs once on `queue` when it exits (at
  // once when it is already gone). nullptr when no source can be made.
  virtual std::shared_ptr<ExitWatch> watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) = 0;
  // The path of the running program's executable, or nothing.
  virtual std::optional<std::string> executablePath() = 0;
};

// The real processes: getpid, getppid, kill, a pidfd watched by a thread per watch, and
// /proc/self/exe read once.
class SystemProcesses final : public Processes {
 public:
  pid_t selfPid() override;
  pid_t parentPid() override;
  int signalZero(pid_t pid) override;
  std::shared_ptr<ExitWatch> watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) override;
  std::optional<std::string> executablePath() override;
};

}  // namespace platform
