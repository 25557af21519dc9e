// bench_probe [RELAY] [RUNS]: how long `quorvandel-relay --probe` takes from
// start to exit, next to /bin/true (the cost of starting any program), with
// the children's CPU time from getrusage. Medians, since a start-up time has
// a long tail.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/testkit/timed_runs.h"

int main(int argc, char** argv) {
  std::string relay = argc > 1 ? argv[1] : std::string(QV_BIN_DIR) + "/quorvandel-relay";
  int runs = argc > 2 ? std::atoi(argv[2]) : 300;
  const testkit::TimedRun probe_run({relay, "--probe"}), true_run({"/bin/true"});
  testkit::time_runs(probe_run, 10);  // warm the page cache
  auto truth = testkit::time_runs(true_run, runs);
  auto probe = testkit::time_runs(probe_run, runs);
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
