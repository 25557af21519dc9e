// Window reading, in-process on the simulated desktop (no latency):
// - a whole read of a window of 10,000 elements, live and recorded first, CPU per read
//   (target: under 30 ms) and the process's peak memory (target: under 64 MiB);
// - a 1440 x 900 point window at scale 2 (2880 x 1800 pixels) with 50 kept regions:
//   PNG encoding plus the 50 region digests, CPU per picture (target: under 150 ms).
// The simulated desktop answers in this process, so its own cost is counted too: the
// figures bound the adapter's cost from above. Its share is measured apart (the time
// spent inside its accessibility calls, by a steady clock around each) and the
// adapter's own CPU is given beside it.
//
//   build-read-bench/bin/adapter_read_bench [reads]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <type_traits>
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

// One frame in points serves the scene's window, the origin and frame given to the reader, and the
// window that is captured, so a change here moves all of them together.
const RectF kWindow{{0, 0}, {1440, 900}};

// The simulated desktop's accessibility with the time spent inside it summed up.
class TimedAccessibility final : public platform::Accessibility {
 public:
  // Only a reference is kept, so the wrapped object must outlive this one. In main that is the
  // desktop declared near the top, which lives until main returns.
  explicit TimedAccessibility(platform::Accessibility& inner) : inner_(inner) {}

  // Seconds spent inside the calls since the last look, on every thread.
  double take() { return static_cast<double>(nanoseconds_.exchange(0)) / 1e9; }

  bool isProcessTrusted() override { return timed([&] { return inner_.isProcessTrusted(); }); }
  // This call, application and createObserver are passed on without timed, so whatever they cost
  // counts towards the adapter's own share and not the desktop's.
  platform::Element systemWide() override { return inner_.systemWide(); }
  platform::Element application(pid_t pid) override { return inner_.application(pid); }
  platform::AXResult<pid_t> pid(const platform::Element& e) override { return timed([&] { return inner_.pid(e); }); }
  platform::AXError setMessagingTimeout(const platform::Element& e, float seconds) override {
    return timed([&] { return inner_.setMessagingTimeout(e, seconds); });
  }
  platform::AXResult<platform::Value> copyAttributeValue(const platform::Element& e, const std::string& a) override {
    return timed([&] { return inner_.copyAttributeValue(e, a); });
  }
  platform::AXResult<platform::Value> copyMultipleAttributeValues(const platform::Element& e,
                                                                  const std::vector<std::string>& names,
                                                                  bool stopOnError) override {
    return timed([&] { return inner_.copyMultipleAttributeValues(e, names, stopOnError); });
  }
  platform::AXResult<std::int64_t> attributeValueCount(const platform::Element& e, const std::string& a) override {
    return timed([&] { return inner_.attributeValueCount(e, a); });
  }
  platform::AXResult<platform::Value> copyAttributeValues(const platform::Element& e, const std::string& a,
                                                          std::int64_t index, std::int64_t most) override {
    return timed([&] { return inner_.copyAttributeValues(e, a, index, most); });
  }
  platform::AXResult<platform::Value> copyAttributeNames(const platform::Element& e) override {
    return timed([&] { return inner_.copyAttributeNames(e); });
  }
  platform::AXResult<platform::Value> copyActionNames(const platform::Element& e) override {
    return timed([&] { return inner_.copyActionNames(e); });
  }
  platform::AXError performAction(const platform::Element& e, const std::string& action) override {
    return timed([&] { return inner_.performAction(e, action); });
  }
  platform::AXResult<bool> isAttributeSettable(const platform::Element& e, const std::string& a) override {
    return timed([&] { return inner_.isAttributeSettable(e, a); });
  }
  platform::AXError setAttributeValue(const platform::Element& e, const std::string& a,
                                      const platform::Value& v) override {
    return timed([&] { return inner_.setAttributeValue(e, a, v); });
  }
  platform::AXResult<platform::Element> elementAtPosition(const platform::Element& e, float x, float y) override {
    return timed([&] { return inner_.elementAtPosition(e, x, y); });
  }
  platform::AXResult<std::shared_ptr<platform::AXObserver>> createObserver(pid_t pid,
                                                                         platform::ObserverCallback callback) override {
    return inner_.createObserver(pid, std::move(callback));
  }

