// Times `quorvandel-relay hook tool` from exec to exit, answered at once by
// the desktop-app stand-in with a pointer (so the hint is printed and
// confirmed), against `/bin/true`. Prints the median, 90th percentile, mean
// CPU of the children, the difference of the medians and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median_ms, p90_ms, cpu_ms;
};

// Starts argv with stdin from `input` and stdout/stderr to /dev/null; the wall time to its exit.
double once(const std::vector<std::string>& args, const std::string& input, int* status) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const auto began = Clock::now();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  waitpid(pid, status, 0);
  const auto took = Clock::now() - began;
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(took).count();
}

double cpu_ms() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

Figures measure(const std::vector<std::string>& args, const std::string& input, int runs, int expect) {
  std::vector<double> times;
  const double cpu_before = cpu_ms();
  for (int i = 0; i < runs; ++i) {
    int status = 0;
    times.push_back(once(args, input, &status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expect) {
      std::fprintf(stderr, "%s exited with status %d\n", args[0].c_str(), status);
      std::exit(1);
    }
  }
  const double cpu = (cpu_ms() - cpu_before) / runs;
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 9 / 10], cpu};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  char home_template[] = "/tmp/qv-bench-hook-XXXXXX";
  const std::string home = mkdtemp(home_template);
  const std::string input = home + "/input.json";
  {
    FILE* f = std::fopen(input.c_str(), "w");
    std::fputs(R"({"session_id":"bench","cwd":"/tmp"})", f);
    std::fclose(f);
  }

  // The stand-in answers every request with a pointer at once.
  const std::string script =
      R"({"on_request":[{"body":{"print":"Board: 1 message waits for you. Read it with board_read."}}]})";
  int to_standin[2], from_standin[2];
  if (pipe(to_standin) != 0 || pipe(from_standin) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_standin[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_standin[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_standin[1]);
  posix_spawn_file_actions_addclose(&actions, from_standin[0]);
  const std::string standin = std::string(QV_BIN_DIR) + "/desktop-standin";
  std::vector<std::string> sargs{standin, "--home", home, "--script-json", script};
  std::vector<char*> sargv;
  for (auto& a : sargs) sargv.push_back(a.data());
  sargv.push_back(nullptr);
  pid_t standin_pid;
  if (posix_spawn(&standin_pid, standin.c_str(), &actions, nullptr, sargv.data(), environ) != 0) {
    std::perror("desktop-standin");
    return 1;
  }
  close(to_standin[0]);
  close(from_standin[1]);
  char ready[6] = {};
  if (read(from_standin[0], ready, 6) != 6) {
    std::fprintf(stderr, "the stand-in did not start\n");
    return 1;
  }
  setenv("HOME", home.c_str(), 1);

  const std::string relay = std::string(QV_BIN_DIR) + "/quorvandel-relay";
  // Warm the page cache first.
  measure({relay, "hook", "tool"}, input, 5, 0);
  measure({"/bin/true"}, input, 5, 0);
  const Figures hook = measure({relay, "hook", "tool"}, input, runs, 0);
  const Figures truth = measure({"/bin/true"}, input, runs, 0);

  std::printf("runs: %d\n", runs);
  std::printf("hook tool   median %.3f ms  p90 %.3f ms  cpu %.3f ms/run\n", hook.median_ms, hook.p90_ms, hook.cpu_ms);
  std::printf("/bin/true   median %.3f ms  p90 %.3f ms  cpu %.3f ms/run\n", truth.median_ms, truth.p90_ms,
              truth.cpu_ms);
  std::printf("difference of medians %.3f ms (budget 4 ms), ratio %.2f\n", hook.median_ms - truth.median_ms,
              hook.median_ms / truth.median_ms);

  close(to_standin[1]);  // the stand-in ends with its standard input
  waitpid(standin_pid, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
