#include "relay/runtime/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/runtime/waker.h"

extern char** environ;

namespace runtime {
namespace {

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

bool redirect(posix_spawn_file_actions_t* actions, const Redirect& r, int target) {
  switch (r.kind) {
    case Redirect::Kind::inherit:
      return true;
    case Redirect::Kind::null:
      return posix_spawn_file_actions_addopen(actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY,
                                              0) == 0;
    case Redirect::Kind::fd:
      if (r.fd == target) {
        // dup2 onto itself would keep close-on-exec; go through a spare number.
        return posix_spawn_file_actions_adddup2(actions, r.fd, 1000 + target) == 0 &&
               posix_spawn_file_actions_adddup2(actions, 1000 + target, target) == 0 &&
               posix_spawn_file_actions_addclose(actions, 1000 + target) == 0;
      }
      return posix_spawn_file_actions_adddup2(actions, r.fd, target) == 0;
  }
  return false;
}

std::optional<ExitStatus> reap(pid_t pid, bool block) {
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &raw, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return std::nullopt;
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

}  // namespace

std::optional<Child> Child::spawn(const asio::any_io_executor& executor, const SpawnOptions& options, int* error) {
  auto fail = [&](int e) -> std::optional<Child> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (options.argv.empty()) return fail(EINVAL);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.new_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);

  bool ok = redirect(&actions, options.in, 0) && redirect(&actions, options.out, 1) &&
            redirect(&actions, options.err, 2);
  auto argv = pointers(options.argv);
  std::vector<char*> envp;
  if (options.env) envp = pointers(*options.env);
  char** env = options.env ? envp.data() : environ;

  pid_t pid = -1;
  int rc = EINVAL;
  if (ok) {
    rc = options.search_path ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env)
                             : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);

  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    int e = errno;
    ::kill(pid, SIGKILL);
    reap(pid, true);
    return fail(e);
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return Child(pid, asio::posix::stream_descriptor(executor, pidfd), options.new_group);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      leads_group_(other.leads_group_),
      pidfd_(std::move(other.pidfd_)),
      status_(std::move(other.status_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    finish();
    pid_ = std::exchange(other.pid_, -1);
    leads_group_ = other.leads_group_;
    pidfd_ = std::move(other.pidfd_);
    status_ = std::move(other.status_);
  }
  return *this;
}

Child::~Child() { finish(); }

void Child::finish() {
  if (pid_ > 1 && !status_) {
    ::kill(pid_, SIGKILL);
    status_ = reap(pid_, true);
  }
  if (pidfd_.is_open()) {
    asio::error_code ignored;
    pidfd_.close(ignored);
  }
}

std::optional<ExitStatus> Child::try_wait() {
  if (!status_ && pid_ > 1) status_ = reap(pid_, false);
  return status_;
}

asio::awaitable<std::optional<ExitStatus>> Child::wait() {
  while (!status_) {
    if (try_wait()) break;
    auto [ec] = co_await pidfd_.async_wait(asio::posix::stream_descriptor::wait_read,
                                           use_tuple);
    if (ec == asio::error::operation_aborted) co_return std::nullopt;
    if (ec) status_ = reap(pid_, true);  // the pidfd failed: fall back to a blocking reap
  }
  co_return status_;
}

bool Child::kill(int signal) const { return pid_ > 1 && !status_ && ::kill(pid_, signal) == 0; }

bool Child::kill_group(int signal) const {
  return pid_ > 1 && (!status_ || leads_group_) && ::kill(-pid_, signal) == 0;
}

}  // namespace runtime
