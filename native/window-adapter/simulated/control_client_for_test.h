// Test side of the simulated desktop's control socket: one command line out, one
// answer line back. It connects once; the adapter listens on the socket before it
// writes its first frame, so a test that has read that frame connects at the first try.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace adapter::testing {

class ControlClient {
 public:
  ControlClient() = default;
  explicit ControlClient(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) fd_ = std::move(fd);
  }

  bool connected() const { return static_cast<bool>(fd_); }

  // Sends one command line and answers the reply line; empty when the socket fails.
  std::string command(const std::string& line) {
    if (!fd_) return "";
    if (!posix::write_all(fd_.get(), line + "\n")) return "";
    std::string reply;
    char c;
    while (true) {
      ssize_t n = ::read(fd_.get(), &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || c == '\n') break;
      reply += c;
    }
    return reply;
  }

 private:
  posix::UniqueFd fd_;
};

}  // namespace adapter::testing
