#include "relay/restart/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "relay/restart/handover.h"
#include "relay/restart/probe.h"

extern char** environ;

namespace restart {
namespace {

// Nothing of this process but descriptors 0 to 2 may reach the new image.
void close_on_exec_above_stderr() {
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  ::closedir(dir);
}

}  // namespace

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
