/*
 * Turns a request's budget into the hard limits of one tree read, with a separate fixed set for
 * finding protected fields.
 */
#include "native/window-adapter/wire/read_limits.h"

#include <algorithm>
#include <utility>

namespace adapter {
namespace {

constexpr std::int64_t kMostNodes = 30000;
constexpr std::int64_t kDepth = 64;
constexpr std::int64_t kChildren = 2000;

}  // namespace

ReadLimits ReadLimits::from(const Budget& budget, Detail detail, double deadline, Reach reach) {
  ReadLimits limits;
  limits.controls = std::min<std::int64_t>(budget.controls, 5000);
  limits.text = detail == Detail::full ? std::min<std::int64_t>(budget.text, 5000) : 0;
  limits.chars = std::min<std::int64_t>(budget.chars, 100000);
  bool counted = reach.kind == Reach::Kind::depth || reach.kind == Reach::Kind::whole;
  // With 100 controls and 50 text lines this allows 150 * 10 + 500 = 2000 nodes; at 5000 each, the
  // 30000 cap wins. The other reaches get the full 30000 whatever the budget.
  limits.nodes = counted ? std::min((limits.controls + limits.text) * 10 + 500, kMostNodes) : kMostNodes;
  limits.depth = kDepth;
  limits.children = kChildren;
  limits.deadline = deadline;
  limits.reach = std::move(reach);
  return limits;
}

ReadLimits ReadLimits::protectedFields(double deadline) {
  return ReadLimits{1, 0, 0, kMostNodes, kDepth, kChildren, deadline, Reach::protectedFields()};
}

}  // namespace adapter
