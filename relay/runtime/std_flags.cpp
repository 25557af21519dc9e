#include "relay/runtime/std_flags.h"

#include <fcntl.h>
#include <signal.h>

namespace runtime {
namespace {

// Read by the signal handler: plain ints, written before it is installed.
int saved_flags[3] = {-1, -1, -1};

void restore_saved() {
  for (int fd = 0; fd < 3; ++fd)
    if (saved_flags[fd] >= 0) ::fcntl(fd, F_SETFL, saved_flags[fd]);
}

// Async-signal-safe: fcntl and raise only. SA_RESETHAND has put the default
// disposition back, and the signal stays blocked until the handler returns,
// so the process ends by it right then, on whichever thread took it.
void on_termination(int signal) {
  restore_saved();
  ::raise(signal);
}

}  // namespace

StdFlags StdFlags::save() {
  StdFlags saved;
  for (int fd = 0; fd < 3; ++fd) saved.flags_[fd] = ::fcntl(fd, F_GETFL);
  return saved;
}

void StdFlags::restore() const {
  for (int fd = 0; fd < 3; ++fd)
    if (flags_[fd] >= 0) ::fcntl(fd, F_SETFL, flags_[fd]);
}

void StdFlags::restore_on_termination() const {
  for (int fd = 0; fd < 3; ++fd) saved_flags[fd] = flags_[fd];
  struct sigaction action {};
  action.sa_handler = on_termination;
  action.sa_flags = SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM}) {
    struct sigaction old {};
    // A signal this process was started with ignored stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace runtime
