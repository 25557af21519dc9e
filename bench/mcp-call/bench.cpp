// mcp-call: tools/call round trips through the relay and the desktop-app
// stand-in (answering at once), against a minimal forwarder over the same
// pipes and socket, and the CPU an MCP server on the TypeScript SDK spends
// answering the same call itself. Also the idle relay's memory and the peak
// memory of a 16 MiB call and of a 32 MiB reply. Prints figures and ratios; asserts nothing.
//   mcp_call_bench [calls]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/testkit/process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr testkit::Duration patience{120'000};

// A child on pipes with its own HOME and no VIVIRA_ variables, whose lines
// and end the benchmark reads.
struct Child {
  std::unique_ptr<testkit::Process> process;

  static Child start(const std::string& program, std::vector<std::string> args, const testkit::TempDir& home) {
    testkit::Options options = testkit::with_home(home.path());
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "VIVIRA_", 7) == 0) options.env.emplace_back(std::string(*e, std::strchr(*e, '=')), std::nullopt);
    return Child{std::make_unique<testkit::Process>(program, std::move(args), options)};
  }

  void write(const std::string& text) {
    if (!process->write(text)) std::exit(1);
  }

  // One line of output (without the newline).
  std::string line() {
    auto l = process->read_line(patience);
    if (!l) {
      std::fprintf(stderr, "the child ended early\n");
      std::exit(1);
    }
    return std::move(*l);
  }

  // Ends the child (end of input) and gives its CPU seconds.
  double finish() {
    process->close_stdin();
    if (!process->wait(patience)) std::exit(1);
    const rusage& usage = process->usage();
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }

  long status_kib(const char* key) const {
    std::ifstream file("/proc/" + std::to_string(process->pid()) + "/status");
    std::string word;
    while (file >> word)
      if (word == key) {
        long kib = 0;
        file >> kib;
        return kib;
      }
    return -1;
  }
};

// `node` as found on the PATH (programs are started by their path).
std::string node() {
  const std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "/usr/bin/node";
}

// The stand-in, listening under `home` until the returned child's input closes.
Child desktop(const testkit::TempDir& home, const std::string& script) {
  Child c = Child::start("desktop-standin", {"--home", home.path(), "--script-json", script}, home);
  if (c.line() != "ready") std::exit(1);
  return c;
}

std::string call(std::uint64_t id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"capture_inspect","arguments":{"subject":"app:com.example.notes"}}})" "\n";
}

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","clientInfo":{"name":"bench","version":"1"},"capabilities":{}}})" "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";

struct Figures {
  double median_us = 0, p99_us = 0, cpu_us = 0, calls_per_s = 0;
};

