/*
 * Walks a tree breadth first from its root and keeps what it finds in two maps, one of facts and
 * one of child lists. Pending work sits in a list of levels, where a visited node adds its
 * children one level on and an unfinished child list comes back further down. Text-bearing nodes
 * also go to a worker thread, whose results replace their shapes once it has been joined. The
 * source and the clock are therefore called from two threads during construction, while the
 * accessors afterwards only look into the maps.
 */
#include "native/window-adapter/read/recording_tree.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "native/window-adapter/ax/classify.h"
#include "native/window-adapter/ax/roles.h"

namespace adapter {
namespace {

constexpr std::int64_t kPageSize = 8;
// A long child list continues this many levels later, so that it does not starve
// the levels below it.
constexpr std::size_t kContinuationLevels = 4;

bool wantsFullerFacts(const std::optional<std::string>& role) {
  if (!role) return false;
  return *role == "AXStaticText" || *role == "AXHeading" || Roles::text().contains(*role) ||
         Roles::numeric().contains(*role) || *role == "AXMenuButton" || *role == "AXPopUpButton";
}

bool leavesChildrenOut(const Facts& shape) {
  return shape.role == "AXTextArea" || (shape.subrole && Roles::chromeSubroles().contains(*shape.subrole));
}

// The fuller facts of one recording, read in order on a thread of their own. Its
// fields are touched only on that thread until finish() has joined it.
class RecordedFacts {
 public:
  RecordedFacts(RecordingSource& source, double deadline, RecordingTree::Clock now)
      : source_(source), deadline_(deadline), now_(std::move(now)) {}
  // Joins when the walk is left by an exception as well; destroying a thread that is still
  // joinable would end the process.
  ~RecordedFacts() { finish(); }

  void queue(Element node, Facts shape) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      work_.emplace_back(node, std::move(shape));
      // Read under the lock, so no wake-up is lost: if the worker is not idle here, it has yet to
      // take the mutex and test the queue, and it finds the item then.
      wake = idle_;
    }
    // A busy worker finds the new item by itself: waking it costs a system call.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    else if (wake) ready_.notify_one();
  }

  // Waits until every queued read has run.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      // Closing drops nothing, because run() returns only once the queue is empty. Items left
      // after the deadline are taken off without a read.
      closing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  std::unordered_map<Element, Fetch<Facts>> values;
  bool partial = false;

 private:
  void run() {
    for (;;) {
      std::pair<Element, Facts> item;
      {
        std::unique_lock lock(mutex_);
        idle_ = true;
        ready_.wait(lock, [&] { return closing_ || !work_.empty(); });
        idle_ = false;
        if (work_.empty()) return;
        item = std::move(work_.front());
        work_.pop_front();
      }
      // The lock is released by now, so the walk can go on queueing while this read is under way.
      if (now_() < deadline_) keep(source_.recordingFacts(item.first, item.second, deadline_), item.first);
      else partial = true;
    }
  }

  void keep(Fetch<Facts> facts, const Element& node) {
    if (!facts.isOk()) {
      // A gone element overrides its shape. After another failure nothing is stored, and the shape
      // from the walk stands.
      if (facts.isGone()) values.insert_or_assign(node, facts);
      partial = true;
      return;
    }
    const Facts& f = facts.value();
    std::optional<std::string> shown = f.value ? f.value->shown() : std::nullopt;
    for (const std::optional<std::string>* text : std::initializer_list<const std::optional<std::string>*>{&f.title, &f.label, &shown}) {
      if (!*text) continue;
      // Counting stops one character past the budget, so an oversized text costs no more.
      auto size = static_cast<std::int64_t>((*text)->size());
      // A node's texts fit together or its fuller facts are dropped: with 5 bytes left, a title of
      // 2 fits, a value of 4 then does not, and the node keeps its shape.
      if (remainingBytes_ < size) {
        partial = true;
        return;
      }
      remainingBytes_ -= size;
    }
    values.insert_or_assign(node, std::move(facts));
  }

  RecordingSource& source_;
  const double deadline_;
  const RecordingTree::Clock now_;
  std::int64_t remainingBytes_ = RecordingTree::textBudget;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<Element, Facts>> work_;
  bool closing_ = false;
  bool idle_ = false;  // the worker waits for work
  std::thread thread_;
};

struct Discovery {
  Element node;
  // For a page item this is the depth of the children it lists, one more than the node's own.
  std::int64_t depth = 0;
  bool children = false;   // a page of the node's children, not the node itself
  std::int64_t start = 0;  // children only
};

}  // namespace

