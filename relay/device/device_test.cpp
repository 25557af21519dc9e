// The device link against the desktop-app stand-in on a real socket.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "relay/device/device.h"
#include "tests/testkit/standin.h"

namespace device {
namespace {

using namespace std::chrono_literals;
using Kind = Outcome::Kind;

local_channel::address::Address address_of(const testkit::TempDir& home) {
  return std::get<local_channel::address::Address>(local_channel::address::Address::for_home(home.path()));
}

// Runs `work` (a coroutine function taking the executor) to its end.
template <class F, class... Args>
void run(F work, Args... args) {
  asio::io_context io;
  bool done = false;
  asio::co_spawn(io, work(io.get_executor(), args...), [&](std::exception_ptr failure) {
    EXPECT_FALSE(failure);
    done = true;
  });
  io.run();
  EXPECT_TRUE(done);
}

asio::awaitable<void> pause(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// A reply that misses the limit loses the call; when it comes later it is
// dropped, and the same link serves the next call.
asio::awaitable<void> late_reply(asio::any_io_executor executor, local_channel::address::Address address) {
  auto channel = std::make_shared<Channel>(executor, address, restart::Program::at(std::nullopt), std::nullopt, 1s);
  json one = json::parse(R"({"n":1})");
  Outcome first = co_await channel->call(one);
  EXPECT_EQ(first.kind, Kind::Lost);
  co_await pause(1000ms);  // the late reply arrives meanwhile
  json two = json::parse(R"({"n":2})");
  Outcome second = co_await channel->call(two);
  EXPECT_EQ(second.kind, Kind::Body);
  EXPECT_EQ(second.tree(), two);
  EXPECT_EQ(channel->signal().get().connections, 1u);
}

TEST(DeviceCall, ReplyLimitLosesTheCallAndDropsTheLateReply) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(),
                           R"({"on_request":[{"body":{}},{"body":{"late":true},"delay_ms":1200},{"body":{"n":2}}]})");
  run(late_reply, address_of(home));
  EXPECT_EQ(desktop.accepted(), 1u);
}

// A body that cannot be framed is refused before anything reaches the socket.
asio::awaitable<void> overlong(asio::any_io_executor executor, local_channel::address::Address address) {
  auto channel = std::make_shared<Channel>(executor, address, restart::Program::at(std::nullopt), std::nullopt);
  json huge = std::string(64u << 20, 'a');
  Outcome big = co_await channel->call(std::move(huge));
  EXPECT_EQ(big.kind, Kind::Error);
  EXPECT_EQ(big.error, ReplyError::TooLarge);
  json x = json::parse(R"({"x":1})");
  Outcome small = co_await channel->call(x);
  EXPECT_EQ(small.tree(), x);
}

TEST(DeviceCall, OverlongBodyIsTooLargeAndNothingIsSent) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":"echo"})");
  run(overlong, address_of(home));
  auto frames = desktop.frames(3, 30s);  // the echo came back, so a frame sent before it is recorded too
  ASSERT_EQ(frames.size(), 3u);  // hello, announce, the small call
  EXPECT_NE(frames[2].find(R"("x":1)"), std::string::npos);
}

asio::awaitable<void> one_call(std::shared_ptr<Channel> channel, std::vector<Kind>& kinds) {
  json empty = json::object();
  Outcome outcome = co_await channel->call(empty);
  kinds.push_back(outcome.kind);
}

// Concurrent callers wait for one connection attempt at a time: a refused
// handshake makes each of ten calls try on its own, in turn. A refusal while
// the program file is unchanged is "unavailable"; once the file was replaced
// it is "outdated" and counted.
asio::awaitable<void> refused(asio::any_io_executor executor, local_channel::address::Address address,
                              std::string program) {
  auto channel = std::make_shared<Channel>(executor, address, restart::Program::at(program), std::nullopt);
  std::vector<Kind> kinds;
  for (int i = 0; i < 10; ++i) asio::co_spawn(executor, one_call(channel, kinds), asio::detached);
  while (kinds.size() < 10) co_await pause(20ms);
  EXPECT_EQ(kinds, std::vector<Kind>(10, Kind::Unavailable));
  EXPECT_EQ(channel->signal().get().outdated, 0u);

  std::ofstream(program + ".new") << "newer";
  std::filesystem::rename(program + ".new", program);
  json empty = json::object();
  Outcome outdated = co_await channel->call(empty);
  EXPECT_EQ(outdated.kind, Kind::Outdated);
  EXPECT_EQ(channel->signal().get().outdated, 1u);
}

