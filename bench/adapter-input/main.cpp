// Input delivery, in-process on the simulated desktop (no latency), on a read window of
// 10,000 elements:
// - a press of a button deep in the window, from the request to Delivered, CPU per press
//   (target: under 5 ms);
// - a press at a place whose drawn region changed, refused "region-changed" after the
//   picture's digest, CPU per refusal (target: under 20 ms).
// The clock is a manual one, so the waits the input prescribes cost no time; the
// simulated desktop answers in this process, so its own cost is counted too and the
// figures bound the adapter's cost from above.
//
//   build-input-bench/bin/adapter_input_bench [presses]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/own_usage.h"
#include "native/platform/clock.h"
#include "native/platform/sim/desktop.h"
#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/input/deliver.h"
#include "native/window-adapter/input/presented.h"
#include "native/window-adapter/input/put_back.h"
#include "native/window-adapter/read/climb.h"
#include "native/window-adapter/read/picture.h"
#include "native/window-adapter/wire/request.h"

namespace {

using bench::cpuSeconds;

using namespace adapter;
using platform::Point;
using platform::RectF;
namespace sim = platform::sim;

const RectF kWindow{{0, 0}, {1440, 900}};

// 100 groups of 99 buttons and texts; 10,000 elements with the groups and the window.
sim::Scene bigScene() {
  sim::Scene scene = sim::Scene::standard();
  sim::AppSpec app = sim::app(50001, "com.example.big", "Big");
  sim::NodeSpec window = sim::window("Big", kWindow, "win");
  for (int g = 0; g < 100; ++g) {
    double y = g * 9.0;
    auto group = sim::node("AXGroup").set("AXPosition", Point{0, y}).set("AXSize", platform::Size{1440, 9});
    for (int i = 0; i < 99; ++i) {
      std::string n = std::to_string(g * 100 + i);
      sim::NodeSpec child = i % 2 == 0 ? sim::node("AXButton").set("AXTitle", "Button " + n).action("AXPress")
                                       : sim::node("AXStaticText").set("AXValue", "Some text of line " + n);
      if (g == 77 && i == 42) child.named("target");
      group.child(child.set("AXPosition", Point{i * 14.5, y}).set("AXSize", platform::Size{14, 8}));
    }
    window.child(group);
  }
  app.element.child(window).refer("AXFocusedWindow", "win");
  scene.apps.push_back(app);
  scene.windows.push_back(sim::serverWindow(7, 50001, kWindow));
  scene.frontmost = 50001;
  return scene;
}

struct Bench {
  platform::ManualClock clock;
  sim::Desktop desktop{bigScene(), clock};
  platform::Platform platform = desktop.platform();
  AX::Installed installed{platform};
  SystemEvents events{desktop, clock};
  OwnInput own;
  std::optional<TakeRecord> saved;
  std::shared_ptr<AppEntry> app;
  std::shared_ptr<WindowEntry> window;
  Desk desk{platform,
            events,
            own,
            saved,
            [] { return false; },
            [this] { own.sampleLock(events); },
            [] {},
            [](pid_t) { return std::optional(AppAccess::Kind::windows); },
            [](const Pressed<Element>&) { return true; }};
  DeliveryDesk d{
      desk,
      [this](const std::string& key) { return key == window->key ? window : nullptr; },
      [](const std::string&) { return false; },
      [this](const WindowEntry&) { return app; },
      [](WindowEntry&) {},
      [](WindowEntry&) {},
      [](const AppEntry&) { return AppAccess::Kind::windows; },
      [](WindowEntry& w, AppEntry&) {
        auto head = AX::many(w.element, {"AXRole", "AXSubrole", "AXTitle", "AXPosition", "AXSize"});
        if (!head.isOk() || head.value().size() != 5) return Fetch<Look>::timedOut();
        Head h;
        h.role = AX::string(head.value()[0]);
        h.title = AX::string(head.value()[2]);
        h.frame = AX::frame(head.value()[3], head.value()[4]);
        return Fetch<Look>::ok(Look{h, std::nullopt, std::nullopt});
      },
      [](WindowEntry&, AppEntry&, const std::optional<std::string>&) { return Refreshed::same; },
      [](const ControlRegistry::Entry& entry, WindowEntry& w, AppEntry& a, const std::optional<RectF>& frame) {
        return resolve(entry, w.element, a.element, frame);
      },
      [](WindowEntry& w, AppEntry& a) { return presentationOf(w.element, a.element); },
      [](const OpenedWindows<Element>&, WindowEntry&, AppEntry&) { return std::optional(Quoted{}); },
      [] {},
      [] { return true; },
      [this](WindowEntry&, AppEntry& a, const Place& place, const KeptRegion*, const RectF& frame) {
        auto whole = Rect::from(frame, frame.origin);
        auto picture = windowImage(platform.capture, clock, 7, a.pid, frame.size, 1.0);
        if (!whole || !picture) return std::optional<std::string>();
        auto pixels = pixelRect(place.region, *whole, picture->width, picture->height);
        if (!pixels) return std::optional<std::string>();
        return regionDigest(*picture, *pixels, std::nullopt);
      },
      [](WindowEntry&, AppEntry&, const RectF&) { return std::optional(TitleBar{}); }};
  Element target{desktop.element("target")};
  std::string key;

