// `board codex` with the stand-in `codex` first on PATH: arguments, exit
// statuses, signals, and nothing left behind on any path.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/relay-board/run.h"

namespace relay_board_test {
namespace {

namespace fs = std::filesystem;

struct Start {
  std::string role;
  pid_t pid = 0, group = 0;
  // Session::env gives the relay a token, and the tests expect "-" here, meaning that it did not
  // reach the child process.
  std::string token;
  std::string input;  // what standard input is
  std::vector<std::string> args;
};

// Every field ends with the byte 0x1f, it is not just separated by it. That keeps an empty last
// argument, which the empty-prompt case needs, and drops a field whose end is not written yet.
// "server", "12", "12", "-", "/dev/null" and "app-server" give one argument, "app-server". A log
// that does not exist yet gives an empty list.
std::vector<Start> starts(const std::string& log) {
  std::vector<Start> out;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string field;
    for (char c : line) {
      if (c == '\x1f') f.push_back(std::exchange(field, {}));
      else field += c;
    }
    // The five fixed fields must be there before they are indexed. await_starts reads the log
    // while it is being written, so a short line can turn up.
    if (f.size() < 5) continue;
    out.push_back({f[0], std::stoi(f[1]), std::stoi(f[2]), f[3], f[4], {f.begin() + 5, f.end()}});
  }
  return out;
}

// A live (not zombie) process with this pid or in this process group.
bool alive(pid_t pid, pid_t group) {
  DIR* d = ::opendir("/proc");
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    // Most names in /proc that are not processes have no such file and are skipped, as is a
    // process that ended after readdir returned it.
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // The second field is the program name in parentheses and may itself contain spaces or
    // parentheses, so the last one marks its end. In "12 (a) b) S 1 12" the text two characters
    // further on is "S 1 12": state, parent, group.
    auto close = text.rfind(')');
    // The entry "." leads to /proc/stat, which can be read but has no parenthesis.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    long ppid, pgrp;
    rest >> state >> ppid >> pgrp;
    long self = std::atol(e->d_name);
    if (state != 'Z' && (self == pid || pgrp == group)) found = true;
  }
  ::closedir(d);
  return found;
}

