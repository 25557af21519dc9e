// A recording of a window's tree, made before the tree reader walks it: the shape of
// every reachable element and its children page by page, breadth first, within the read
// limits, while a thread of its own reads the fuller facts of text-bearing elements.
// Reading the recording sends no message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "native/window-adapter/read/tree_source.h"
#include "native/window-adapter/wire/read_limits.h"

namespace adapter {

class RecordingTree final : public TreeSource {
 public:
  using Clock = std::function<double()>;

  // Returns when the recording is finished, fact reads included.
  RecordingTree(RecordingSource& source, const Element& root, const ReadLimits& limits, Clock now);

  // Something within reach was not recorded.
  bool partial() const { return partial_; }

  // The fuller facts where recorded, else the shape; timed out for a node never recorded.
  Fetch<Facts> facts(const Element& node) override;
  // The recorded children that were themselves recorded, in page order, with the total.
  Fetch<Nodes> children(const Element& node, std::int64_t limit) override;
  std::optional<std::string> role(const Element& node) override;

  // The text budget of the fuller facts of one recording, in UTF-8 bytes.
  static constexpr std::int64_t textBudget = 4 * 1024 * 1024;

 private:
  struct ChildPage {
    std::vector<Element> nodes;
    std::int64_t total = 0;
  };

  std::unordered_map<Element, Fetch<Facts>> shapes_;
  std::unordered_map<Element, ChildPage> pages_;
  bool partial_ = false;
};

}  // namespace adapter