 private:
  // Runs one forwarded call and adds its duration to the sum. The lambdas capture their arguments
  // by reference, which holds because the call runs before timed returns. The result is kept in a
  // variable so that the clock can be read after the call, which is why a call returning void
  // would not compile here. A call that throws adds nothing.
  template <class Call>
  std::invoke_result_t<Call&> timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    // Elapsed time, not CPU time: two threads inside calls at once both add their full duration,
    // so the sum can exceed the wall time of the run.
    nanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return result;
  }

  platform::Accessibility& inner_;
  // Atomic because calls may come from several threads; the exchange in take reads and clears in
  // one step, so an addition made meanwhile lands in the next look and is not lost.
  std::atomic<std::int64_t> nanoseconds_{0};
};

// 100 groups of 99: buttons, static texts and text fields; 10,000 elements with the groups.
sim::Scene bigScene() {
  sim::Scene scene = sim::Scene::empty();
  sim::AppSpec app = sim::app(50001, "com.example.big", "Big");
  sim::NodeSpec window = sim::window("Big", kWindow, "win");
  for (int g = 0; g < 100; ++g) {
    // Rows are 9 points high, so the last group starts at 891 and ends exactly at the window's
    // 900.
    double y = g * 9.0;
    auto group = sim::node("AXGroup").set("AXPosition", platform::Point{0, y}).set("AXSize", platform::Size{1440, 9});
    for (int i = 0; i < 99; ++i) {
      // The last child of a row starts at 98 * 14.5 = 1421 and ends at 1435, inside the 1440
      // points of its group, so no element lies outside the window.
      platform::Point at{i * 14.5, y};
      platform::Size size{14, 8};
      // Unique across the window, since i stays below 99: group 2, child 5 is 205, and 299 is
      // simply skipped.
      std::string n = std::to_string(g * 100 + i);
      // 99 divides by 3, so each group has 33 of each kind, 3,300 of each in the window.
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

// Runs the reads, then the picture; a second argument of "read" or "picture" leaves out the other
// part, and any other value runs both. A count that is missing is 20, and one that is not a number
// or is below 1 becomes 1, which keeps the divisions by reads valid. The targets are only printed:
// missing one does not change the exit status.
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
  // The recording and the reader take their time from the same clock that sets the deadline in
  // limits, so the two can be compared.
  auto now = [&clock] { return clock.uptime(); };
  double sceneMiB = peakMiB();

  struct Figures {
    // cpu and walk are sums over all the reads and are divided when printed; controls and lines
    // hold the last read's counts. walk stays 0 for live reads.
    double cpu = 0, walk = 0;
    std::size_t controls = 0, lines = 0;
  };
  auto readAll = [&](bool recorded) {
    Figures figures;
    for (int i = 0; i < reads; ++i) {
      AX::begin(60, false);
      desktop.clearLog();
      // Made anew for each read: a deadline fixed once before the loop would be used up by the
      // earlier reads.
      ReadLimits limits = ReadLimits::from(Budget{100000, 5000, 5000}, Detail::full, clock.uptime() + 60);
      // A fresh registry for each read, so that no read finds the entries of the one before.
      Registry<Element> registry;
      LiveTree live;
      // The preparation above stays outside the measured time. The recording and the reader are
      // destroyed at the end of their block, so their clean-up is inside it, while that of the
      // result and the registry is not.
      double before = cpuSeconds();
      ReadResult result;
      if (recorded) {
        RecordingTree recording(live, window, limits, now);
        TreeReader reader(recording, registry, limits, kWindow.origin, 1, now);
        // The recording is already built here, so walk covers the reader's pass alone; the rest of
        // cpu is chiefly the cost of making the recording.
        double walkStart = cpuSeconds();
        result = reader.read(window, RootKind::window("Big"), {}, kWindow, false, std::nullopt);
        figures.walk += cpuSeconds() - walkStart;
      } else {
        TreeReader reader(live, registry, limits, kWindow.origin, 1, now);
        result = reader.read(window, RootKind::window("Big"), {}, kWindow, false, std::nullopt);
      }
      figures.cpu += cpuSeconds() - before;
      figures.controls = result.controls.size();
      figures.lines = result.text.size();
    }
    return figures;
  };

  // The live reads come first, the recorded ones second. With "picture" neither runs, and the peak
  // printed below is then that of the scene alone.
  for (int recorded = 0; recorded < 2 && only != "picture"; ++recorded) {
    Figures figures = readAll(recorded);
    std::printf("whole read, %s, 10,000 elements: %.2f ms CPU per read (target 30 ms; %zu controls, %zu lines, %d reads)\n",
                recorded ? "recorded first" : "live", figures.cpu / reads * 1e3, figures.controls, figures.lines, reads);
    if (recorded) {
      std::printf("  of which the walk of the recording, no message sent: %.2f ms CPU per read\n",
                  figures.walk / reads * 1e3);
      continue;
    }
    // The live reads once more with the desktop's calls timed: their share of the
    // time, applied to the CPU time of the reads above.
    TimedAccessibility timed(desktop);
    // Declared after timed, so it is destroyed first and does not outlive the object it was given.
    AX::Installed split(timed, clock, desktop);
    const auto wallStart = std::chrono::steady_clock::now();
    readAll(false);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The sum can pass the wall time when calls overlap, hence the cap at 1. The share is applied
    // to the earlier, untimed run, which keeps the cost of the clock readings out of the CPU
    // figure. With 20 reads in 0.5 s CPU and a share of 0.6, the adapter gets 10 ms per read and
    // the desktop 15 ms.
    const double share = wall > 0 ? std::min(1.0, timed.take() / wall) : 0;
    std::printf("  the adapter's own %.2f ms CPU per read (target 30 ms), the simulated desktop's %.2f ms (%.0f%%)\n",
                figures.cpu * (1 - share) / reads * 1e3, figures.cpu * share / reads * 1e3, share * 100);
  }
  // Printed before the picture part: a peak never falls, so the large image would otherwise count
  // towards the reading's memory.
  std::printf("peak memory: %.1f MiB (target 64 MiB; %.1f MiB at start, %.1f MiB with the scene built)\n", peakMiB(),
              startPeak, sceneMiB);

  if (only == "read") return 0;

  // A picture of 2880 x 1800 pixels drawn from a scene, PNG plus 50 digests.
  sim::Scene pictured = bigScene();
  // bigScene describes the window only as an element; the capture below asks for window 7 of the
  // same process, so it is added here.
  pictured.windows.push_back(sim::serverWindow(7, 50001, kWindow));
  sim::Desktop painter(pictured, clock);
  std::optional<platform::Image> image;
  // The image is examined right after this call, so the callback must have run by the time it
  // returns. The size is the window's 1440 x 900 points doubled.
  painter.captureImage(platform::ShareableWindow{7, 50001, kWindow, true}, platform::CaptureConfiguration{2880, 1800},
                       [&](auto shot) { image = shot; });
  if (!image) {
    std::printf("no picture\n");
    return 1;
  }
  // The order is height, width, x, y, so this is the whole window in points, against which
  // pixelRect places each region.
  Rect crop{900, 1440, 0, 0};
  int pictures = 10;
  double cpu = 0;
  std::size_t pngBytes = 0, digests = 0;
  for (int p = 0; p < pictures; ++p) {
    double before = cpuSeconds();
    auto png = pngData(*image);
    // Reset for each picture, so the printed count is that of the last one; a figure below 50
    // shows that some regions gave no digest and the time covers less work.
    digests = 0;
    for (int r = 0; r < 50; ++r) {
      // Ten columns and five rows that do not overlap. The last, r = 49, lies at x 1260, y 680 and
      // ends at 1380 and 720, inside the window.
      Rect region{40, 120, static_cast<std::int32_t>((r % 10) * 140), static_cast<std::int32_t>((r / 10) * 170)};
      auto pixels = pixelRect(region, crop, image->width, image->height);
      // The rectangle is in pixels and meets only the first row of regions, which covers pixel
      // rows 0 to 80; the second row starts at 340.
      if (pixels && regionDigest(*image, *pixels, RectF{{0, 0}, {2880, 56}})) ++digests;
    }
    cpu += cpuSeconds() - before;
    pngBytes = png ? png->size() : 0;
  }
  std::printf("picture 2880 x 1800, PNG plus %zu region digests: %.1f ms CPU per picture (target 150 ms; PNG %.0f KiB)\n",
              digests, cpu / pictures * 1e3, pngBytes / 1024.0);
  return 0;
}
