/*
 * Spawns one program repeatedly and turns the wall times into a median and 90th percentile, with
 * CPU time taken as a difference of totals around the loop. Arguments, environment and file
 * actions are prepared once and shared by the runs.
 */
#include "tests/testkit/timed_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace testkit {

namespace {

// Counts only children already waited for, so a run's CPU shows up after its waitpid.
double children_cpu_ms() {
  rusage r{};
  ::getrusage(RUSAGE_CHILDREN, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

}  // namespace

RunFigures time_runs(const TimedRun& run, int runs) {
  RunFigures figures;
  if (run.argv.empty() || runs <= 0) return {0, 0, 0, false};
  std::vector<char*> argv;
  for (const auto& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Built once, so that each run times only the spawn and the child.
  std::vector<char*> envp;
  // These go ahead of the inherited entries, so a lookup that stops at the first match finds the
  // override.
  for (const auto& e : run.env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!run.stdin_file.empty()) posix_spawn_file_actions_addopen(&actions, 0, run.stdin_file.c_str(), O_RDONLY, 0);
  // Without O_CREAT the output file must already exist.
  if (!run.stdout_file.empty()) posix_spawn_file_actions_addopen(&actions, 1, run.stdout_file.c_str(), O_WRONLY, 0);
  if (!run.stderr_file.empty()) posix_spawn_file_actions_addopen(&actions, 2, run.stderr_file.c_str(), O_WRONLY, 0);

  std::vector<double> times;
  const double cpu_before = children_cpu_ms();
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
      figures.ok = false;
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // Death by a signal also clears ok, but the run's time is kept and the loop goes on.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != run.expect) figures.ok = false;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (times.empty()) return figures;
  std::sort(times.begin(), times.end());
  // Ten runs give indexes 5 and 9, the sixth smallest and the largest.
  figures.median_ms = times[times.size() / 2];
  figures.p90_ms = times[times.size() * 9 / 10];
  // Divides by completed runs, since a failed spawn ends the loop early.
  figures.cpu_ms = (children_cpu_ms() - cpu_before) / static_cast<double>(times.size());
  return figures;
}

}  // namespace testkit
