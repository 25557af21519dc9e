// The engine in-process over a simulated desktop on a manual clock, with its
// background work held until the test lets it run: discovery, scans and
// notices happen exactly when a test says.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/platform/sim/desktop.h"
#include "native/window-adapter/engine/adapter.h"

namespace adapter::testing {

namespace sim = platform::sim;

inline const std::string kNoExclusions = R"({"apps":[],"domains":[],"hosts":[],"notFromOutside":[],"origins":[]})";

inline std::string excludeBody(const std::string& exclusions, int id = 1) {
  return R"({"_tag":"Exclude","exclusions":)" + exclusions + R"(,"id":)" + std::to_string(id) + "}";
}

struct EngineOnScene {
  explicit EngineOnScene(sim::Scene scene)
      : desktop(std::move(scene), clock), adapter(desktop.platform(), loop, [this](const Message& m) { return record(m); }) {
    adapter.useBackgroundForTest(background);
  }

  platform::ManualClock clock;
  sim::Desktop desktop;
  AX::Installed installed{desktop, clock, desktop};
  platform::RunLoop loop{clock};
  std::shared_ptr<HeldBackground> background = std::make_shared<HeldBackground>();
  std::vector<std::string> sent;  // every message as it went out
  bool unencodableExpected = false;  // a test that feeds texts no message can carry
  Adapter adapter;

  bool record(const Message& message) {
    auto body = message.json();
    EXPECT_TRUE(body || unencodableExpected) << "a message failed to encode";
    if (!body) return false;
    sent.push_back(*body);
    return true;
  }

  void handle(const std::string& body) { adapter.handle(body, clock.uptime()); }

  // Lets background work and the main loop run until both are idle, the clock standing.
  void settle() {
    while (background->drain() + loop.runPending() > 0) {
    }
  }

  // Moves the clock on, firing timers, with background work let run between them.
  void runFor(double seconds) {
    double until = clock.uptime() + seconds;
    while (true) {
      settle();
      double now = clock.uptime();
      if (now >= until) break;
      loop.runUntil(std::min(until, now + 0.05));
    }
    settle();
  }

  // The answer of one request: the last message sent while it was handled.
  std::string ask(const std::string& body) {
    std::size_t before = sent.size();
    handle(body);
    EXPECT_GT(sent.size(), before) << body;
    return sent.size() > before ? sent.back() : "";
  }

  std::string list(int id = 9) { return ask(R"({"_tag":"List","id":)" + std::to_string(id) + "}"); }

  std::vector<std::string> drainSent() {
    auto out = std::move(sent);
    sent.clear();
    return out;
  }

  void open(const std::string& exclusions = kNoExclusions) {
    handle(excludeBody(exclusions));
    settle();
  }
};

}  // namespace adapter::testing
