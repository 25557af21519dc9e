// bench_probe [RELAY] [RUNS]: how long `quorvandel-relay --probe` takes from
// start to exit, next to /bin/true (the cost of starting any program), with
// the children's CPU time from getrusage. Medians, since a start-up time has
// a long tail.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Figures {
  double median_ms = 0, p90_ms = 0, cpu_ms = 0;
  bool ok = true;
};

double cpu_of_children_ms() {
  rusage r{};
  ::getrusage(RUSAGE_CHILDREN, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

Figures measure(const std::string& program, std::vector<std::string> args, int runs) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<double> times;
  Figures f;
  double cpu_before = cpu_of_children_ms();
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      f.ok = false;
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) f.ok = false;
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (times.empty()) return f;
  std::sort(times.begin(), times.end());
  f.median_ms = times[times.size() / 2];
  f.p90_ms = times[times.size() * 9 / 10];
  f.cpu_ms = (cpu_of_children_ms() - cpu_before) / static_cast<double>(times.size());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string relay = argc > 1 ? argv[1] : std::string(QV_BIN_DIR) + "/quorvandel-relay";
  int runs = argc > 2 ? std::atoi(argv[2]) : 300;
  measure(relay, {"--probe"}, 10);  // warm the page cache
  Figures truth = measure("/bin/true", {}, runs);
  Figures probe = measure(relay, {"--probe"}, runs);
  if (!truth.ok || !probe.ok) {
    std::fprintf(stderr, "bench_probe: a run failed (%s)\n", relay.c_str());
    return 1;
  }
  std::printf("runs: %d each\n", runs);
  std::printf("/bin/true          median %.3f ms  p90 %.3f ms  cpu %.3f ms\n", truth.median_ms, truth.p90_ms,
              truth.cpu_ms);
  std::printf("relay --probe      median %.3f ms  p90 %.3f ms  cpu %.3f ms\n", probe.median_ms, probe.p90_ms,
              probe.cpu_ms);
  std::printf("difference of medians %.3f ms (target: within 3 ms); ratio %.2fx\n", probe.median_ms - truth.median_ms,
              probe.median_ms / truth.median_ms);
  return 0;
}
