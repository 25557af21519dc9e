// Where a tree read gets its facts: the live accessibility tree, or a recording of it
// made beforehand (which answers without sending any message).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/window-adapter/ax/ax.h"
#include "native/window-adapter/ax/ax_tree.h"
#include "native/window-adapter/ax/facts.h"
#include "native/window-adapter/ax/fetch.h"

namespace adapter {

class TreeSource {
 public:
  virtual ~TreeSource() = default;
  virtual Fetch<Facts> facts(const Element& node) = 0;
  // At most `limit` children in the source's order, with the whole count.
  virtual Fetch<Nodes> children(const Element& node, std::int64_t limit) = 0;
  // Absent when the source cannot tell.
  virtual std::optional<std::string> role(const Element& node) = 0;
};

// What a recording asks of the live tree.
class RecordingSource {
 public:
  virtual ~RecordingSource() = default;
  virtual Fetch<Facts> recordingShape(const Element& node) = 0;
  virtual Fetch<Nodes> page(const Element& node, std::int64_t start, std::int64_t limit) = 0;
  // Called on the recording's own thread.
  virtual Fetch<Facts> recordingFacts(const Element& node, const Facts& shape, double deadline) = 0;
};

// The live tree as both kinds of source; `tree` may be changed between reads.
class LiveTree final : public TreeSource, public RecordingSource {
 public:
  AXTree tree;

  Fetch<Facts> facts(const Element& node) override { return tree.facts(node); }
  Fetch<Nodes> children(const Element& node, std::int64_t limit) override { return tree.children(node, limit); }
  std::optional<std::string> role(const Element& node) override { return tree.role(node); }
  Fetch<Facts> recordingShape(const Element& node) override { return tree.recordingShape(node); }
  Fetch<Nodes> page(const Element& node, std::int64_t start, std::int64_t limit) override {
    return tree.page(node, start, limit);
  }
  Fetch<Facts> recordingFacts(const Element& node, const Facts& shape, double deadline) override {
    return tree.recordingFacts(node, shape, deadline);
  }
};

}  // namespace adapter
