/*
 * Starts a child process with chosen descriptors at 0 to 2 and follows it to its end. The
 * constructor forks, and the child arranges its descriptors, optionally installs a system call
 * filter and then calls execve. The parent keeps the pid and a pidfd, which wait polls and the
 * destructor closes. The free functions make the pipes, read their output against a deadline and
 * look up a descriptor in /proc.
 */
#include "tests/process-start/spawn.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace process_start {
namespace {

// epoll_create and epoll_create1 fail with EMFILE; every other call is allowed.
void forbid_epoll() {
  // Jump offsets count from the following instruction: a match on epoll_create1 skips two and
  // lands on the EMFILE return, a match on the next test skips one to the same place, and anything
  // else falls through to ALLOW.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_epoll_create1, 2, 0),
#ifdef __NR_epoll_create
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_epoll_create, 1, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_epoll_create1, 1, 0),
#endif
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EMFILE),
  };
  // Without no_new_privs the kernel refuses a filter from an unprivileged process. The filter
  // stays in force across execve.
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    ::_exit(125);
}

}  // namespace

Spawned::Spawned(const Launch& launch) {
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> argv, env;
  for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : launch.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  // Lift the wanted descriptors above 2 first, so that moving one into place
  // never overwrites another that is still to be moved.
  std::array<int, 3> lifted{-1, -1, -1};
  for (int i = 0; i < 3; ++i)
    if (launch.fds[i] >= 0) lifted[i] = ::fcntl(launch.fds[i], F_DUPFD_CLOEXEC, 3);
  pid_ = ::fork();
  if (pid_ == 0) {
    for (int i = 0; i < 3; ++i) {
      // dup2 clears close-on-exec on the new number, so 0 to 2 survive execve although the lifted
      // copies carry the flag.
      if (lifted[i] >= 0) ::dup2(lifted[i], i);
      else ::close(i);
    }
    ::close_range(3, ~0U, 0);
    if (launch.no_epoll) forbid_epoll();
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }
  // A write end still held here would keep the pipe's reader from seeing end of input. The
  // descriptors in launch.fds stay the caller's to close.
  for (int fd : lifted)
    if (fd >= 0) ::close(fd);
  if (pid_ < 0) throw std::runtime_error("fork failed");
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Spawned::~Spawned() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::optional<int> Spawned::wait(std::chrono::milliseconds limit) {
  if (reaped_) return std::nullopt;
  // A pidfd turns readable when the process ends, which gives waitpid a time limit.
  pollfd p{pidfd_, POLLIN, 0};
  int ready;
  do ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  reaped_ = true;
  // Exit code 1 arrives as 256, so callers decode it with WIFEXITED and WEXITSTATUS.
  return status;
}

std::string descriptor_of(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[256];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

std::array<int, 2> pipe_pair() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

std::string read_some(int fd, std::size_t n, std::chrono::milliseconds limit, bool line) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string out;
  while (out.size() < n && !(line && !out.empty() && out.back() == '\n')) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c[4096];
    // Line mode takes one byte at a time, leaving whatever follows the newline in the pipe for the
    // next call.
    const std::size_t want = line ? 1 : std::min(sizeof c, n - out.size());
    const ssize_t got = ::read(fd, c, want);
    if (got <= 0) break;
    out.append(c, static_cast<std::size_t>(got));
  }
  return out;
}

}  // namespace process_start
