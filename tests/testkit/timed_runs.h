// testkit: the exec-to-exit timer of the start-up benchmarks.
//
// Starts a program `runs` times, one after the other, with no pipes of its
// own (standard streams from files or inherited), and gives the median and
// 90th percentile of the wall time from the spawn to the reaped exit, and the
// children's mean CPU from getrusage. Medians, since a start-up time has a
// long tail.
//
//   testkit::TimedRun run({relay, "--probe"});
//   auto figures = testkit::time_runs(run, 300);
//   if (!figures.ok) ...  // a start failed or a run exited with another status
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct TimedRun {
  explicit TimedRun(std::vector<std::string> program_and_args) : argv(std::move(program_and_args)) {}
  std::vector<std::string> argv;  // argv[0] is the path of the program
  std::vector<std::string> env;   // "NAME=value" set before the inherited environment
  std::string stdin_file = "/dev/null";   // empty: inherited
  std::string stdout_file = "/dev/null";  // empty: inherited
  std::string stderr_file;                // empty: inherited
  int expect = 0;                         // the exit status every run must give
};

struct RunFigures {
  double median_ms = 0, p90_ms = 0, cpu_ms = 0;
  bool ok = true;
};

RunFigures time_runs(const TimedRun& run, int runs);

}  // namespace testkit