RecordingTree::RecordingTree(RecordingSource& source, const Element& root, const ReadLimits& limits, Clock now) {
  RecordedFacts recorded(source, limits.deadline, now);
  std::unordered_set<Element> seen{root};
  std::vector<std::vector<Discovery>> levels(1);
  levels[0].push_back({root, 0, false, 0});

  auto later = [&](std::size_t level) -> std::vector<Discovery>& {
    if (levels.size() <= level) levels.resize(level + 1);
    return levels[level];
  };

  auto page = [&](std::size_t level, const Element& node, std::int64_t depth, std::int64_t start) {
    std::int64_t room = limits.nodes - static_cast<std::int64_t>(seen.size());
    std::int64_t size = std::max<std::int64_t>(0, std::min({room, limits.children, kPageSize}));
    // The first page is asked even with no room left, because its answer still gives the total. A
    // later page with no room would add nothing.
    if (size == 0 && start > 0) {
      partial_ = true;
      return;
    }
    auto fetched = source.page(node, start, size);
    if (!fetched.isOk()) {
      partial_ = true;
      return;
    }
    const Nodes& got = fetched.value();
    auto count = static_cast<std::int64_t>(got.nodes.size());
    auto known = pages_.find(node);
    // All pages of a node must describe one list. A page is refused if it brings more than asked,
    // if its total cannot hold it (start 8 with 5 nodes needs at least 13), or if the total has
    // changed; nodes from earlier pages stay.
    if (count > size || got.total < start + count || (known != pages_.end() && known->second.total != got.total)) {
      partial_ = true;
      return;
    }
    ChildPage& recordedPage = pages_[node];
    recordedPage.total = got.total;
    for (const Element& child : got.nodes) {
      // A node belongs to the first parent that lists it, which also ends cycles. The total still
      // counts it for later parents.
      if (!seen.insert(child).second) continue;
      recordedPage.nodes.push_back(child);
      later(level + 1).push_back({child, depth, false, 0});
    }
    if (start + count < got.total) {
      // Only a full page is continued: 8 of 20 leads to a page from 8, then one from 16. A short
      // page with more remaining ends the list as partial.
      if (size > 0 && count == size) later(level + kContinuationLevels).push_back({node, depth, true, start + count});
      else partial_ = true;
    }
  };

  bool stopped = false;
  for (std::size_t level = 0; level < levels.size() && !stopped; ++level) {
    // Taken out first, because page() may grow the outer vector and move its elements. New items
    // go at least one level further, never into this one.
    std::vector<Discovery> items = std::move(levels[level]);
    levels[level].clear();
    for (const Discovery& item : items) {
      if (!(limits.deadline > now())) {
        partial_ = true;
        stopped = true;
        break;
      }
      if (item.children) {
        page(level, item.node, item.depth, item.start);
        continue;
      }
      auto shape = source.recordingShape(item.node);
      // A failed shape is stored too, so facts() returns that failure and children() still lists
      // the node.
      shapes_.insert_or_assign(item.node, shape);
      if (!shape.isOk()) {
        partial_ = true;
        continue;
      }
      const Facts& facts = shape.value();
      if (isProtected(facts)) continue;
      if (wantsFullerFacts(facts.role)) recorded.queue(item.node, facts);
      if (leavesChildrenOut(facts)) continue;
      // With a limit of 1, the root's children are recorded but not asked for theirs. Whether they
      // have any stays unknown, so the recording is partial.
      if (item.depth >= limits.depth) {
        partial_ = true;
        continue;
      }
      page(level, item.node, item.depth + 1, 0);
    }
  }

  // The join has to come before the worker's results are read.
  recorded.finish();
  for (auto& [node, facts] : recorded.values) shapes_.insert_or_assign(node, std::move(facts));
  partial_ = partial_ || recorded.partial;
}

Fetch<Facts> RecordingTree::facts(const Element& node) {
  auto found = shapes_.find(node);
  return found == shapes_.end() ? Fetch<Facts>::timedOut() : found->second;
}

Fetch<Nodes> RecordingTree::children(const Element& node, std::int64_t limit) {
  Nodes out;
  auto found = pages_.find(node);
  // A node whose children were never listed, such as a protected one, gives an empty list with
  // total 0 and no error.
  if (found == pages_.end()) return Fetch<Nodes>::ok(std::move(out));
  out.total = found->second.total;
  for (const Element& child : found->second.nodes) {
    if (static_cast<std::int64_t>(out.nodes.size()) >= limit) break;
    // A child that was listed but not reached before the deadline has no shape. It is skipped and
    // does not use up the limit.
    if (shapes_.count(child)) out.nodes.push_back(child);
  }
  return Fetch<Nodes>::ok(std::move(out));
}

std::optional<std::string> RecordingTree::role(const Element& node) {
  auto found = shapes_.find(node);
  if (found == shapes_.end() || !found->second.isOk()) return std::nullopt;
  return found->second.value().role;
}

}  // namespace adapter
