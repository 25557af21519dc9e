#include "relay/restart/restart.h"
#include "tests/testkit/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "relay/runtime/run_to_end.h"

#include "relay/restart/replace.h"
#include "relay/runtime/within.h"

namespace {

using namespace std::chrono_literals;
using restart::Holding;
using restart::Program;

constexpr const char* good_answer = R"({"catalog":11,"handover":1,"relay":"quorvandel","relayHooks":1,"version":"0.0.0"})";

using Dir = testkit::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A candidate program file: a shell script. Every start appends a line to
// <dir>/starts; one started with --resume (a switch that should not have
// happened) exits 3.
void write_candidate(const Dir& dir, const std::string& name, const std::string& body, mode_t mode = 0755) {
  std::string path = dir / name;
  std::string temp = path + ".new";
  std::ofstream(temp) << "#!/bin/sh\necho \"$@\" >> " << (dir / "starts") << "\n"
                      << "[ \"$1\" = --resume ] && exit 3\n"
                      << body << "\n";
  ::chmod(temp.c_str(), mode);
  std::filesystem::rename(temp, path);  // like a build moving a new file in place
}

int starts(const Dir& dir) {
  std::string s = slurp(dir / "starts");
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

using runtime::run_to_end;

TEST(Program, ReplacedFollowsTheStamp) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  auto program = Program::at(dir / "relay");
  ASSERT_TRUE(program.start());
  EXPECT_FALSE(program.replaced());
  EXPECT_EQ(program.holds(), Holding::Wake);

  // Only the modification time changes: still replaced.
  timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "relay").c_str(), times, 0), 0);
  EXPECT_TRUE(program.replaced());

  std::filesystem::remove(dir / "relay");
  EXPECT_TRUE(program.replaced());
  EXPECT_EQ(program.holds(), Holding::Current);

  EXPECT_FALSE(Program::at(std::nullopt).replaced());
  EXPECT_EQ(Program::at(std::nullopt).holds(), Holding::Current);
  EXPECT_FALSE(Program::at(dir / "missing").replaced());  // no start stamp

  auto self = Program::self();
  ASSERT_TRUE(self.path());
  EXPECT_EQ(*self.path(), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_FALSE(self.replaced());
}

TEST(Program, HoldsAnswersFromTheProbeState) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  auto program = Program::at(dir / "relay");
  auto copy = program;  // copies share the probe state
  auto now = *restart::Stamp::of(dir / "relay");
  {
    auto running = program.running();
    EXPECT_EQ(copy.holds(), Holding::Pending);
  }
  EXPECT_EQ(copy.holds(), Holding::Wake);
  program.store(now, true);
  EXPECT_EQ(copy.holds(), Holding::Pending);
  program.store(now, false);
  EXPECT_EQ(copy.holds(), Holding::Current);

  auto other = now;
  other.len += 1;
  for (bool accepted : {true, false}) {
    program.store(other, accepted);
    EXPECT_EQ(copy.holds(), Holding::Wake);
    auto running = program.running();
    EXPECT_EQ(copy.holds(), Holding::Pending);
  }
}

