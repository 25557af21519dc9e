/*
 * Records trees of numbered nodes from a fake source, then checks both the calls the source
 * received and the answers the recording gives. A test fills in children, roles and fault hooks
 * before record(), which returns only after the worker thread has been joined, so the call log can
 * then be read without its lock. Time moves only when a call is logged, by perCall, which makes
 * the deadline a matter of counting calls.
 */
#include "native/window-adapter/read/recording_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace adapter {
namespace {

Element e(std::uint64_t id) { return Element{platform::Element{id}}; }

// A tree of numbered nodes that logs what the recording asks of it.
struct FakeSource final : RecordingSource {
  std::map<std::uint64_t, std::vector<std::uint64_t>> children;
  std::map<std::uint64_t, std::string> roles;  // AXGroup unless given
  std::map<std::uint64_t, std::string> subroles;
  // Receives the correct page last and returns what the recording gets to see, altered or
  // replaced.
  std::function<Fetch<Nodes>(std::uint64_t, std::int64_t, std::int64_t, Fetch<Nodes>)> pageFault;
  // Replaces the default answer of recordingFacts() and runs on the recording's worker thread.
  std::function<Fetch<Facts>(std::uint64_t, const Facts&)> fuller;
  std::vector<std::string> calls;
  std::mutex mutex;
  double clock = 0;
  double perCall = 0;

  // Shapes and pages are asked from the walking thread and facts from the worker, so the log and
  // the clock share one lock.
  void log(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    clock += perCall;
  }
  // A call that was never made gives calls.size(); the tests compare with that to show that
  // something was not asked.
  std::size_t position(const std::string& call) {
    return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }

