// A program started through a middle process that a test can end, with the test
// process as the subreaper (PR_SET_CHILD_SUBREAPER): when the middle process ends, the
// program's parent changes to the test, which can then reap it. Standard input is
// /dev/null and standard output a pipe; descriptors listed in `closed` start closed.
// Header-only, for process tests (the permission guide and the account-menu probe).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace helpers::testing {

using Millis = std::chrono::milliseconds;

class Orphanable {
 public:
  Orphanable(const std::string& program, std::vector<std::string> args,
             std::vector<std::pair<std::string, std::string>> env = {}, std::vector<int> closed = {}) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (auto& [name, value] : env) replaced = replaced || entry.rfind(name + "=", 0) == 0;
      if (!replaced) environment.push_back(entry);
    }
    for (auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], control[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);

    middle_ = ::fork();
    if (middle_ == 0) {
      // Only async-signal-safe calls from here on; the write end of the control pipe must
      // be the test's alone, so that closing it ends this process.
      ::close(control[1]);
      pid_t child = -1;
      if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
      ::close(out[0]);
      ::close(out[1]);
      ssize_t ignored = ::write(report[1], &child, sizeof child);
      (void)ignored;
      char byte;
      while (::read(control[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(control[0]);
    ::close(report[1]);
    out_ = out[0];
    control_ = control[1];
    if (::read(report[0], &child_, sizeof child_) != sizeof child_) child_ = -1;
    ::close(report[0]);
    if (child_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
  }

  ~Orphanable() {
    if (child_ > 0 && !status_) ::kill(child_, SIGKILL);
    endParent();
    if (child_ > 0 && !status_) ::waitpid(child_, nullptr, 0);
    for (int fd : {out_, control_, pidfd_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Orphanable(const Orphanable&) = delete;
  Orphanable& operator=(const Orphanable&) = delete;

  pid_t pid() const { return child_; }

  // Exactly n bytes of standard output, or nothing when it ends or the limit passes first.
  std::optional<std::string> read(std::size_t n, Millis limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (buffer_.size() < n && fill(deadline)) {
    }
    if (buffer_.size() < n) return std::nullopt;
    std::string head = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return head;
  }

  // Everything until standard output ends (or the limit passes).
  std::string readAll(Millis limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (fill(deadline)) {
    }
    return std::exchange(buffer_, {});
  }

  // The middle process ends and is reaped: the program now has this process as its parent.
  void endParent() {
    if (control_ >= 0) ::close(control_);
    control_ = -1;
    if (middle_ > 0) ::waitpid(middle_, nullptr, 0);
    middle_ = -1;
  }

  // The program's exit status once it has ended within the limit (the middle process is
  // ended first, so that the program can be reaped here).
  std::optional<int> wait(Millis limit) {
    if (status_) return status_;
    if (pidfd_ < 0) return std::nullopt;
    pollfd p{pidfd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    endParent();
    int raw = 0;
    if (::waitpid(child_, &raw, 0) != child_) return std::nullopt;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
  }

  // Waits until the program holds a pidfd (it is watching a process), within the limit.
  bool watching(Millis limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::string folder = "/proc/" + std::to_string(child_) + "/fd/";
    while (std::chrono::steady_clock::now() < deadline) {
      for (int fd = 3; fd < 64; ++fd) {
        char target[64] = {};
        if (::readlink((folder + std::to_string(fd)).c_str(), target, sizeof target - 1) > 0 &&
            std::strcmp(target, "anon_inode:[pidfd]") == 0)
          return true;
      }
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 5);
    }
    return false;
  }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) != 1) return false;
    char chunk[4096];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t middle_ = -1, child_ = -1;
  int out_ = -1, control_ = -1, pidfd_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

}  // namespace helpers::testing
