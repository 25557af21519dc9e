// Discovery and listing through the built adapter on a scene of 100 apps with
// 10 windows each (1,000 windows). Prints the adapter's own CPU time from the
// first exclusions to the first complete listing, per window (target: under
// 50 us); its CPU per "List" answer of 1,000 subjects, per subject (target:
// under 1 us); and its peak memory (target: under 32 MiB). CPU is the sum over
// the adapter's threads of their time on a CPU (/proc/<pid>/task/*/schedstat).
//
//   build/release/bin/adapter_listing_bench [lists]
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/own_usage.h"
#include "tests/testkit/process.h"

extern char** environ;

namespace {

using nlohmann::json;

constexpr int kApps = 100, kWindows = 10;

std::string scene() {
  json apps = json::array();
  for (int a = 0; a < kApps; ++a) {
    json windows = json::array();
    for (int w = 0; w < kWindows; ++w) {
      windows.push_back({{"role", "AXWindow"},
                         {"attributes",
                          {{"AXTitle", "Window " + std::to_string(w) + " of app " + std::to_string(a)},
                           {"AXSubrole", "AXStandardWindow"},
                           {"AXMain", w == 0},
                           {"AXPosition", {{"point", {20 * w, 20 * w}}}},
                           {"AXSize", {{"size", {800, 600}}}}}}});
    }
    std::string name = "App " + std::to_string(a);
    apps.push_back({{"pid", 51000 + a},
                    {"bundleId", "com.example.app" + std::to_string(a)},
                    {"name", name},
                    {"bundlePath", "/Applications/" + name + ".app"},
                    {"element", {{"role", "AXApplication"}, {"children", windows}}}});
  }
  // A scripted recogniser: no warm-up of a real one at start.
  return json{{"apps", apps}, {"recognition", {{"results", json::array()}}}}.dump();
}

// The answer with this id; notices on the way are skipped.
bool answer(testkit::Process& adapter, std::uint64_t id, std::string& body) {
  while (auto frame = adapter.read_frame(testkit::Duration(60000))) {
    body = std::move(*frame);
    if (body.find("\"id\":" + std::to_string(id) + "}") != std::string::npos ||
        body.find("\"id\":" + std::to_string(id) + ",") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int lists = argc > 1 ? std::atoi(argv[1]) : 200;
  testkit::TempDir folder;
  const std::string scenePath = folder / "scene.json";
  std::ofstream(scenePath) << scene();

  testkit::Options options;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QUORVANDEL_", 11) == 0) {
      const std::string entry = *e;
      options.env.emplace_back(entry.substr(0, entry.find('=')), std::nullopt);
    }
  options.env.emplace_back("QUORVANDEL_SIM_SCENE", scenePath);
  testkit::Process adapter("quorvandel-window-adapter", {}, options);
  const pid_t pid = adapter.pid();
  if (!adapter.read_frame(testkit::Duration(10000))) return 1;  // the Session notice
  std::string body;

  std::uint64_t id = 1;
  const double atStart = bench::processCpuSeconds(pid);
  auto wallStart = std::chrono::steady_clock::now();
  adapter.write(testkit::framed(R"({"_tag":"Exclude","exclusions":{"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]},"id":1})"));
  if (!answer(adapter, id, body)) return 1;
  // Polled as the desktop app would, every 5 ms.
  int polls = 0;
  std::size_t subjects = 0;
  while (true) {
    ++id, ++polls;
    adapter.write(testkit::framed(R"({"_tag":"List","id":)" + std::to_string(id) + "}"));
    if (!answer(adapter, id, body)) return 1;
    json listing = json::parse(body)["listing"];
    subjects = listing["subjects"].size();
    if (!listing.contains("partial")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double discovered = bench::processCpuSeconds(pid) - atStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  const double beforeLists = bench::processCpuSeconds(pid);
  for (int i = 0; i < lists; ++i) {
    ++id;
    adapter.write(testkit::framed(R"({"_tag":"List","id":)" + std::to_string(id) + "}"));
    if (!answer(adapter, id, body)) return 1;
  }
  const double perList = (bench::processCpuSeconds(pid) - beforeLists) / lists;

  adapter.close_stdin();
  const int status = adapter.wait(testkit::Duration(60000)).value_or(-1);
  rusage child{};
  getrusage(RUSAGE_CHILDREN, &child);

  const double windows = kApps * kWindows;
  std::printf("%s", bench::buildCaveat());
  std::printf("scene:                        %d apps x %d windows; first complete listing: %zu subjects after %d polls, %.1f ms\n",
              kApps, kWindows, subjects, polls, wall * 1e3);
  std::printf("discovery to complete list:   %.1f ms CPU, %.1f us per window (target: under 50); "
              "without the polls' listings %.1f us\n",
              discovered * 1e3, discovered / windows * 1e6, (discovered - perList * polls) / windows * 1e6);
  std::printf("one List of %zu subjects:    %.1f us CPU, %.3f us per subject (target: under 1)\n", subjects,
              perList * 1e6, perList / static_cast<double>(subjects ? subjects : 1) * 1e6);
  std::printf("adapter peak memory:          %.1f MiB (target: under 32)\n", static_cast<double>(child.ru_maxrss) / 1024.0);
  std::printf("adapter exit status:          %d\n", status);
  return 0;
}