  Fetch<Facts> recordingShape(const Element& node) override {
    log("shape " + std::to_string(node.ref.id));
    Facts shape;
    auto role = roles.find(node.ref.id);
    shape.role = role == roles.end() ? "AXGroup" : role->second;
    if (auto subrole = subroles.find(node.ref.id); subrole != subroles.end()) shape.subrole = subrole->second;
    return Fetch<Facts>::ok(shape);
  }
  Fetch<Nodes> page(const Element& node, std::int64_t start, std::int64_t limit) override {
    log("page " + std::to_string(node.ref.id) + " " + std::to_string(start) + " " + std::to_string(limit));
    // A node without an entry gets an empty list here and so acts as a leaf.
    const auto& all = children[node.ref.id];
    Nodes out;
    out.total = static_cast<std::int64_t>(all.size());
    for (std::int64_t i = start; i < out.total && i < start + limit; ++i) out.nodes.push_back(e(all[i]));
    auto fetched = Fetch<Nodes>::ok(std::move(out));
    return pageFault ? pageFault(node.ref.id, start, limit, fetched) : fetched;
  }
  Fetch<Facts> recordingFacts(const Element& node, const Facts& shape, double) override {
    log("facts " + std::to_string(node.ref.id));
    if (fuller) return fuller(node.ref.id, shape);
    Facts facts = shape;
    facts.value = FieldValue::text("text of " + std::to_string(node.ref.id));
    return Fetch<Facts>::ok(facts);
  }
};

// The deadline of 100 is out of reach while the clock stands at 0, which it does unless a test
// sets perCall.
ReadLimits limits(std::int64_t nodes = 1000, std::int64_t children = 50, std::int64_t depth = 64) {
  ReadLimits out;
  out.nodes = nodes;
  out.children = children;
  out.depth = depth;
  out.deadline = 100;
  return out;
}

// Node 1 is the root in every test. The clock takes the source's lock because both threads read
// it.
RecordingTree record(FakeSource& source, const ReadLimits& l = limits()) {
  return RecordingTree(source, e(1), l, [&source] {
    std::lock_guard lock(source.mutex);
    return source.clock;
  });
}

std::vector<std::uint64_t> ids(const Fetch<Nodes>& fetched) {
  std::vector<std::uint64_t> out;
  for (const auto& node : fetched.value().nodes) out.push_back(node.ref.id);
  return out;
}

// The root is visited at level 0 and its children 100 to 107 at level 1, which puts 201, 202 and
// 203 at levels 2, 3 and 4. The root's second page is due at level 4 as well, but it was queued
// during level 0 and so comes before 203.
TEST(RecordingTree, LongChildListsArePagedByEightEachFourLevelsLater) {
  FakeSource source;
  for (std::uint64_t i = 0; i < 20; ++i) source.children[1].push_back(100 + i);
  source.children[100] = {201};
  source.children[201] = {202};
  source.children[202] = {203};
  auto tree = record(source);
  EXPECT_FALSE(tree.partial());
  EXPECT_LT(source.position("page 1 0 8"), source.position("shape 202"));
  EXPECT_LT(source.position("shape 202"), source.position("page 1 8 8"));
  EXPECT_LT(source.position("page 1 8 8"), source.position("shape 203"));
  EXPECT_LT(source.position("page 1 8 8"), source.position("page 1 16 4"));
  auto children = tree.children(e(1), 100);
  EXPECT_EQ(children.value().total, 20);
  EXPECT_EQ(children.value().nodes.size(), 20u);
  EXPECT_EQ(ids(tree.children(e(1), 3)), (std::vector<std::uint64_t>{100, 101, 102}));
}

// The root takes the only place, so its page is asked with a limit of 0. The answer holds no nodes
// but still brings the total of 2, and the children left unlisted make the recording partial.
TEST(RecordingTree, ANodeLimitOfOneStillLearnsTheRootsTotal) {
  FakeSource source;
  source.children[1] = {2, 3};
  auto tree = record(source, limits(1));
  EXPECT_EQ(source.calls, (std::vector<std::string>{"shape 1", "page 1 0 0"}));
  auto children = tree.children(e(1), 10);
  EXPECT_TRUE(children.value().nodes.empty());
  EXPECT_EQ(children.value().total, 2);
  EXPECT_TRUE(tree.partial());
  EXPECT_TRUE(tree.facts(e(2)).isTimedOut());  // never recorded
}

// The root has 12 children, read as 8 and then 4. The expected count is what remains after the
// faulty page: 7 when the first page comes one short and is not continued, 8 when the second page
// is refused or fails.
TEST(RecordingTree, InconsistentPagesAreRefused) {
  struct Case {
    const char* what;
    std::function<Fetch<Nodes>(std::uint64_t, std::int64_t, std::int64_t, Fetch<Nodes>)> fault;
    std::size_t kept;
  } cases[] = {
      {"a short page while more remain",
       [](std::uint64_t node, std::int64_t start, std::int64_t, Fetch<Nodes> page) {
         if (node == 1 && start == 0) page.value().nodes.pop_back();
         return page;
       },
       7},
      {"a later page with another total",
       [](std::uint64_t node, std::int64_t start, std::int64_t, Fetch<Nodes> page) {
         if (node == 1 && start == 8) page.value().total = 30;
         return page;
       },
       8},
      {"more nodes than asked",
       [](std::uint64_t node, std::int64_t start, std::int64_t, Fetch<Nodes> page) {
         // Five nodes now come from start 8. That is within the eight asked for, but 8 + 5 passes
         // the total of 12, and so the page is refused.
         if (node == 1 && start == 8) page.value().nodes.push_back(e(999));
         return page;
       },
       8},
      {"a page that does not answer",
       [](std::uint64_t node, std::int64_t start, std::int64_t, Fetch<Nodes> page) {
         return node == 1 && start == 8 ? Fetch<Nodes>::timedOut() : page;
       },
       8},
  };
  for (const auto& c : cases) {
    FakeSource source;
    for (std::uint64_t i = 0; i < 12; ++i) source.children[1].push_back(100 + i);
    source.pageFault = c.fault;
    auto tree = record(source);
    EXPECT_TRUE(tree.partial()) << c.what;
    EXPECT_EQ(tree.children(e(1), 100).value().nodes.size(), c.kept) << c.what;
  }
}

TEST(RecordingTree, SharedChildrenProtectedFieldsAndTheDepthLimit) {
  FakeSource source;
  source.children[1] = {2, 3, 4};
  source.children[2] = {5};
  source.children[3] = {5, 6};  // 5 was first seen under 2
  source.roles[4] = "AXTextField";
  source.subroles[4] = "AXSecureTextField";
  source.children[4] = {7};
  auto tree = record(source);
  // Neither the repeated child nor the protected field's unread children count as missing.
  EXPECT_FALSE(tree.partial());
  EXPECT_EQ(ids(tree.children(e(2), 10)), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(ids(tree.children(e(3), 10)), (std::vector<std::uint64_t>{6}));
  EXPECT_EQ(source.position("page 4 0 8"), source.calls.size());  // a password field's children: never asked
  EXPECT_EQ(source.position("facts 4"), source.calls.size());
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "shape 5"), 1);

