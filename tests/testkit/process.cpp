/*
 * Starts a child program on three pipes and lets a test talk to it under time limits. The
 * constructor builds the environment, arguments and descriptors, spawns the child and keeps the
 * parent's pipe ends. Reads of standard output share out_buffer_: fill may take in more than was
 * asked for, and the surplus serves the next read, so different kinds of read can follow one
 * another. searched_ belongs to that buffer and returns to 0 whenever bytes leave its front. Once
 * wait has stored status_, the pid is no longer signalled or waited for.
 */
#include "tests/testkit/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testkit {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose two ends close with their owners.
struct Pipe {
  posix::UniqueFd read, write;
};

Pipe make_pipe() {
  int fds[2];
  // Close-on-exec keeps these descriptors out of the started program; the dup2 actions in the
  // constructor make copies at 0, 1 and 2 without that flag.
  if (::pipe2(fds, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  return {posix::UniqueFd(fds[0]), posix::UniqueFd(fds[1])};
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/qvXXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failure there instead of throwing out of a
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string program(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  return std::string(QV_BIN_DIR) + "/" + std::string(name);
}

Process::Process(std::string_view program_name, std::vector<std::string> args, Options options) {
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  // Closed before the child starts, so that its very first write fails.
  if (options.stdout_closed) out.read.reset();

  std::vector<std::string> env;
  if (options.clean_env) {
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  } else {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
  }
  auto set = [&](const std::string& name, const std::optional<std::string>& value) {
    // The comparison includes the "=", so setting HOME drops "HOME=/x" but leaves "HOMEDIR=/x".
    // Erasing before adding also leaves one entry per name.
    std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
    if (value) env.push_back(name + "=" + *value);
  };
  // HOME goes first, so an entry for HOME in options.env overrides or removes it.
  if (!options.home.empty()) set("HOME", options.home);
  for (auto& [name, value] : options.env) set(name, value);

  const std::string path = program(program_name);
  // argv and envp hold pointers into path, args and env, so these strings must not change or move
  // until posix_spawn returns.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_file.empty()) posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
  else posix_spawn_file_actions_addopen(&actions, 0, options.stdin_file.c_str(), O_RDONLY, 0);
  if (options.stdout_file.empty()) posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  else posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // An ignored signal stays ignored across exec, so without this reset the child would inherit the
  // SIGPIPE setting made above.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // A stream redirected to a file leaves its member empty. The pipe ends not moved out here close
  // when the constructor returns; a write end of out or err left open in this process would keep
  // the reader from ever seeing the end of output.
  if (options.stdin_file.empty()) in_ = std::move(in.write);
  if (options.stdout_file.empty()) out_ = std::move(out.read);
  err_ = std::move(err.read);
  // posix_spawn returns the error number itself, so strerror gets that value and not errno.
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  }
}

Process::~Process() {
  // After a successful wait the pid is reaped and the system may give it to another process, so it
  // must not be killed here.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool Process::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!in_) return false;
    ssize_t n = ::write(in_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A pipe may accept only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Process::close_stdin() { in_.reset(); }

namespace {

// One read of at most `size` bytes once `fd` is readable; 0 at the deadline
// or the end, -1 on an error.
ssize_t read_by(int fd, char* data, std::size_t size, Clock::time_point deadline) {
  for (;;) {
    if (fd < 0) return -1;
    // Recomputed on every pass, so interruptions do not extend the limit. Less than one
    // millisecond left rounds down to 0 and counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace

// True once the buffer holds at least `want` bytes. On false, whatever arrived stays in the
// buffer.
bool Process::fill(int fd, std::string& buffer, std::size_t want, Clock::time_point deadline) {
  char chunk[65536];
  while (buffer.size() < want) {
    ssize_t n = read_by(fd, chunk, sizeof chunk, deadline);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

bool Process::read_into(char* data, std::size_t size, Duration limit) {
  const auto deadline = Clock::now() + limit;
  // Buffered bytes come first: with size 10 and 4 bytes buffered, 4 are copied and 6 are read
  // straight into data. On failure, the bytes already placed in data do not return to the buffer.
  std::size_t got = std::min(size, out_buffer_.size());
  std::memcpy(data, out_buffer_.data(), got);
  out_buffer_.erase(0, got);
  searched_ = 0;
  while (got < size) {
    ssize_t n = read_by(out_.get(), data + got, size - got, deadline);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> Process::read(std::size_t n, Duration limit) {
  // Room for the whole read at once, so that a large one is not copied as it grows.
  out_buffer_.reserve(n);
  if (!fill(out_.get(), out_buffer_, n, Clock::now() + limit)) return std::nullopt;
  searched_ = 0;
  if (out_buffer_.size() == n) return std::exchange(out_buffer_, {});
  std::string bytes = out_buffer_.substr(0, n);
  out_buffer_.erase(0, n);
  return bytes;
}

std::optional<std::string> Process::read_line(Duration limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto at = out_buffer_.find('\n', searched_);
    if (at != std::string::npos) {
      std::string line = out_buffer_.substr(0, at);
      out_buffer_.erase(0, at + 1);
      searched_ = 0;
      return line;
    }
    // The next search starts at the new bytes, also in a later call after a timeout. Asking fill
    // for one byte more than is held means "wait for any new output". An unfinished last line
    // stays buffered.
    searched_ = out_buffer_.size();
    if (!fill(out_.get(), out_buffer_, out_buffer_.size() + 1, deadline)) return std::nullopt;
  }
}

std::optional<std::string> Process::read_frame(Duration limit) {
  const auto deadline = Clock::now() + limit;
  // The prefix is removed only together with its body, so a call after a timeout decodes the same
  // length again. For a length of 5, fill waits for 9 bytes and the body is bytes 4 to 8.
  if (!fill(out_.get(), out_buffer_, 4, deadline)) return std::nullopt;
  const std::size_t length = codec::length_prefix::decode(out_buffer_.data());
  if (!fill(out_.get(), out_buffer_, 4 + length, deadline)) return std::nullopt;
  searched_ = 0;
  std::string body = out_buffer_.substr(4, length);
  out_buffer_.erase(0, 4 + length);
  return body;
}

std::string Process::read_all(Duration limit) {
  // This size is never reached, so fill runs until the end, an error or the deadline; its false
  // result is expected.
  fill(out_.get(), out_buffer_, SIZE_MAX, Clock::now() + limit);
  searched_ = 0;
  return std::exchange(out_buffer_, {});
}

bool Process::stdout_ends(Duration limit) {
  const auto deadline = Clock::now() + limit;
  char chunk[4096];
  while (out_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
    if (n == 0) return out_buffer_.empty();
    if (n < 0) return false;
    // Unexpected output is kept, so a test can still read it after a false result.
    out_buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  return out_buffer_.empty();
}

std::string Process::read_stderr(Duration limit) {
  fill(err_.get(), err_buffer_, SIZE_MAX, Clock::now() + limit);
  return std::exchange(err_buffer_, {});
}

std::optional<int> Process::wait(Duration limit) {
  if (status_) return status_;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG lets the loop check the deadline, and a limit of 0 still makes one attempt. The
    // pipes are not drained here, so a child blocked on a full one does not end while this waits.
    pid_t r = ::wait4(pid_, &status, WNOHANG, &usage_);
    if (r == pid_) {
      // Exit code 3 gives 3; a child ended by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (r < 0 || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Process::kill(int signal) {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

}  // namespace testkit