TEST(Probe, AnswerAndItsAcceptance) {
  EXPECT_EQ(restart::answer(10), R"({"catalog":10,"handover":1,"relay":"quorvandel","relayHooks":1,"version":"0.0.0"})");
  struct Case {
    std::string output;
    bool accepted;
  };
  std::vector<Case> cases = {
      {good_answer, true},
      {std::string(" \n") + good_answer + "\n", true},
      {R"({"relay":"quorvandel","handover":1,"catalog":0,"more":[1]})", true},
      {R"({"catalog":11,"handover":2,"relay":"quorvandel"})", false},
      {R"({"catalog":11,"handover":1.0,"relay":"quorvandel"})", false},
      {R"({"catalog":-1,"handover":1,"relay":"quorvandel"})", false},
      {R"({"catalog":10.5,"handover":1,"relay":"quorvandel"})", false},
      {R"({"catalog":"10","handover":1,"relay":"quorvandel"})", false},
      {R"({"handover":1,"relay":"quorvandel"})", false},
      {R"({"catalog":11,"handover":1,"relay":"Quorvandel"})", false},
      {R"({"catalog":11,"handover":1})", false},
      {R"([{"catalog":11,"handover":1,"relay":"quorvandel"}])", false},
      {std::string(good_answer) + "x", false},
      {std::string(good_answer) + std::string("\0junk", 5), false},  // nothing after a NUL is ignored
      {"\xEF\xBB\xBF" + std::string(good_answer), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(restart::accepts(c.output), c.accepted) << c.output;
}

TEST(Probe, OnlyTrustedFiles) {
  Dir dir;
  write_candidate(dir, "ok", "exit 0");
  write_candidate(dir, "group", "exit 0", 0775);
  write_candidate(dir, "other", "exit 0", 0757);
  EXPECT_TRUE(restart::trusted_file(dir / "ok"));
  EXPECT_FALSE(restart::trusted_file(dir / "group"));
  EXPECT_FALSE(restart::trusted_file(dir / "other"));
  EXPECT_FALSE(restart::trusted_file(dir.path()));  // not a regular file
  EXPECT_FALSE(restart::trusted_file(dir / "missing"));
}

// A newer file that answers well: accepted once, then reused without a child.
TEST(Restart, AcceptsANewerFileAndReusesTheVerdict) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"));
  write_candidate(dir, "relay", std::string("echo '") + good_answer + "'");
  EXPECT_FALSE(restart.switch_request().get());
  EXPECT_TRUE(run_to_end(io, restart.ready()));
  EXPECT_TRUE(restart.switch_request().get());
  EXPECT_EQ(starts(dir), 1);
  EXPECT_TRUE(run_to_end(io, restart.ready()));
  EXPECT_EQ(starts(dir), 1);
  EXPECT_EQ(restart.program().holds(), Holding::Pending);
  auto found = restart.found();
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->second);
  EXPECT_EQ(found->first, *restart::Stamp::of(dir / "relay"));

  // A failed switch turns the verdict into a refusal for that same file.
  run_to_end(io, restart.failed());
  EXPECT_FALSE(restart.switch_request().get());
  EXPECT_EQ(restart.program().holds(), Holding::Current);
  EXPECT_FALSE(run_to_end(io, restart.ready()));
  EXPECT_EQ(starts(dir), 1);
}

TEST(Restart, RefusesBadProbesAndProbesAgainAfterANewReplacement) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"));
  std::string padded = std::string(good_answer) + std::string(4096 - std::strlen(good_answer) - 1, ' ');
  struct Case {
    const char* what;
    std::string body;
    bool accepted;
  };
  std::vector<Case> cases = {
      {"4,097 bytes", "head -c 4097 /dev/zero | tr '\\0' ' '", false},
      {"exactly 4,096 bytes", "echo '" + padded + "'", true},
      {"exit status 1", std::string("echo '") + good_answer + "'; exit 1", false},
      {"handover 2", R"(echo '{"catalog":11,"handover":2,"relay":"quorvandel"}')", false},
      {"killed by a signal", "kill -9 $$", false},
      {"no output", "exit 0", false},
      {"good", std::string("echo '") + good_answer + "'", true},
  };
  int expected_starts = 0;
  for (const auto& c : cases) {
    write_candidate(dir, "relay", c.body);
    EXPECT_EQ(run_to_end(io, restart.ready()), c.accepted) << c.what;
    EXPECT_EQ(restart.switch_request().get(), c.accepted) << c.what;
    EXPECT_EQ(starts(dir), ++expected_starts) << c.what;  // each new stamp is probed once
    run_to_end(io, restart.failed());
  }
  write_candidate(dir, "relay", std::string("echo '") + good_answer + "'", 0775);
  EXPECT_FALSE(run_to_end(io, restart.ready()));  // group-writable: refused unstarted
  EXPECT_EQ(starts(dir), expected_starts);

  std::filesystem::remove(dir / "relay");
  EXPECT_FALSE(run_to_end(io, restart.ready()));
  EXPECT_EQ(restart.program().holds(), Holding::Current);
}