  FakeSource deep;
  deep.children[1] = {2};
  deep.children[2] = {3};
  // Node 2 lies at depth 1, which is the limit: its shape is recorded, but its children are not
  // asked for, so node 3 stays unknown.
  auto shallow = record(deep, limits(1000, 50, 1));
  EXPECT_TRUE(shallow.partial());
  EXPECT_TRUE(shallow.facts(e(2)).isOk());
  EXPECT_TRUE(shallow.facts(e(3)).isTimedOut());
}

TEST(RecordingTree, FullerFactsOfTextBearingElements) {
  FakeSource source;
  source.children[1] = {2, 3, 4};
  source.roles = {{2, "AXStaticText"}, {3, "AXStaticText"}, {4, "AXButton"}};
  source.fuller = [](std::uint64_t node, const Facts& shape) {
    if (node == 3) return Fetch<Facts>::gone();  // its role changed since its shape
    Facts facts = shape;
    facts.value = FieldValue::text("hello");
    return Fetch<Facts>::ok(facts);
  };
  auto tree = record(source);
  EXPECT_EQ(tree.facts(e(2)).value().value, FieldValue::text("hello"));
  // The gone answer has replaced the shape from the walk, so the role is lost with it.
  EXPECT_TRUE(tree.facts(e(3)).isGone());
  EXPECT_EQ(tree.role(e(3)), std::nullopt);
  EXPECT_EQ(tree.role(e(4)), "AXButton");
  EXPECT_EQ(source.position("facts 4"), source.calls.size());  // buttons keep their shape
  EXPECT_TRUE(tree.partial());
}

// The worker reads in queue order, so node 2 comes first and uses the budget exactly: its title
// takes all but 2 bytes and "yz" takes those. The 2-byte title of node 3 then finds nothing left,
// and its shape stays without a title.
TEST(RecordingTree, TheTextBudgetKeepsTheShapeOfWhatDoesNotFit) {
  FakeSource source;
  source.children[1] = {2, 3};
  source.roles = {{2, "AXStaticText"}, {3, "AXStaticText"}};
  source.fuller = [](std::uint64_t node, const Facts& shape) {
    Facts facts = shape;
    facts.title = std::string(node == 2 ? RecordingTree::textBudget - 2 : 2, 'x');
    facts.value = FieldValue::text("yz");
    return Fetch<Facts>::ok(facts);
  };
  auto tree = record(source);
  EXPECT_TRUE(tree.facts(e(2)).value().title.has_value());
  EXPECT_FALSE(tree.facts(e(3)).value().title.has_value());
  EXPECT_TRUE(tree.partial());
}

// The root's shape and page use two of the ten calls. The eight text nodes share the rest between
// shapes and facts, and a node's facts are asked only after its shape, so eight fact reads cannot
// fit. The exact split depends on how the threads run, hence only an upper bound.
TEST(RecordingTree, TheDeadlineStopsTheWalkAndTheFactReads) {
  FakeSource source;
  for (std::uint64_t i = 0; i < 8; ++i) {
    source.children[1].push_back(10 + i);
    source.roles[10 + i] = "AXStaticText";
  }
  source.perCall = 10;  // the deadline (100) passes after ten calls
  auto tree = record(source);
  EXPECT_TRUE(tree.partial());
  EXPECT_LT(std::count_if(source.calls.begin(), source.calls.end(),
                          [](const std::string& call) { return call.rfind("facts", 0) == 0; }),
            8);
}

}  // namespace
}  // namespace adapter
