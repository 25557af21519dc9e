// The simulated desktop's processes: this process, its parent, the apps and the
// processes that run no app; exit watches fire as jobs on their run loop.
#pragma once

#include <sys/types.h>

#include "native/platform/processes.h"
#include "native/platform/sim/part.h"

namespace platform::sim {

class SimProcesses : public Processes, protected virtual DesktopPart {
 public:
  void addProcess(pid_t pid);  // a process that runs no app

  pid_t selfPid() override;
  pid_t parentPid() override;
  int signalZero(pid_t pid) override;
  std::shared_ptr<ExitWatch> watchExit(pid_t pid, RunLoop& queue, std::function<void()> handler) override;
  std::optional<std::string> executablePath() override;
};

}  // namespace platform::sim
