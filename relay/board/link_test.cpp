// The board link's time limits, run in this process with limits of 50 ms
// over a socket pair: the test is the desktop app.
#include "relay/board/link.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/connect_pair.hpp>
#include <gtest/gtest.h>

#include "codec/length_prefix.h"
#include "relay/runtime/run_to_end.h"
#include "relay/runtime/write_all.h"
#include "relay/runtime/within.h"
#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace board {
namespace {

using namespace std::chrono_literals;
using codec::length_prefix::framed;
using Clock = std::chrono::steady_clock;
namespace lc = local_channel;
using Answer = std::variant<nlohmann::json, std::string>;

Answer failed(std::string text) { return Answer(std::in_place_index<1>, std::move(text)); }

constexpr auto limit = 50ms;
const lc::board::BoardRequest status{"th1", lc::board::op::Status{}};

// The request frame as it goes on the wire.
std::string wire(std::uint64_t id, const lc::board::BoardRequest& request) {
  return framed(std::get<std::string>(lc::frame::Frame{lc::frame::Request{id, lc::board::to_json(request)}}.encode()));
}

struct Pair {
  asio::io_context io;
  int desktop = -1;
  std::optional<Link> link;

  Pair() {
    ::signal(SIGPIPE, SIG_IGN);
    auto ours = std::make_shared<lc::client::Socket>(io);
    lc::client::Socket theirs(io);
    asio::local::connect_pair(*ours, theirs);
    desktop = theirs.release();
    link.emplace(Link::over({lc::frame::Reader<lc::client::ReadHalf>(lc::client::ReadHalf(ours)),
                             lc::client::WriteHalf(ours)},
                            {.write = limit, .rest = limit}));
  }
  ~Pair() { ::close(desktop); }

  // Runs `op` to its end, which must come from the test's limits.
  template <class T>
  T run(asio::awaitable<T> op, Clock::duration at_least = limit) {
    const auto start = Clock::now();
    T out = runtime::run_to_end(io, std::move(op));
    EXPECT_GE(Clock::now() - start, at_least);
    EXPECT_LT(Clock::now() - start, 5s);  // not the product's 30 s
    return out;
  }
  // What the desktop app got, once the link is gone.
  std::string got() {
    link.reset();
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(desktop, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
};

TEST(BoardLinkLimits, OpenUsesThirtySeconds) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path());
  ::setenv("HOME", home.path().c_str(), 1);
  asio::io_context io;
  auto limits = runtime::run_to_end(io, []() -> asio::awaitable<std::optional<Limits>> {
    auto opened = co_await Link::open();
    if (auto* link = std::get_if<Link>(&opened)) co_return link->limits();
    co_return std::nullopt;
  }());
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->write, 30s);
  EXPECT_EQ(limits->rest, 30s);
}

// A reply stalled after its first byte is "timed out", wherever it stops.
TEST(BoardLinkLimits, AReplyStalledInsideItsFrameTimesOut) {
  const std::string reply = framed(R"({"type":"reply","id":1,"body":{}})");
  for (const std::string& part : {reply.substr(0, 1), reply.substr(0, 4), reply.substr(0, 12)}) {
    Pair pair;
    ASSERT_TRUE(runtime::write_all(pair.desktop, part));
    EXPECT_EQ(pair.run(pair.link->ask(status)), failed("timed out")) << part.size();
    EXPECT_EQ(pair.got(), wire(1, status)) << part.size();
  }
}

// A desktop app may hold a request open as long as it likes before its reply
// begins (listen and read rely on it), also after a notice.
TEST(BoardLinkLimits, NoLimitBeforeAReplyBegins) {
  Pair pair;
  auto later = [](int fd, std::string bytes, Clock::duration after) -> asio::awaitable<void> {
    co_await runtime::sleep_for(after);
    runtime::write_all(fd, bytes);
  };
  asio::co_spawn(pair.io, later(pair.desktop, framed(R"({"type":"notice","body":1})"), 4 * limit), asio::detached);
  asio::co_spawn(pair.io, later(pair.desktop, framed(R"({"type":"reply","id":1,"body":{"ok":1}})"), 8 * limit),
                 asio::detached);
  EXPECT_EQ(pair.run(pair.link->ask(status), 8 * limit), Answer(nlohmann::json{{"ok", 1}}));
}

// A desktop app that stops reading: a request or notice that does not go
// in time is "timed out", and what went is the start of its frame.
TEST(BoardLinkLimits, AWriteThatDoesNotGoInTimeTimesOut) {
  const lc::board::BoardRequest large{"th1", lc::board::op::Reply{"t-abcd", std::string(1 << 20, 'x'), {}, "k"}};
  {
    Pair pair;
    EXPECT_EQ(pair.run(pair.link->ask(large)), failed("timed out"));
    const std::string got = pair.got(), whole = wire(1, large);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), whole.size());
    EXPECT_TRUE(got == whole.substr(0, got.size()));
  }
  Pair pair;
  const nlohmann::json body{{"text", std::string(1 << 20, 'y')}};
  EXPECT_EQ(pair.run(pair.link->notice(body)), std::optional<std::string>("timed out"));
  const std::string got = pair.got();
  const std::string whole = framed(std::get<std::string>(lc::frame::Frame{lc::frame::Notice{body}}.encode()));
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), whole.size());
  EXPECT_TRUE(got == whole.substr(0, got.size()));
}

}  // namespace
}  // namespace board