TEST(Restart, APendingProbeIsKilledAtItsTimeLimit) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"), runtime::StdFlags::save(),
                           restart::ProbeLimits{1s, 4096});
  // Silent until killed; and a good answer whose exit comes too late (the
  // wait for the exit is inside the limit too).
  for (std::string late : {std::string("exec sleep 11"), std::string("echo '") + good_answer + "'; exec >&-; exec sleep 11"}) {
    write_candidate(dir, "relay", "echo $$ > " + (dir / "pid") + "; " + late);
    EXPECT_FALSE(run_to_end(io, restart.ready())) << late;
    pid_t pid = std::stoi(slurp(dir / "pid"));
    EXPECT_EQ(::kill(pid, 0), -1) << late;  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(Restart, AnAbandonedProbeIsKilledAndLeavesNoVerdict) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"));
  write_candidate(dir, "relay", "echo $$ > " + (dir / "pid") + "; exec sleep 30");
  using namespace asio::experimental::awaitable_operators;
  auto raced = run_to_end(io, [&]() -> asio::awaitable<std::size_t> {
    auto r = co_await (restart.ready() || runtime::sleep_for(1s));
    co_return r.index();
  }());
  EXPECT_EQ(raced, 1u);
  pid_t pid = std::stoi(slurp(dir / "pid"));
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_FALSE(restart.found());
  EXPECT_EQ(restart.program().holds(), Holding::Wake);  // no probe runs any more
  EXPECT_FALSE(restart.switch_request().get());
}

TEST(Restart, ConcurrentCallersShareOneProbe) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"));
  write_candidate(dir, "relay", std::string("sleep 0.2; echo '") + good_answer + "'");
  int accepted = 0;
  for (int i = 0; i < 2; ++i)
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { accepted += co_await restart.ready(); }, asio::detached);
  io.run();
  EXPECT_EQ(accepted, 2);
  EXPECT_EQ(starts(dir), 1);
}

TEST(Restart, TheProbeChildGetsACleanEnvironment) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  ::setenv("QUORVANDEL_RELAY_HANDOVER", "{}", 1);
  ::setenv("QUORVANDEL_WSL_TOKEN", "t", 1);
  ::setenv("QUORVANDEL_WSL_APP", "codex", 1);
  ::setenv("QUORVANDEL_WSL_PROCESS", "1:2", 1);
  ::setenv("WSLENV", "PATH/l:QUORVANDEL_WSL_TOKEN", 1);
  int leaked = ::open("/dev/null", O_RDONLY);  // like one inherited without close-on-exec
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"));
  write_candidate(dir, "relay",
                  "env > " + (dir / "env") + "; ls /proc/$$/fd > " + (dir / "fds") + "; echo '" + good_answer + "'");
  EXPECT_TRUE(run_to_end(io, restart.ready()));
  std::string env = slurp(dir / "env");
  EXPECT_EQ(env.find("QUORVANDEL_RELAY_HANDOVER"), std::string::npos);
  EXPECT_EQ(env.find("QUORVANDEL_WSL_TOKEN="), std::string::npos);
  EXPECT_EQ(env.find("QUORVANDEL_WSL_APP="), std::string::npos);
  EXPECT_EQ(env.find("QUORVANDEL_WSL_PROCESS="), std::string::npos);
  EXPECT_NE(env.find("WSLENV=PATH/l\n"), std::string::npos);
  EXPECT_EQ(slurp(dir / "fds").find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << slurp(dir / "fds");
  ::close(leaked);
  for (const char* name : {"QUORVANDEL_RELAY_HANDOVER", "QUORVANDEL_WSL_TOKEN", "QUORVANDEL_WSL_APP",
                           "QUORVANDEL_WSL_PROCESS", "WSLENV"})
    ::unsetenv(name);
}

