// bench-helpers [RUNS]: the account-menu probe's costs.
//  1. `account-menu-probe status screen` from exec to exit, beside /bin/true (medians,
//     90th percentiles, CPU per run from the children's resource usage; target: the
//     median within 3 ms of /bin/true).
//  2. A read of a 64-item account menu on a scene without latency: the reader's own CPU
//     per read in-process (opening, reading and closing the menu; target: under 5 ms),
//     and the built probe's `read` on the same scene from exec to exit.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/account-menu-probe/account_menu.h"
#include "native/account-menu-probe/build_settings.h"
#include "native/platform/sim/helper_desktop.h"
#include "tests/testkit/process.h"
#include "tests/testkit/timed_runs.h"

namespace {

using platform::Value;
using platform::sim::NodeSpec;
using platform::sim::node;

double cpuMs(int who) {
  rusage r{};
  ::getrusage(who, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Median, 90th percentile and mean CPU of in-process times.
testkit::RunFigures summarise(std::vector<double> times, double cpu) {
  testkit::RunFigures f;
  std::sort(times.begin(), times.end());
  f.median_ms = times[times.size() / 2];
  f.p90_ms = times[times.size() * 9 / 10];
  f.cpu_ms = cpu / static_cast<double>(times.size());
  return f;
}

// Exec to exit of `argv`, standard output to /dev/null, with `env` added.
testkit::RunFigures spawnRuns(std::vector<std::string> args, std::vector<std::string> env, int runs) {
  testkit::TimedRun run(std::move(args));
  run.env = std::move(env);
  run.stdin_file.clear();
  return testkit::time_runs(run, runs);
}

NodeSpec classed(NodeSpec n, const std::string& c) { return n.set("AXDOMClassList", Value(platform::Array{Value(c)})); }
NodeSpec item(const std::string& title) { return node("AXMenuItem").set("AXTitle", title); }

// The signed-in app with an account list of 64 items.
platform::sim::HelperScene scene() {
  std::vector<NodeSpec> items{item("Ada").set("AXMenuItemMarkChar", "\u2713").set("AXHelp", "ada@example.com"),
                              item("Add account").set("AXURL", platform::Url{std::string("https://") + probe::kWebHost +
                                                                             "/login?add_account=1"}),
                              item("Acme").set("AXPopupValue", "menu").set("AXHelp", "Switch organization")};
  while (items.size() < 64) items.push_back(item("Account " + std::to_string(items.size())));
  NodeSpec container = classed(node("AXGroup"), "scroll-fade-y");
  container.children = items;
  NodeSpec button = classed(node("AXButton", "acct"), "df-user-menu-btn").action("AXPress");
  NodeSpec page = node("AXWebArea").set("AXURL", platform::Url{std::string("https://") + probe::kWebHost + "/chat"});
  page.child(node("AXGroup").child(button).child(node("AXTextField", "search")));
  NodeSpec shell = node("AXWebArea").set("AXURL", platform::Url{"file:///Applications/Vivira.app/" +
                                                                std::string(probe::kShellPage)});
  shell.child(node("AXGroup").child(page));
  platform::sim::HelperScene s;
  auto app = platform::sim::app(50100, probe::kOutsideAppBundleId, "Vivira");
  app.element = node("AXApplication").refer("AXMainWindow", "win").refer("AXFocusedUIElement", "search");
  app.element.child(node("AXWindow", "win").set("AXMinimized", false).child(node("AXGroup").child(shell)));
  app.element.child(node("AXMenu", "menu").child(container));
  s.scene.apps.push_back(app);
  s.scene.frontmost = 50100;
  s.signatures[50100] = platform::sim::developerId(probe::kOutsideAppBundleId, probe::kTeamId);
  s.idleSeconds = 30;
  s.menuButtons.push_back({"acct", "menu", false});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  std::string probe = std::string(QV_BIN_DIR) + "/account-menu-probe";

  spawnRuns({probe, "status", "screen"}, {}, 10);  // warm the page cache
  auto truth = spawnRuns({"/bin/true"}, {}, runs);
  auto status = spawnRuns({probe, "status", "screen"}, {}, runs);

  // The reader in-process: a fresh desktop for every read, only the read timed.
  std::vector<double> reads;
  double cpu = 0;
  bool answered = true;
  for (int i = 0; i < runs; ++i) {
    platform::sim::HelperDesktop helper(scene());
    auto& d = helper.desktop();
    probe::AccountMenuReader reader({d, d, helper.codeSigning(), helper.events(), d.clock()},
                                    {probe::kWebHost, probe::kTeamId});
    double before = cpuMs(RUSAGE_THREAD);
    auto start = std::chrono::steady_clock::now();
    auto answer = reader.read();
    reads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    cpu += cpuMs(RUSAGE_THREAD) - before;
    answered = answered && answer.email == "ada@example.com" && answer.workspace == "Acme";
  }
  auto read = summarise(reads, cpu);

  // The built probe's read of a scene file: its demo scene with the menu grown to 64 items.
  testkit::TempDir folder;
  const std::string file = folder / "scene.json";
  {
    std::ifstream demo(std::string(QV_SOURCE_DIR) + "/native/account-menu-probe/demo/scene.json");
    nlohmann::json s = nlohmann::json::parse(demo, nullptr, false);
    if (s.is_discarded()) return 1;
    auto& menu = s["apps"][0]["element"]["children"][1]["children"][0]["children"];
    for (int i = static_cast<int>(menu.size()); i < 64; ++i)
      menu.push_back({{"role", "AXMenuItem"}, {"attributes", {{"AXTitle", "Account " + std::to_string(i)}}}});
    std::ofstream(file) << s.dump();
  }
  auto processRead = spawnRuns({probe, "read"}, {"QUORVANDEL_SIM_SCENE=" + file}, runs);

  if (!truth.ok || !status.ok || !processRead.ok || !answered) {
    std::fprintf(stderr, "bench-helpers: a run failed or answered wrongly\n");
    return 1;
  }
  std::printf("runs: %d each\n", runs);
  std::printf("/bin/true                       median %.3f ms  p90 %.3f ms  cpu %.3f ms\n", truth.median_ms, truth.p90_ms,
              truth.cpu_ms);
  std::printf("account-menu-probe status screen median %.3f ms  p90 %.3f ms  cpu %.3f ms\n", status.median_ms,
              status.p90_ms, status.cpu_ms);
  std::printf("  difference of medians %.3f ms (target: within 3 ms); ratio %.2fx\n", status.median_ms - truth.median_ms,
              status.median_ms / truth.median_ms);
  std::printf("read of a 64-item menu, in-process: median %.3f ms  p90 %.3f ms  cpu %.3f ms per read (target: under 5 ms)\n",
              read.median_ms, read.p90_ms, read.cpu_ms);
  std::printf("account-menu-probe read (exec to exit, 64 items): median %.3f ms  p90 %.3f ms  cpu %.3f ms\n",
              processRead.median_ms, processRead.p90_ms, processRead.cpu_ms);
  return 0;
}