// `calls` sequential round trips (latency), then, unless `sequential_only`,
// `calls` more with 16 in flight (throughput); CPU per call over all of them.
Figures measure(Child child, bool init, std::size_t calls, bool sequential_only) {
  std::uint64_t id = 1;
  if (init) {
    child.write(initialize);
    child.line();
  }
  for (int i = 0; i < 200; ++i) {
    child.write(call(id++));
    child.line();
  }
  std::vector<double> latency;
  latency.reserve(calls);
  for (std::size_t i = 0; i < calls; ++i) {
    auto t0 = Clock::now();
    child.write(call(id++));
    child.line();
    latency.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(latency.begin(), latency.end());
  Figures f;
  f.median_us = latency[latency.size() / 2];
  f.p99_us = latency[latency.size() * 99 / 100];
  std::size_t total = 200 + calls;
  if (!sequential_only) {
    auto t0 = Clock::now();
    std::size_t sent = 0, got = 0;
    while (got < calls) {
      while (sent < calls && sent - got < 16) {
        child.write(call(id++));
        ++sent;
      }
      child.line();
      ++got;
    }
    f.calls_per_s = calls / std::chrono::duration<double>(Clock::now() - t0).count();
    total += calls;
  }
  f.cpu_us = child.finish() * 1e6 / static_cast<double>(total);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::size_t calls = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  const std::string echo = R"({"on_request":"echo"})";

  Figures forwarder, relay, ts;
  {
    testkit::TempDir home;
    Child d = desktop(home, echo);
    forwarder = measure(Child::start("mcp_call_forwarder", {}, home), false, calls, true);
    d.finish();
  }
  {
    testkit::TempDir home;
    Child d = desktop(home, echo);
    relay = measure(Child::start("quorvandel-relay", {}, home), true, calls, false);
    d.finish();
  }
  bool have_ts = ::access(QV_SOURCE_DIR "/tests/mcp-sdk/node_modules/@modelcontextprotocol/sdk", F_OK) == 0;
  if (have_ts) {
    testkit::TempDir home;
    ts = measure(Child::start(node(), {QV_SOURCE_DIR "/bench/mcp-call/ts-server.mjs", QV_SOURCE_DIR}, home),
                 true, calls, false);
  }

  std::printf("tools/call, %zu sequential calls (microseconds)\n", calls);
  std::printf("  %-22s median %8.1f   p99 %8.1f\n", "forwarder", forwarder.median_us, forwarder.p99_us);
  std::printf("  %-22s median %8.1f   p99 %8.1f\n", "relay", relay.median_us, relay.p99_us);
  std::printf("  ratio relay/forwarder  median %8.2fx  p99 %8.2fx   (target: at most 1.3x)\n",
              relay.median_us / forwarder.median_us, relay.p99_us / forwarder.p99_us);
  std::printf("CPU per call of the server process (user+system, microseconds)\n");
  std::printf("  %-22s %8.1f   %10.0f calls/s with 16 in flight\n", "relay", relay.cpu_us, relay.calls_per_s);
  if (have_ts) {
    std::printf("  %-22s %8.1f   %10.0f calls/s with 16 in flight\n", "TypeScript SDK server", ts.cpu_us, ts.calls_per_s);
    std::printf("  ratio relay/TypeScript %8.2fx   (target: at most 0.5x)\n", relay.cpu_us / ts.cpu_us);
  } else {
    std::printf("  TypeScript SDK server: skipped (run scripts/install-deps.sh for tests/mcp-sdk)\n");
  }

  {
    testkit::TempDir home;
    Child d = desktop(home, echo);
    Child r = Child::start("quorvandel-relay", {}, home);
    r.write(initialize);
    r.line();
    r.write(call(1));
    r.line();
    ::usleep(300000);
    long rss = r.status_kib("VmRSS:");
    std::printf("idle relay with a session open: resident %.2f MiB   (target: under 8 MiB)\n", rss / 1024.0);
    r.finish();
    d.finish();
  }
  {
    // A 16 MiB call of many small values: its arguments must not be held as a tree.
    testkit::TempDir home;
    Child d = desktop(home, R"({"on_request":[{"body":{}},{"body":{}}]})");
    Child r = Child::start("quorvandel-relay", {}, home);
    r.write(initialize);
    r.line();
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"capture_inspect","arguments":{"items":[0)";
    while (line.size() < (16u << 20) - 16) line += ",0";
    line += "]}}}\n";
    r.write(line);
    r.line();
    long peak = r.status_kib("VmHWM:");
    std::printf("16 MiB tools/call line: peak resident %.1f MiB = %.2fx the line   (target: under 3x)\n", peak / 1024.0,
                peak * 1024.0 / line.size());
    r.finish();
    d.finish();
  }
  {
    const std::size_t size = 32u << 20;
    testkit::TempDir home;
    Child d = desktop(home, R"({"on_request":[{"body":{}},{"size":)" + std::to_string(size) + "}]}");
    Child r = Child::start("quorvandel-relay", {}, home);
    r.write(initialize);
    r.line();
    auto t0 = Clock::now();
    r.write(call(1));
    std::size_t got = r.line().size();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    long peak = r.status_kib("VmHWM:");
    std::printf("32 MiB reply: a %.1f MiB line in %.0f ms, peak resident %.1f MiB = %.2fx the reply   (target: under 2.5x)\n",
                got / 1048576.0, ms, peak / 1024.0, peak * 1024.0 / size);
    r.finish();
    d.finish();
  }
}
