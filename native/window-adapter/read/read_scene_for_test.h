// Scene pieces for the reading tests: elements with frames, and a reader over the live
// tree of a simulated desktop on a manual clock.
#pragma once

#include <string>
#include <vector>

#include "native/platform/sim/scene.h"
#include "native/window-adapter/ax/sim_scene_for_test.h"
#include "native/window-adapter/read/tree_reader.h"

namespace adapter::testing {

inline platform::sim::NodeSpec framed(platform::sim::NodeSpec node, platform::RectF frame) {
  return node.set("AXPosition", frame.origin).set("AXSize", frame.size);
}

inline platform::sim::NodeSpec button(const std::string& title, platform::RectF frame, const std::string& tag = "") {
  return framed(platform::sim::node("AXButton", tag), frame).set("AXTitle", title).action("AXPress");
}

inline platform::sim::NodeSpec label(const std::string& text, platform::RectF frame, const std::string& tag = "") {
  return framed(platform::sim::node("AXStaticText", tag), frame).set("AXValue", text);
}

// Both windowOf() and Reading use this frame, so the scene and the reader agree on where the
// window lies: x from 100 to 500, y from 50 to 350.
inline const platform::RectF kWindowFrame{{100, 50}, {400, 300}};

// Tags the window "win", the tag by which Reading::window() finds it. The children are moved in
// from the by-value vector and keep their order.
inline platform::sim::NodeSpec windowOf(std::vector<platform::sim::NodeSpec> children,
                                        const std::string& title = "Notes") {
  auto window = platform::sim::window(title, kWindowFrame, "win");
  for (auto& child : children) window.child(std::move(child));
  return window;
}

// Reads over the live tree of `sim`, against the window frame.
struct Reading {
  // The desktop has to outlive the Reading, since the member and the clock callback both refer to
  // it.
  explicit Reading(SimDesktop& sim, ReadLimits limits)
      : sim(sim), reader(live, registry, std::move(limits), kWindowFrame.origin, 1, [&sim] {
          return sim.clock.uptime();
        }) {}

  ReadResult window(const std::string& title = "Notes") {
    return reader.read(sim.at("win"), RootKind::window(title), {}, kWindowFrame, false, std::nullopt);
  }

  SimDesktop& sim;
  // The tree and the registry stay declared above the reader: members are built in declaration
  // order, and the reader is constructed from both.
  LiveTree live;
  Registry<Element> registry;
  TreeReader reader;
};

// Budget takes chars first although it comes last here: limitsFor(reach, 5, 6, 7) gives Budget{7,
// 5, 6}. All three are plain integers, so the compiler does not catch a swap.
inline ReadLimits limitsFor(Reach reach, std::int64_t controls = 100, std::int64_t text = 100,
                            std::int64_t chars = 100) {
  return ReadLimits::from(Budget{chars, controls, text}, Detail::full, 5000, std::move(reach));
}

}  // namespace adapter::testing
