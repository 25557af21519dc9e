// The programs' start and end as the operating system sees them: a standard
// descriptor closed at start, a terminating signal, a runtime that cannot be
// built.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/process-start/spawn.h"
#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace process_start {
namespace {

using namespace std::chrono_literals;

const std::string origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                         "\n";

std::vector<std::string> environment(const std::string& home, std::vector<std::string> more = {}) {
  std::vector<std::string> env{"HOME=" + home, "PATH=/usr/bin:/bin"};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool nonblocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// Polls /proc until descriptor fd of pid is `want` (what is there before main
// runs does not count).
bool becomes(pid_t pid, int fd, const std::string& want) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    if (descriptor_of(pid, fd) == want) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Descriptor 0, 1 or 2 closed at start is /dev/null once the program runs: a
// closed input is an end of input, a closed output swallows what is written.
TEST(ClosedAtStart, StandardDescriptorsAreOpenedOnDevNull) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int closed;
  };
  const Case cases[] = {
      {"quorvandel-relay", {}, 0},         {"quorvandel-relay", {}, 1},         {"quorvandel-relay", {}, 2},
      {"quorvandel-window-adapter", {}, 0}, {"quorvandel-window-adapter", {}, 1}, {"quorvandel-window-adapter", {}, 2},
  };
  for (const auto& c : cases) {
    const std::string name = c.program + " without " + std::to_string(c.closed);
    testkit::TempDir home;
    auto in = pipe_pair(), out = pipe_pair(), err = pipe_pair();
    Fd in_r(in[0]), in_w(in[1]), out_r(out[0]), out_w(out[1]), err_r(err[0]), err_w(err[1]);
    Launch launch;
    launch.argv = {testkit::program(c.program)};
    launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
    launch.fds = {in_r.fd, out_w.fd, err_w.fd};
    launch.fds[c.closed] = -1;
    launch.env = environment(home.path());
    Spawned child(launch);
    in_r.reset();
    out_w.reset();
    err_w.reset();
    if (c.closed == 0) {
      // It reads the end of input at once and ends as there.
      auto status = child.wait(10s);
      EXPECT_TRUE(status) << name << ": still running";
      if (!status) continue;
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << name << ": " << *status;
      continue;
    }
    EXPECT_TRUE(becomes(child.pid(), c.closed, "/dev/null")) << name << ": " << descriptor_of(child.pid(), c.closed);
    in_w.reset();
    auto status = child.wait(10s);
    EXPECT_TRUE(status) << name;
    if (!status) continue;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << name << ": " << *status;
  }
}

// A terminating signal puts the flags of the standard descriptors back (the
// runtime made them non-blocking, on descriptions shared with the parent) and
// then ends the process by that signal.
TEST(TerminatingSignal, RestoresTheStandardFlagsAndEndsByTheSignal) {
  struct Case {
    bool browser;
    int signal;
  };
  const Case cases[] = {{false, SIGINT}, {false, SIGTERM}, {false, SIGHUP},
                        {true, SIGINT},  {true, SIGTERM},  {true, SIGHUP}};
  for (const auto& c : cases) {
    const std::string name = std::string(c.browser ? "browser host" : "MCP server") + " signal " + std::to_string(c.signal);
    testkit::TempDir home;
    testkit::Standin desktop(home.path(), R"({"steps":[{"send":"{\"type\":\"notice\",\"body\":7}"}]})");
    auto in = pipe_pair(), out = pipe_pair(), err = pipe_pair();
    Fd in_r(in[0]), in_w(in[1]), out_r(out[0]), out_w(out[1]), err_r(err[0]), err_w(err[1]);
    Launch launch;
    launch.argv = {testkit::program("quorvandel-relay")};
    if (c.browser) launch.argv.push_back(origin);
    launch.fds = {in_r.fd, out_w.fd, err_w.fd};
    launch.env = environment(home.path());
    Spawned child(launch);
    if (c.browser) {
      const std::string notice = testkit::framed(R"({"type":"notice","body":7})");
      EXPECT_EQ(read_some(out_r.fd, notice.size(), 10s), notice) << name;
    } else {
      ASSERT_EQ(::write(in_w.fd, ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
      EXPECT_EQ(read_some(out_r.fd, 4096, 10s, true), R"({"id":1,"jsonrpc":"2.0","result":{}})"
                                                      "\n")
          << name;
    }
    // The fault shows only where the runtime has set the flag meanwhile.
    ASSERT_TRUE(nonblocking(in_r.fd) || nonblocking(out_w.fd)) << name;
    ::kill(child.pid(), c.signal);
    auto status = child.wait(10s);
    ASSERT_TRUE(status) << name;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << name << ": " << *status;
    EXPECT_FALSE(nonblocking(in_r.fd)) << name;
    EXPECT_FALSE(nonblocking(out_w.fd)) << name;
    EXPECT_FALSE(nonblocking(err_w.fd)) << name;
  }
}

// Roles that answer before the runtime is needed still answer; the others end
// as a runtime that cannot be built: status 1 (0 for the hooks), nothing written.
TEST(RuntimeCannotBeBuilt, EachRoleEndsAsTheEntrySays) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool out, err;  // whether anything is written there
  };
  const Case cases[] = {
      {{}, 1, false, false},
      {{"--resume"}, 1, false, false},
      {{origin}, 1, false, false},
      {{"board", "status"}, 1, false, false},
      {{"board", "read"}, 1, false, false},
      {{"board", "codex"}, 1, false, false},
      {{"hook", "tool"}, 0, false, false},
      {{"board", "hook", "tool"}, 0, false, false},
      {{"--probe"}, 0, true, false},
      {{"board", "help"}, 0, true, false},
      {{"board", "status", "extra"}, 1, false, true},  // a usage fault needs no runtime
      {{"nothing"}, 2, false, true},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    testkit::TempDir home;
    testkit::Standin desktop(home.path(), R"({"on_request":"echo"})");
    auto in = pipe_pair(), out = pipe_pair(), err = pipe_pair();
    Fd in_r(in[0]), in_w(in[1]), out_r(out[0]), out_w(out[1]), err_r(err[0]), err_w(err[1]);
    Launch launch;
    launch.argv = {testkit::program("quorvandel-relay")};
    launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
    launch.fds = {in_r.fd, out_w.fd, err_w.fd};
    launch.env = environment(home.path(), {"CODEX_THREAD_ID=thread-1"});
    launch.no_epoll = true;
    Spawned child(launch);
    in_r.reset();
    out_w.reset();
    err_w.reset();
    in_w.reset();
    auto status = child.wait(20s);
    ASSERT_TRUE(status) << name;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << name << ": " << *status;
    EXPECT_EQ(!read_some(out_r.fd, 1, 2s).empty(), c.out) << name;
    const std::string err_text = read_some(err_r.fd, 4096, 2s);
    EXPECT_EQ(!err_text.empty(), c.err) << name << err_text;
    EXPECT_EQ(desktop.accepted(), 0u) << name;
  }
}

}  // namespace
}  // namespace process_start
