#include "relay/restart/replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <vector>

#include "relay/restart/descriptors.h"
#include "relay/restart/handover.h"
#include "relay/restart/probe.h"

extern char** environ;

namespace restart {

int replace(const std::string& path, const std::string& handover, const runtime::StdFlags& flags) {
  if (!trusted_file(path)) return EPERM;

  // This environment as it is (the WSL proof stays: same trusted program),
  // with the handover in place of any earlier one.
  std::string prefix = std::string(handover_variable) + "=";
  std::vector<std::string> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with(prefix)) kept.emplace_back(*entry);
  kept.push_back(prefix + handover);
  std::vector<char*> envp;
  for (auto& entry : kept) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = path;
  std::string resume = "--resume";
  char* argv[] = {program.data(), resume.data(), nullptr};

  close_on_exec_above_stderr();
  auto now = runtime::StdFlags::save();
  flags.restore();
  sigset_t none, before;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, &before);
  ::execve(program.c_str(), argv, envp.data());
  int error = errno;
  // Still this program: put back what the runtime expects.
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  now.restore();
  return error;
}

}  // namespace restart
