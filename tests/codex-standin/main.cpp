// Stand-in `codex`. "codex app-server -c OVERRIDE --listen unix://PATH" plays
// the server as QV_CODEX_SERVER says; "codex --remote unix://PATH [-- PROMPT]"
// plays the terminal interface as QV_CODEX_TUI says. Every start appends one
// line to the file QV_CODEX_LOG: role, pid, process group, the WSL token ("-"
// when unset), what standard input is, then the arguments,
// each field ended by a unit separator (0x1f).
//
// QV_CODEX_SERVER: bind (default; binds and leaves a helper child in its
//   group), exit3 (exits 3 at once, leaving a helper), never (never binds,
//   ignores SIGTERM), file (a regular file at PATH), daemon (binds in
//   /tmp/codex-daemon-<uid>/ and links PATH to it), die (binds, then exits 4
//   after 300 ms, leaving a helper).
// QV_CODEX_TUI: exit<N> (connects, exits N), kill (SIGKILL to itself), wait
//   (until a signal), stubborn (ignores SIGTERM, waits).
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

void log_start(const char* role, int argc, char** argv) {
  std::string path = env("QV_CODEX_LOG");
  if (path.empty()) return;
  std::string line = std::string(role) + '\x1f' + std::to_string(getpid()) + '\x1f' + std::to_string(getpgrp()) + '\x1f';
  line += env("QUORVANDEL_WSL_TOKEN", "-") + '\x1f';
  char in[256] = {};
  [[maybe_unused]] auto got = ::readlink("/proc/self/fd/0", in, sizeof in - 1);
  line += std::string(in) + '\x1f';
  for (int i = 1; i < argc; ++i) line += std::string(argv[i]) + '\x1f';
  line += '\n';
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

int bind_at(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    std::perror("codex stand-in: bind");
    std::exit(70);
  }
  return fd;
}

[[noreturn]] void idle() {
  for (;;) ::pause();
}

int server(const std::string& socket_path) {
  std::string mode = env("QV_CODEX_SERVER", "bind");
  if (mode == "exit3") {
    if (::fork() == 0) idle();
    return 3;
  }
  if (mode == "never") idle();  // SIGTERM is ignored from the start
  if (mode == "file") {
    ::close(::open(socket_path.c_str(), O_WRONLY | O_CREAT, 0600));
    idle();
  }
  if (mode == "daemon") {
    std::string dir = "/tmp/codex-daemon-" + std::to_string(::geteuid());
    ::mkdir(dir.c_str(), 0700);
    std::string real = dir + "/" + env("QV_CODEX_DAEMON_NAME", "standin");
    ::unlink(real.c_str());
    bind_at(real);
    if (::symlink(real.c_str(), socket_path.c_str()) != 0) return 71;
    idle();
  }
  bind_at(socket_path);
  if (mode == "die") {
    if (::fork() == 0) idle();
    ::usleep(300'000);
    return 4;
  }
  if (::fork() == 0) idle();  // a helper in the server's group, as a real server has
  idle();
}

int terminal(const std::string& socket_path) {
  std::string mode = env("QV_CODEX_TUI", "exit0");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 72;
  if (mode.rfind("exit", 0) == 0) return std::atoi(mode.c_str() + 4);
  if (mode == "kill") ::raise(SIGKILL);
  idle();  // "stubborn" ignores SIGTERM from the start
}

}  // namespace

int main(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  const std::string unix_prefix = "unix://";
  if (first == "app-server" && argc == 6 && std::string(argv[2]) == "-c" && std::string(argv[4]) == "--listen" &&
      std::string(argv[5]).rfind(unix_prefix, 0) == 0) {
    // A stand-in that ignores SIGTERM does so before it logs its start, so
    // that a test which saw the start may signal it at once.
    if (env("QV_CODEX_SERVER", "bind") == "never") ::signal(SIGTERM, SIG_IGN);
    log_start("server", argc, argv);
    return server(std::string(argv[5]).substr(unix_prefix.size()));
  }
  if (first == "--remote" && argc >= 3 && std::string(argv[2]).rfind(unix_prefix, 0) == 0) {
    if (env("QV_CODEX_TUI", "exit0") == "stubborn") ::signal(SIGTERM, SIG_IGN);
    log_start("tui", argc, argv);
    return terminal(std::string(argv[2]).substr(unix_prefix.size()));
  }
  std::fprintf(stderr, "codex stand-in: unexpected arguments\n");
  return 64;
}