// Polls for about two seconds, 100 times 20 ms, because a killed process may take a moment to
// disappear.
bool gone(const std::vector<Start>& started) {
  for (int i = 0; i < 100; ++i) {
    bool any = false;
    // The server leads its own group, so the whole group is searched for children it left. The
    // terminal shares the relay's group, where other processes may live, so only its pid is
    // checked; -1 stands for no group.
    for (const auto& s : started) any = any || alive(s.pid, s.role == "server" ? s.group : -1);
    if (!any) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

struct Session {
  // Must stay declared before `log`, whose initializer reads the path.
  testkit::TempDir home;
  std::string log = home.path() + "/log";
  std::vector<std::pair<std::string, std::optional<std::string>>> env(const std::string& server, const std::string& tui,
                                                                      const std::string& path = "") {
    return {{"PATH", path.empty() ? std::string(QV_CODEX_STANDIN_DIR) + ":" + std::getenv("PATH") : path},
            {"QV_CODEX_SERVER", server},
            {"QV_CODEX_TUI", tui},
            {"QV_CODEX_LOG", log},
            {"QV_CODEX_DAEMON_NAME", "qv-" + std::to_string(::getpid()) + "-" + fs::path(home.path()).filename().string()},
            {"QUORVANDEL_WSL_TOKEN", std::string(43, 'T')}};
  }
};

// The session folder from the server's arguments, checked on the way.
std::string folder_of(const Start& server) {
  EXPECT_EQ(server.args.size(), 5u);
  if (server.args.size() != 5) return {};
  const std::string url = server.args[4];
  const std::string dir = url.substr(7, url.size() - 9);
  EXPECT_EQ(dir.rfind("/tmp/quorvandel-codex-", 0), 0u) << dir;
  EXPECT_EQ(dir.size(), std::string("/tmp/quorvandel-codex-XXXXXX").size());
  EXPECT_EQ(server.args[0], "app-server");
  EXPECT_EQ(server.args[1], "-c");
  EXPECT_EQ(server.args[2], "mcp_servers.quorvandel-relay.env.QUORVANDEL_CODEX_WAKE_SOCKET=\"" + dir + "/s\"");
  EXPECT_EQ(server.args[3], "--listen");
  EXPECT_EQ(url, "unix://" + dir + "/s");
  EXPECT_EQ(server.group, server.pid);  // a process group of its own
  EXPECT_EQ(server.token, "-");         // the WSL proof stays with the relay
  EXPECT_EQ(server.input, "/dev/null");
  return dir;
}

TEST(CodexSession, EndsAndStatusesWithNothingLeftBehind) {
  struct Case {
    std::vector<std::string> args;
    std::string server, tui;
    std::string err;
    int status;
    std::vector<std::string> tui_tail;  // terminal arguments after "--remote URL"; none: no terminal started
    bool terminal = true;
  };
  // The terminal's exit status is passed on, and an end by SIGKILL becomes 128 + 9 = 137. A prompt
  // is placed after "--", so "-x" and even an empty prompt arrive as prompts, while no prompt adds
  // nothing. If the server exits first, or leaves something other than a socket, the terminal is
  // not started and the status is 1.
  const Case cases[] = {
      {{}, "bind", "exit0", "", 0, {}},
      {{"hello there"}, "bind", "exit7", "", 7, {"--", "hello there"}},
      {{"--", "-x"}, "bind", "exit0", "", 0, {"--", "-x"}},
      {{""}, "bind", "exit0", "", 0, {"--", ""}},
      {{}, "bind", "kill", "", 137, {}},
      {{}, "daemon", "exit0", "", 0, {}},
      {{}, "die", "wait", "Codex app-server exited (exit status: 4) while the TUI was open.\n", 1, {}},
      {{}, "exit3", "exit0", "Codex app-server exited (exit status: 3). Check your Quorvandel Relay setup and Codex version.\n",
       1, {}, false},
      {{}, "file", "exit0", "Codex did not create a Unix socket.\n", 1, {}, false},
  };
  for (const auto& c : cases) {
    Session s;
    auto ran = relay(with("board", with("codex", c.args)),
                     {.home = s.home.path(), .input = "", .env = s.env(c.server, c.tui), .limit = 20s});
    const std::string name = c.server + "/" + c.tui;
    EXPECT_EQ(ran.err, c.err) << name;
    EXPECT_EQ(ran.status, c.status) << name;
    auto started = starts(s.log);
    ASSERT_EQ(started.size(), c.terminal ? 2u : 1u) << name;
    ASSERT_EQ(started[0].role, "server");
    const std::string dir = folder_of(started[0]);
    if (c.terminal) {
      std::vector<std::string> expect{"--remote", "unix://" + dir + "/s"};
      expect.insert(expect.end(), c.tui_tail.begin(), c.tui_tail.end());
      EXPECT_EQ(started[1].args, expect) << name;
      EXPECT_EQ(started[1].token, "-");
      EXPECT_NE(started[1].group, started[1].pid);  // in the relay's group, with the relay's input
      EXPECT_EQ(started[1].input.rfind("pipe:", 0), 0u) << started[1].input;
    }
    // symlink_status does not follow links, so a dangling link left at this path would also count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir))) << name;
    EXPECT_TRUE(gone(started)) << name;
    if (c.server == "daemon") {
      // The daemon's socket lives outside the session folder and needs its own check. The name
      // does not depend on env's arguments, so empty ones do.
      auto daemon_socket = "/tmp/codex-daemon-" + std::to_string(::geteuid()) + "/" + *s.env("", "")[4].second;
      EXPECT_FALSE(fs::exists(fs::symlink_status(daemon_socket)));
    }
  }
}

TEST(CodexSession, NoCodexOnPath) {
  Session s;
  auto ran = relay({"board", "codex"}, {.home = s.home.path(), .input = "", .env = s.env("bind", "exit0", "/nonexistent")});
  EXPECT_EQ(ran.err, "Cannot start codex from PATH: No such file or directory\n");
  EXPECT_EQ(ran.status, 1);
}

// Waits for the log to show `count` starts.
std::vector<Start> await_starts(const std::string& log, std::size_t count) {
  for (int i = 0; i < 500; ++i) {
    auto s = starts(log);
    if (s.size() >= count) return s;
    std::this_thread::sleep_for(10ms);
  }
  return starts(log);
}

TEST(CodexSession, SignalsToTheRelayStopTheSession) {
  struct Case { std::string server, tui; int signal; int status; std::size_t starts; };
  // Each status is 128 plus the signal number: SIGINT 2 gives 130, SIGHUP 1 gives 129, SIGTERM 15
  // gives 143. The last row expects one start because the terminal waits for a socket that does
  // not come.
  const Case cases[] = {
      {"bind", "wait", SIGINT, 130, 2},
      {"bind", "stubborn", SIGHUP, 129, 2},   // the terminal ignores SIGTERM: killed after 2 s
      {"never", "exit0", SIGTERM, 143, 1},    // during the wait for the socket; the server ignores SIGTERM
  };
  for (const auto& c : cases) {
    Session s;
    testkit::Options options;
    options.home = s.home.path();
    options.env = s.env(c.server, c.tui);
    testkit::Process relay_process("quorvandel-relay", {"board", "codex"}, options);
    auto started = await_starts(s.log, c.starts);
    ASSERT_EQ(started.size(), c.starts);  // each logs once its signals are set
    relay_process.kill(c.signal);
    EXPECT_EQ(relay_process.wait(10s), c.status) << c.server << "/" << c.tui;
    EXPECT_EQ(relay_process.read_stderr(1s), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_of(started[0]))));
    EXPECT_TRUE(gone(started));
  }
}

TEST(CodexSession, ServerThatNeverBindsGivesUpAfterFifteenSeconds) {
  Session s;
  const auto began = std::chrono::steady_clock::now();
  // The 30-second limit leaves room for the full 17 seconds of waiting and stopping, so the relay
  // finishes on its own.
  auto ran = relay({"board", "codex"}, {.home = s.home.path(), .input = "", .env = s.env("never", "exit0"), .limit = 30s});
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(ran.err, "Codex app-server did not open its Unix socket in 15 seconds.\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_GE(took, 17s);  // 15 s, then SIGTERM ignored for 2 s, then SIGKILL
  auto started = starts(s.log);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_of(started[0]))));
  EXPECT_TRUE(gone(started));
}

}  // namespace
}  // namespace relay_board_test
