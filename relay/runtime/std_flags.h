// The file status flags of descriptors 0 to 2 as this process found them.
// Asio turns on O_NONBLOCK on descriptors it waits on, and that flag lives on
// the open file description shared with the parent (a terminal, a pipe) and
// survives exec; put them back before leaving or replacing this image, and
// when a terminating signal ends the process.
#pragma once

#include <array>

namespace runtime {

class StdFlags {
 public:
  static StdFlags save();
  void restore() const;
  int of(int fd) const { return fd >= 0 && fd < 3 ? flags_[fd] : -1; }

  // From now on SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2 and SIGALRM
  // restore these flags and then end the process by the same signal, as its
  // default disposition would (a role may still take a signal for itself).
  void restore_on_termination() const;

 private:
  std::array<int, 3> flags_{-1, -1, -1};  // -1: the descriptor was closed
};

}  // namespace runtime
