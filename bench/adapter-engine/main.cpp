// Decode plus answer of 100,000 small requests (List and malformed ones mixed)
// through the built adapter, against the request decoder alone in-process.
// Prints requests per second, CPU time per request, the ratio of the two CPU
// costs (rounds of each in turn, under the same load) and the adapter's peak memory. The engine's own cost (decode, route,
// encode and frame the answer, in-process) is printed beside them, so that
// what the process boundary adds (reads, writes, thread wake-ups) shows.
//
//   build/release/bin/adapter_engine_bench [requests]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/own_usage.h"
#include "native/platform/sim/desktop.h"
#include "native/window-adapter/engine/adapter.h"
#include "native/window-adapter/wire/frame_reader.h"
#include "native/window-adapter/wire/request.h"
#include "tests/testkit/process.h"

namespace {

constexpr int kInFlight = 16;  // the most frames the adapter lets wait

// Every body carries a readable id, so every one is answered.
std::vector<std::string> bodies(int count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string id = std::to_string(i + 1);
    switch (i % 4) {
      case 0:
      case 2: out.push_back(R"({"_tag":"List","id":)" + id + "}"); break;
      case 1: out.push_back(R"({"_tag":"List","id":)" + id + R"(,"extra":true})"); break;
      default: out.push_back(R"({"_tag":"Read","id":)" + id + R"(,"read":{"app":"x"}})"); break;
    }
  }
  return out;
}

double cpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (count <= 0) return 2;
  auto requests = bodies(count);

  // The engine in-process: every answer encoded and framed as the program does.
  double engineCpu = 0;
  {
    platform::sim::Desktop desktop;
    auto platform = desktop.platform();
    adapter::AX::Installed installed(platform);
    platform::RunLoop loop(platform.clock);
    std::size_t bytes = 0;
    adapter::Adapter engine(platform, loop, [&bytes](const adapter::Message& m) {
      if (auto body = m.json())
        if (auto frame = adapter::framed(*body)) {
          bytes += frame->size();
          return true;
        }
      return false;
    });
    // Over the same bodies ten times, for a steadier figure.
    constexpr int kEngineRounds = 10;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (int round = 0; round < kEngineRounds; ++round)
      for (const auto& body : requests) engine.handle(body, platform.clock.uptime());
    getrusage(RUSAGE_SELF, &after);
    engineCpu = (cpuSeconds(after) - cpuSeconds(before)) / kEngineRounds;
    if (bytes == 0) return 1;
  }

  // The whole program, with a scripted recogniser: Tesseract's warm-up at start is no
  // request's cost.
  testkit::TempDir folder;
  const std::string scene = folder.path() + "/scene.json";
  if (std::FILE* file = std::fopen(scene.c_str(), "w")) {
    std::fputs(R"({"recognition":{"results":[]}})", file);
    std::fclose(file);
  }
  testkit::Options options;
  options.env = {{"QUORVANDEL_SIM_SCENE", scene}, {"QUORVANDEL_SIM_CONTROL", std::nullopt}};
  testkit::Process adapter("quorvandel-window-adapter", {}, options);
  if (!adapter.read_frame(testkit::Duration(10000))) return 1;  // the Session notice

  // Rounds of the decoder alone and of the adapter taken in turn, so that both
  // meet the same load; the ratio of each round, and their median.
  constexpr int kRounds = 5;
  std::vector<double> ratios;
  double decoderCpu = 0, adapterCpu = 0, wall = 0;
  std::size_t requestsSeen = 0;
  for (int round = 0; round < kRounds; ++round) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::size_t seen = 0;
    for (const auto& body : requests) seen += std::holds_alternative<adapter::Request>(adapter::decodeRequest(body));
    getrusage(RUSAGE_SELF, &after);
    const double decoder = cpuSeconds(after) - cpuSeconds(before);
    requestsSeen = seen;

    const double adapterBefore = bench::processCpuSeconds(adapter.pid());
    auto start = std::chrono::steady_clock::now();
    int sent = 0, answered = 0;
    std::string batch;
    while (answered < count) {
      batch.clear();
      while (sent < count && sent - answered < kInFlight) batch += testkit::framed(requests[sent++]);
      if (!adapter.write(batch)) return 1;
      // One answer, waited for, and every other one that has arrived already.
      if (!adapter.read_frame(testkit::Duration(10000))) {
        std::fprintf(stderr, "the adapter stopped after %d answers\n", answered);
        return 1;
      }
      ++answered;
      while (answered < sent && adapter.read_frame(testkit::Duration(0))) ++answered;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double used = bench::processCpuSeconds(adapter.pid()) - adapterBefore;
    decoderCpu += decoder;
    adapterCpu += used;
    ratios.push_back(used / decoder);
  }
  adapter.close_stdin();
  auto status = adapter.wait(testkit::Duration(10000));
  rusage child{};
  getrusage(RUSAGE_CHILDREN, &child);
  std::sort(ratios.begin(), ratios.end());

  const double requestsDone = static_cast<double>(count) * kRounds;
  std::printf("%s", bench::buildCaveat());
  std::printf("requests:              %d (%zu well-formed), %d rounds\n", count, requestsSeen, kRounds);
  std::printf("through the adapter:   %.0f requests/s, %.2f us CPU per request (the adapter's threads while it answers)\n",
              requestsDone / wall, adapterCpu / requestsDone * 1e6);
  std::printf("decoder alone:         %.2f us CPU per request\n", decoderCpu / requestsDone * 1e6);
  std::printf("engine in-process:     %.2f us CPU per request (decode, route, encode, frame)\n", engineCpu / count * 1e6);
  std::printf("ratio adapter/decoder: %.2f median of the rounds, %.2f to %.2f (target: at most 2); engine/decoder: %.2f\n",
              ratios[ratios.size() / 2], ratios.front(), ratios.back(), engineCpu / (decoderCpu / kRounds));
  std::printf("adapter peak memory:   %.1f MiB (target: under 16)\n", static_cast<double>(child.ru_maxrss) / 1024.0);
  std::printf("adapter exit status:   %d\n", status.value_or(-1));
  return 0;
}
