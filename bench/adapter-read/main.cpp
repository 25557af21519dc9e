// Window reading, in-process on the simulated desktop (no latency):
// - a whole read of a window of 10,000 elements, live and recorded first, CPU per read
//   (target: under 30 ms) and the process's peak memory (target: under 64 MiB);
// - a 1440 x 900 point window at scale 2 (2880 x 1800 pixels) with 50 kept regions:
//   PNG encoding plus the 50 region digests, CPU per picture (target: under 150 ms).
// The simulated desktop answers in this process, so its own cost is counted too: the
// figures bound the adapter's cost from above.
//
//   build-read-bench/bin/adapter_read_bench [reads]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/own_usage.h"
#include "native/platform/clock.h"
#include "native/platform/sim/desktop.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/read/picture.h"
#include "native/window-adapter/read/recording_tree.h"
#include "native/window-adapter/read/tree_reader.h"

namespace {

using bench::cpuSeconds;
using bench::peakMiB;

using namespace adapter;
using platform::RectF;
namespace sim = platform::sim;

const RectF kWindow{{0, 0}, {1440, 900}};

// 100 groups of 99: buttons, static texts and text fields; 10,000 elements with the groups.
sim::Scene bigScene() {
  sim::Scene scene = sim::Scene::empty();
  sim::AppSpec app = sim::app(50001, "com.example.big", "Big");
  sim::NodeSpec window = sim::window("Big", kWindow, "win");
  for (int g = 0; g < 100; ++g) {
    double y = g * 9.0;
    auto group = sim::node("AXGroup").set("AXPosition", platform::Point{0, y}).set("AXSize", platform::Size{1440, 9});
    for (int i = 0; i < 99; ++i) {
      platform::Point at{i * 14.5, y};
      platform::Size size{14, 8};
      std::string n = std::to_string(g * 100 + i);
      sim::NodeSpec child = i % 3 == 0   ? sim::node("AXButton").set("AXTitle", "Button " + n).action("AXPress")
                            : i % 3 == 1 ? sim::node("AXStaticText").set("AXValue", "Some text of line " + n)
                                         : sim::node("AXTextField").set("AXValue", "value " + n);
      group.child(child.set("AXPosition", at).set("AXSize", size));
    }
    window.child(std::move(group));
  }
  app.element.child(std::move(window));
  scene.apps.push_back(std::move(app));
  return scene;
}

}  // namespace

int main(int argc, char** argv) {
  int reads = argc > 1 ? std::atoi(argv[1]) : 20;
  if (reads < 1) reads = 1;
  std::string only = argc > 2 ? argv[2] : "";  // "read" or "picture"
  double startPeak = peakMiB();

  platform::SystemClock clock;
  sim::Desktop desktop(bigScene(), clock);
  desktop.setMessagingTimeout(desktop.systemWide(), AX::messagingTimeout);
  AX::Installed installed(desktop, clock, desktop);
  Element window{desktop.element("win")};
  auto now = [&clock] { return clock.uptime(); };
  double sceneMiB = peakMiB();

  for (int recorded = 0; recorded < 2 && only != "picture"; ++recorded) {
    double cpu = 0, walk = 0;
    std::size_t controls = 0, lines = 0;
    for (int i = 0; i < reads; ++i) {
      AX::begin(60, false);
      desktop.clearLog();
      ReadLimits limits = ReadLimits::from(Budget{100000, 5000, 5000}, Detail::full, clock.uptime() + 60);
      Registry<Element> registry;
      LiveTree live;
      double before = cpuSeconds();
      ReadResult result;
      if (recorded) {
        RecordingTree recording(live, window, limits, now);
        TreeReader reader(recording, registry, limits, kWindow.origin, 1, now);
        double walkStart = cpuSeconds();
        result = reader.read(window, RootKind::window("Big"), {}, kWindow, false, std::nullopt);
        walk += cpuSeconds() - walkStart;
      } else {
        TreeReader reader(live, registry, limits, kWindow.origin, 1, now);
        result = reader.read(window, RootKind::window("Big"), {}, kWindow, false, std::nullopt);
      }
      cpu += cpuSeconds() - before;
      controls = result.controls.size();
      lines = result.text.size();
    }
    std::printf("whole read, %s, 10,000 elements: %.2f ms CPU per read (target 30 ms; %zu controls, %zu lines, %d reads)\n",
                recorded ? "recorded first" : "live", cpu / reads * 1e3, controls, lines, reads);
    if (recorded)
      std::printf("  of which the walk of the recording, no message sent: %.2f ms CPU per read\n", walk / reads * 1e3);
  }
  std::printf("peak memory: %.1f MiB (target 64 MiB; %.1f MiB at start, %.1f MiB with the scene built)\n", peakMiB(),
              startPeak, sceneMiB);

  if (only == "read") return 0;

  // A picture of 2880 x 1800 pixels drawn from a scene, PNG plus 50 digests.
  sim::Scene pictured = bigScene();
  pictured.windows.push_back(sim::serverWindow(7, 50001, kWindow));
  sim::Desktop painter(pictured, clock);
  std::optional<platform::Image> image;
  painter.captureImage(platform::ShareableWindow{7, 50001, kWindow, true}, platform::CaptureConfiguration{2880, 1800},
                       [&](auto shot) { image = shot; });
  if (!image) {
    std::printf("no picture\n");
    return 1;
  }
  Rect crop{900, 1440, 0, 0};
  int pictures = 10;
  double cpu = 0;
  std::size_t pngBytes = 0, digests = 0;
  for (int p = 0; p < pictures; ++p) {
    double before = cpuSeconds();
    auto png = pngData(*image);
    digests = 0;
    for (int r = 0; r < 50; ++r) {
      Rect region{40, 120, static_cast<std::int32_t>((r % 10) * 140), static_cast<std::int32_t>((r / 10) * 170)};
      auto pixels = pixelRect(region, crop, image->width, image->height);
      if (pixels && regionDigest(*image, *pixels, RectF{{0, 0}, {2880, 56}})) ++digests;
    }
    cpu += cpuSeconds() - before;
    pngBytes = png ? png->size() : 0;
  }
  std::printf("picture 2880 x 1800, PNG plus %zu region digests: %.1f ms CPU per picture (target 150 ms; PNG %.0f KiB)\n",
              digests, cpu / pictures * 1e3, pngBytes / 1024.0);
  return 0;
}
