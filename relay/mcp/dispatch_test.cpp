// The dispatcher in process against a fake device whose calls wait until the
// test lets them go: cancellation, duplicate ids, the task limit and batches.
#include "relay/mcp/dispatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "posix/unique_fd.h"
#include "relay/runtime/oneshot.h"

namespace {

using namespace std::chrono_literals;
using mcp::json;

// Each call waits for its gate; a cancelled call notes it and ends.
class FakeDevice : public device::Device {
 public:
  explicit FakeDevice(asio::any_io_executor executor) : executor_(executor), signal_(executor, {}) {}

  asio::awaitable<device::Outcome> call(json body) override {
    // Cancelled, the call still ends with an outcome, as the real link's does.
    co_await asio::this_coro::throw_if_cancelled(false);
    bodies.push_back(body);
    auto gate = std::make_shared<runtime::OneShot<device::Outcome>>(executor_);
    gates.push_back(gate);
    auto outcome = co_await gate->wait();
    if (!outcome) ++cancelled;
    co_return outcome.value_or(device::Outcome::of(device::Outcome::Kind::Lost));
  }
  asio::awaitable<void> keep() override { co_return; }
  runtime::Watch<device::Signal>& signal() override { return signal_; }

  std::vector<json> bodies;
  std::vector<std::shared_ptr<runtime::OneShot<device::Outcome>>> gates;
  int cancelled = 0;

 private:
  asio::any_io_executor executor_;
  runtime::Watch<device::Signal> signal_;
};

struct Dispatcher {
  asio::io_context io;
  posix::UniqueFd to_input;
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>(io.get_executor());
  std::shared_ptr<mcp::Outgoing> out = std::make_shared<mcp::Outgoing>(io.get_executor(), 1024);
  std::optional<mcp::Input> input;
  mcp::Lines lines;
  std::shared_ptr<mcp::Server> server;
  bool ended = false;

  explicit Dispatcher(const std::string& version = "2025-11-25") {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix::UniqueFd from(fds[0]);
    to_input.reset(fds[1]);
    input = mcp::Input::start(io.get_executor(), "", {from.get(), true});  // reads a duplicate
    auto restart = std::make_shared<restart::Restart>(io.get_executor(), restart::Program::at(std::nullopt));
    server = mcp::Server::serving(io.get_executor(), *mcp::Catalog::parse(mcp::Catalog::builtin()), device,
                                  restart, std::nullopt, std::nullopt, std::nullopt);
    asio::co_spawn(io, mcp::dispatch(server, *input, lines, out),
                   [this](std::exception_ptr, std::optional<restart::Handover>) { ended = true; });
    send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" + version + R"(",)"
         R"("clientInfo":{"name":"t","version":"1"},"capabilities":{}}})");
    EXPECT_EQ(answers(1).size(), 1u);
  }
  ~Dispatcher() {
    to_input.reset();
    run_until([&] { return ended; });
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(to_input.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Runs the loop until `done` holds (the input thread posts to it).
  template <class Done>
  bool run_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      io.restart();
      io.run_one_for(20ms);
    }
    return true;
  }
  std::vector<std::string> answers(std::size_t n) {
    std::vector<std::string> got;
    run_until([&] {
      while (auto line = out->try_pop()) got.push_back(std::move(*line));
      return got.size() >= n;
    });
    return got;
  }
  // The answer to a ping sent now: every line sent before it has been handled.
  void settle(const std::string& id) {
    send(R"({"jsonrpc":"2.0","id":")" + id + R"(","method":"ping"})");
    EXPECT_EQ(answers(1), std::vector<std::string>{R"({"id":")" + id + R"(","jsonrpc":"2.0","result":{}})"});
  }
};

std::string call(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"interact_status","arguments":{}}})";
}

TEST(Dispatch, DuplicateIdsAndCancellation) {
  Dispatcher d;
  d.send(call("7"));
  d.send(call("7"));
  d.send(call("\"7\""));  // another id: "7" is not 7
  d.send(call("7.0"));    // and 7.0 is no id at all
  EXPECT_EQ(d.answers(2),
            (std::vector<std::string>{R"({"error":{"code":-32600,"message":"Duplicate request ID"},"id":7,"jsonrpc":"2.0"})",
                                      R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})"}));
  d.settle("a");
  EXPECT_EQ(d.device->bodies.size(), 2u);

  d.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})");
  d.settle("b");
  EXPECT_EQ(d.device->cancelled, 1);
  d.device->gates[0]->set(device::Outcome::of(json::object()));  // too late: nothing is answered for 7
  d.send(call("7"));  // a cancelled id may be used again
  d.settle("c");
  EXPECT_EQ(d.device->bodies.size(), 3u);

  d.device->gates[1]->set(device::Outcome::of(json{{"ok", 1}}));  // "7" is answered
  auto answered = d.answers(1);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(json::parse(answered[0])["id"], "7");
}

TEST(Dispatch, SixteenCallsInFlightAndNoMore) {
  Dispatcher d;
  for (int i = 0; i < 16; ++i) d.send(call(std::to_string(100 + i)));
  d.send(call("116"));
  EXPECT_EQ(d.answers(1), std::vector<std::string>{
                              R"({"error":{"code":-32603,"message":"Too many pending requests"},"id":116,"jsonrpc":"2.0"})"});
  // One cancelled stops counting at once.
  d.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":100}})");
  d.send(call("117"));
  d.settle("s");
  EXPECT_EQ(d.device->bodies.size(), 17u);
  d.send(call("118"));
  EXPECT_EQ(d.answers(1), std::vector<std::string>{
                              R"({"error":{"code":-32603,"message":"Too many pending requests"},"id":118,"jsonrpc":"2.0"})"});
}

TEST(Dispatch, BatchesAnswerAsOneArray) {
  Dispatcher latest;
  latest.send(R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])");
  EXPECT_EQ(latest.answers(1), std::vector<std::string>{
      R"({"error":{"code":-32600,"message":"Batch unsupported at this revision"},"id":null,"jsonrpc":"2.0"})"});
  Dispatcher d("2025-03-26");
  d.send(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},)"
         R"({"jsonrpc":"2.0","id":2,"method":"ping"}])");
  EXPECT_EQ(d.answers(1), std::vector<std::string>{
                              R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{}}])"});
  d.send("[]");
  auto empty = d.answers(1);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(json::parse(empty[0])["error"]["code"], -32600);
}

// End of input aborts a batch in flight: its call in progress is cancelled and
// no later element reaches the desktop app.
TEST(Dispatch, AnAbortedBatchCallsNothingMore) {
  Dispatcher d("2025-03-26");
  d.send("[" + call("1") + "," + call("2") + "]");
  ASSERT_TRUE(d.run_until([&] { return d.device->bodies.size() == 1; }));
  d.to_input.reset();
  ASSERT_TRUE(d.run_until([&] { return d.ended; }));
  d.io.restart();
  d.io.poll();
  EXPECT_EQ(d.device->cancelled, 1);
  EXPECT_EQ(d.device->bodies.size(), 1u);
}

}  // namespace
