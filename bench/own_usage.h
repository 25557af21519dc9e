// The benchmark process's own resource usage, for figures measured in process, and
// the CPU time of a running child.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace bench {

// User plus system CPU time so far, in seconds.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The peak resident memory so far, in MiB.
inline double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Seconds on a CPU so far of a running process, summed over its threads
// (/proc/<pid>/task/*/schedstat; ended threads are lost, so it suits processes
// whose threads live as long as they do).
inline double processCpuSeconds(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (DIR* tasks = opendir(dir.c_str())) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream stat(dir + "/" + task->d_name + "/schedstat");
      double ns = 0;
      if (stat >> ns) total += ns / 1e9;
    }
    closedir(tasks);
  }
  return total;
}

// A line for benchmarks built without optimisation or with sanitizers, whose figures
// (AddressSanitizer's quarantine alone holds hundreds of MiB) say nothing of a release.
inline const char* buildCaveat() {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  return "not a release build: these figures are not a release build's\n";
#else
  return "";
#endif
}

}  // namespace bench