  Bench() {
    AX::begin(2.2, false);
    app = std::make_shared<AppEntry>(50001, desktop.runningApplication(50001), Element{desktop.application(50001)},
                                     AppIdentity{"com.example.big", "Big", false, false, std::nullopt});
    window = std::make_shared<WindowEntry>("L", Element{desktop.element("win")}, 50001, app->running);
    key = window->registry.key(target, {}, false, false, 0)->key;
    // Anchor it as a reading would have.
    auto climbed = resolve(*window->registry.entry(key), window->element, app->element, kWindow);
    window->registry.reanchor(key, climbed.anchor, 0);
    desktop.onAction(desktop.element("target"), "AXPress", [](sim::Desktop&) { return platform::AXError::success; });
    // A picture given once: the simulated desktop's own drawing is not the adapter's cost.
    desktop.setWindowImage(7, platform::Image{2880, 1800, std::vector<std::uint8_t>(2880u * 1800u * 4u, 0x80)});
  }
  Delivery delivery() {
    Delivery v;
    v.app = "com.example.big";
    v.control = key;
    v.expiresAt = unixMillis(clock.wallSeconds() + 60);
    v.history = window->history();
    v.intent = Intent::of(Intent::Kind::press);
    v.subject = window->key;
    return v;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int presses = argc > 1 ? std::atoi(argv[1]) : 100;
  if (presses < 1) presses = 1;
  Bench bench;
  std::printf("input delivery on a read window of 10,000 elements (%d each)\n", presses);

  auto run = [&](const char* what, double target, const Delivery& v, const Delivered& want, auto before) {
    double total = 0;
    for (int i = 0; i < presses; ++i) {
      before();
      bench.desktop.clearLog();
      AX::begin(2.2, false);
      double start = cpuSeconds();
      Delivered got = deliver(bench.d, v);
      total += cpuSeconds() - start;
      if (!(got == want)) {
        std::fprintf(stderr, "%s: an unexpected answer\n", what);
        std::exit(1);
      }
    }
    double each = total / presses * 1000;
    std::printf("  %-44s %8.3f ms CPU  (target %4.0f ms, %.2fx of it)\n", what, each, target, each / target);
  };

  run("background press, request to Delivered", 5, bench.delivery(), Report::delivered({}, {}, false), [] {});

  // A press at a place: under a take, with a kept region the window no longer shows.
  Delivery atPlace = bench.delivery();
  atPlace.foreground = true;
  auto frame = liveFrame(bench.target);
  Rect region = *Rect::enclosing(frame, kWindow.origin);
  atPlace.place = Place{Rect{.height = 2, .width = 2, .x = region.x + 1, .y = region.y + 1}, region};
  bench.window->regions[bench.key] = KeptRegion{region, kWindow, std::string(32, 'x'), {}, {}};
  run("press at a changed place, refused after the digest", 20, atPlace, Report::refusedFor(Reason::regionChanged),
      [&] {
        if (take(bench.desk, TakeRequest{unixMillis(bench.clock.wallSeconds() + 60), bench.own.lock.inputs}))
          std::exit(1);
      });
  // Most of that is the simulated capture handing over a 2880 x 1800 picture.
  double start = cpuSeconds();
  for (int i = 0; i < presses; ++i)
    if (!windowImage(bench.platform.capture, bench.clock, 7, 50001, kWindow.size, 1.0)) std::exit(1);
  double each = (cpuSeconds() - start) / presses * 1000;
  std::printf("  %-44s %8.3f ms CPU  (the simulated desktop's, inside the refusal)\n", "of which one capture of the window", each);
  return 0;
}