TEST(DeviceLink, RefusedAttemptsOneAtATimeAndTheReplacedProgramFile) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"handshake":"close"})");
  testkit::TempDir dir;
  const std::string program = dir.path() + "/relay";
  std::ofstream(program) << "old";
  run(refused, address_of(home), program);
  EXPECT_EQ(desktop.accepted(), 11u);
}

TEST(DeviceCall, RepliesAreAwaitedFor120SecondsUnlessATestSaysOtherwise) {
  asio::io_context io;
  Channel channel(io.get_executor(), std::nullopt, restart::Program::at(std::nullopt), std::nullopt);
  EXPECT_EQ(channel.limit(), std::chrono::seconds(120));
}

// Only a notice whose "tools" is "changed" counts as a change of the tools;
// each kind arrives on its own, with a request behind it that shows it was
// read, and the "changed" one only after the test's own call (hello excepted,
// the third frame: announce, the reply to 77, the call).
asio::awaitable<void> notices(asio::any_io_executor executor, local_channel::address::Address address,
                              const testkit::Standin* desktop) {
  auto channel = std::make_shared<Channel>(executor, address, restart::Program::at(std::nullopt), std::nullopt);
  auto linked = co_await channel->link();
  EXPECT_TRUE(std::holds_alternative<Link>(linked));
  auto answered = [&](int id) {
    const std::string reply = R"({"type":"reply","id":)" + std::to_string(id) + R"(,"error":"unsupported"})";
    for (const auto& frame : desktop->frames(0, 0ms))
      if (frame == reply) return true;
    return false;
  };
  for (int i = 0; i < 3000 && !answered(77); ++i) co_await pause(10ms);
  if (!answered(77)) {
    ADD_FAILURE() << "no answer to request 77";
    co_return;
  }
  EXPECT_EQ(channel->signal().get().tool_changes, 0u);  // {"tools":"other"} and {"tool":"changed"}
  std::vector<Kind> kinds;
  asio::co_spawn(executor, one_call(channel, kinds), asio::detached);  // lets the stand-in go on
  for (int i = 0; i < 3000 && !answered(78); ++i) co_await pause(10ms);
  if (!answered(78)) {
    ADD_FAILURE() << "no answer to request 78";
    co_return;
  }
  EXPECT_EQ(channel->signal().get().tool_changes, 1u);
  for (int i = 0; i < 3000 && kinds.empty(); ++i) co_await pause(10ms);
  EXPECT_EQ(kinds, std::vector<Kind>{Kind::Body});
}

TEST(DeviceLink, OnlyAToolsChangedNoticeCounts) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":"echo","steps":[
      {"send":"{\"type\":\"notice\",\"body\":{\"tools\":\"other\"}}"},
      {"send":"{\"type\":\"notice\",\"body\":{\"tool\":\"changed\"}}"},
      {"send":"{\"type\":\"request\",\"id\":77,\"body\":{}}"},
      {"wait_frames":3},
      {"send":"{\"type\":\"notice\",\"body\":{\"tools\":\"changed\"}}"},
      {"send":"{\"type\":\"request\",\"id\":78,\"body\":{}}"}]})");
  run(notices, address_of(home), &desktop);
}

// The connection attempt belongs to the channel: cancelling the call that
// started it, while the handshake is still unanswered, leaves the attempt to
// the call waiting behind it, which gets its reply over that same connection.
asio::awaitable<void> cancelled_starter(asio::any_io_executor executor, local_channel::address::Address address,
                                        const testkit::Standin* desktop) {
  auto channel = std::make_shared<Channel>(executor, address, restart::Program::at(std::nullopt), std::nullopt);
  asio::cancellation_signal cancel;
  std::vector<Kind> first, second;
  asio::co_spawn(executor, one_call(channel, first), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  asio::co_spawn(executor, one_call(channel, second), asio::detached);
  while (desktop->frames(1, 0ms).empty()) co_await pause(5ms);  // the hello is there: the handshake waits
  cancel.emit(asio::cancellation_type::all);
  while (first.empty() || second.empty()) co_await pause(20ms);
  EXPECT_EQ(first, std::vector<Kind>{Kind::Unavailable});
  EXPECT_EQ(second, std::vector<Kind>{Kind::Body});
  EXPECT_EQ(channel->signal().get().connections, 1u);
}

TEST(DeviceLink, CancellingTheCallThatConnectsKeepsTheAttemptForTheOthers) {
  testkit::TempDir home;
  // The welcome comes well after the cancellation.
  testkit::Standin desktop(home.path(), R"({"handshake":"silent","on_request":"echo",
      "steps":[{"after_ms":1500},{"send":"{\"type\":\"welcome\",\"channel\":1}"}]})");
  run(cancelled_starter, address_of(home), &desktop);
  EXPECT_EQ(desktop.accepted(), 1u);
}

}  // namespace
}  // namespace device
