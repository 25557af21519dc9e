// A child started with fork and exec whose standard descriptors the test
// picks one by one (any of them may be closed), optionally unable to create
// an epoll instance (a seccomp filter answers EMFILE), so that its runtime
// cannot be built while everything else works.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace process_start {

struct Launch {
  std::vector<std::string> argv;     // argv[0]: the program's path
  std::array<int, 3> fds{-1, -1, -1};  // the child's 0, 1, 2; -1: closed
  std::vector<std::string> env;      // the whole environment
  bool no_epoll = false;
};

class Spawned {
 public:
  explicit Spawned(const Launch& launch);
  ~Spawned();  // kills and reaps a child still running
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  pid_t pid() const { return pid_; }
  // The raw wait status, nothing when the child is still running at the limit.
  std::optional<int> wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
};

// What /proc says descriptor fd of pid is ("/dev/null", "pipe:[N]"...); empty when closed.
std::string descriptor_of(pid_t pid, int fd);

// A pipe (read end, write end), close-on-exec.
std::array<int, 2> pipe_pair();

// Up to n bytes from fd (or a whole line when line is set) within the limit.
std::string read_some(int fd, std::size_t n, std::chrono::milliseconds limit, bool line = false);

}  // namespace process_start
