// Times `quorvandel-relay hook tool` from exec to exit, answered at once by
// the desktop-app stand-in with a pointer (so the hint is printed and
// confirmed), against `/bin/true`. Prints the median, 90th percentile, mean
// CPU of the children, the difference of the medians and their ratio.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/testkit/standin.h"
#include "tests/testkit/timed_runs.h"

namespace {

testkit::RunFigures measure(testkit::TimedRun run, int runs) {
  auto figures = testkit::time_runs(run, runs);
  if (!figures.ok) {
    std::fprintf(stderr, "%s did not exit with status %d\n", run.argv[0].c_str(), run.expect);
    std::exit(1);
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  testkit::TempDir home;
  const std::string input = home / "input.json";
  std::ofstream(input) << R"({"session_id":"bench","cwd":"/tmp"})";

  // The stand-in answers every request with a pointer at once.
  testkit::Standin standin(
      home.path(), R"({"on_request":[{"body":{"print":"Board: 1 message waits for you. Read it with board_read."}}]})");
  setenv("HOME", home.path().c_str(), 1);

  auto quiet = [&](std::vector<std::string> argv) {
    testkit::TimedRun run(std::move(argv));
    run.stdin_file = input;
    run.stderr_file = "/dev/null";
    return run;
  };
  const auto hook_run = quiet({std::string(QV_BIN_DIR) + "/quorvandel-relay", "hook", "tool"});
  const auto true_run = quiet({"/bin/true"});
  // Warm the page cache first.
  measure(hook_run, 5);
  measure(true_run, 5);
  const auto hook = measure(hook_run, runs);
  const auto truth = measure(true_run, runs);

  std::printf("runs: %d\n", runs);
  std::printf("hook tool   median %.3f ms  p90 %.3f ms  cpu %.3f ms/run\n", hook.median_ms, hook.p90_ms, hook.cpu_ms);
  std::printf("/bin/true   median %.3f ms  p90 %.3f ms  cpu %.3f ms/run\n", truth.median_ms, truth.p90_ms,
              truth.cpu_ms);
  std::printf("difference of medians %.3f ms (budget 4 ms), ratio %.2f\n", hook.median_ms - truth.median_ms,
              hook.median_ms / truth.median_ms);
  return 0;
}