// Each way the switch gives up returns to the caller; a switch that did
// happen would run the candidate with --resume, which exits 3.
TEST(Restart, SwitchGivesUpWithoutAnAcceptedUnchangedFileOrWithinTheLimit) {
  Dir dir;
  write_candidate(dir, "relay", "exit 0");
  asio::io_context io;
  restart::Restart restart(io.get_executor(), Program::at(dir / "relay"));
  run_to_end(io, restart.switch_over(restart::Handover{}));  // nothing probed

  write_candidate(dir, "relay", std::string("echo '") + good_answer + "'");
  ASSERT_TRUE(run_to_end(io, restart.ready()));
  restart::Handover big;
  big.input.assign(73729, 'a');  // estimate 98,308
  run_to_end(io, restart.switch_over(big));
  big.input.assign(73728, 'a');  // estimate at the limit, text over it
  run_to_end(io, restart.switch_over(big));

  write_candidate(dir, "relay", std::string("echo '") + good_answer + "' # changed");
  run_to_end(io, restart.switch_over(restart::Handover{}));  // changed since the probe
  EXPECT_EQ(starts(dir), 1);
}

// The exec itself, in a forked child: argument, handover variable, WSL proof
// kept, descriptors closed, standard flags and signal mask put back.
TEST(Replace, ExecsWithTheHandoverAndACleanSlate) {
  Dir dir;
  std::string script = dir / "relay";
  // The mask is read first, by the shell itself (a builtin, no fork): the shell
  // blocks signals of its own around the children it starts.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "while IFS= read -r line; do case \"$line\" in SigBlk*) mask=$line;; esac; done "
                        << "< /proc/$$/status\n"
                        << "{ echo \"arg=$1\"; echo \"handover=$QUORVANDEL_RELAY_HANDOVER\"; "
                        << "echo \"token=$QUORVANDEL_WSL_TOKEN\"; echo \"$mask\"; "
                        << "grep '^flags' /proc/$$/fdinfo/1; [ -e /proc/$$/fd/$LEAKED ] && echo leaked; } > " << (dir / "out") << "; exit 0"
                        << "\n";
  ::chmod(script.c_str(), 0755);
  int out = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, 1);
    ::setenv("QUORVANDEL_RELAY_HANDOVER", "old", 1);
    ::setenv("QUORVANDEL_WSL_TOKEN", "kept", 1);
    auto flags = runtime::StdFlags::save();
    ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
    int leaked = ::open("/dev/null", O_RDONLY);  // a descriptor without close-on-exec
    ::setenv("LEAKED", std::to_string(leaked).c_str(), 1);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    restart::replace(script, R"({"format":1})", flags);
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string got = slurp(dir / "out");
  EXPECT_NE(got.find("arg=--resume\n"), std::string::npos) << got;
  EXPECT_NE(got.find("handover={\"format\":1}\n"), std::string::npos) << got;
  EXPECT_NE(got.find("token=kept\n"), std::string::npos) << got;
  EXPECT_NE(got.find("SigBlk:\t0000000000000000\n"), std::string::npos) << got;
  EXPECT_NE(got.find("flags:\t0100001\n"), std::string::npos) << got;  // O_WRONLY, O_NONBLOCK gone again
  EXPECT_EQ(got.find("leaked"), std::string::npos) << got;

  EXPECT_EQ(restart::replace(dir / "missing", "{}", runtime::StdFlags::save()), EPERM);
  ::chmod(script.c_str(), 0775);
  EXPECT_EQ(restart::replace(script, "{}", runtime::StdFlags::save()), EPERM);  // others may write it
  ::close(out);
}

}  // namespace
