// The host's time limits, run in this process with limits of 50 ms: the test
// is the browser (two pipes) and the desktop app (one end of a socket pair),
// and checks the exact bytes each side got and how the session ended.
#include "relay/native_host/native_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/connect_pair.hpp>
#include <gtest/gtest.h>

#include "codec/length_prefix.h"
#include "relay/runtime/run_to_end.h"
#include "relay/runtime/write_all.h"
#include "relay/runtime/within.h"

namespace native {
namespace {

using namespace std::chrono_literals;
using codec::length_prefix::framed;
using Clock = std::chrono::steady_clock;
namespace client = local_channel::client;

constexpr auto limit = 50ms;

std::string closed(const std::string& reason) { return R"({"type":"closed","reason":")" + reason + R"("})"; }
std::string notice(std::size_t size) {
  const std::string head = R"({"type":"notice","body":")";
  return head + std::string(size - head.size() - 2, 'n') + "\"}";
}

std::string read_to_end(int fd) {
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

// One session: the browser's pipes and the desktop app's socket, with the
// test's ends kept open until the test closes them.
struct Session {
  asio::io_context io;
  int browser_in = -1;   // what the browser writes
  int browser_out = -1;  // what the browser reads
  int desktop = -1;      // the desktop app's end
  std::unique_ptr<Stream> in, out;
  std::shared_ptr<client::Socket> app = std::make_shared<client::Socket>(io);
  Limits limits{limit, limit, limit, limit};
  Clock::duration took{};

  Session() {
    ::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2];
    EXPECT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    in = std::make_unique<Stream>(io, in_pipe[0]);
    browser_in = in_pipe[1];
    out = std::make_unique<Stream>(io, out_pipe[1]);
    browser_out = out_pipe[0];
    client::Socket theirs(io);
    asio::local::connect_pair(*app, theirs);
    desktop = theirs.release();
  }
  ~Session() {
    for (int fd : {browser_in, browser_out, desktop})
      if (fd >= 0) ::close(fd);
  }
  // Runs the session to its end; the host's ends are closed then.
  void run() {
    client::Connection connection{local_channel::frame::Reader<client::ReadHalf>(client::ReadHalf(app)),
                                  client::WriteHalf(app)};
    app.reset();
    const auto start = Clock::now();
    runtime::run_to_end(io, carry(std::move(*in), std::move(*out), std::move(connection), limits));
    took = Clock::now() - start;
    EXPECT_LT(took, 5s);  // the session's limits ended it, not the product's 30 s
  }
  // Everything each side got, once the session has ended.
  std::string browser_got() { return read_to_end(browser_out); }
  std::string desktop_got() { return read_to_end(desktop); }
  // Writes `bytes` to `fd` once `after` has passed on the session's runtime.
  void later(int fd, std::string bytes, Clock::duration after) {
    asio::co_spawn(io, [](int fd, std::string bytes, Clock::duration after) -> asio::awaitable<void> {
      co_await runtime::sleep_for(after);
      runtime::write_all(fd, bytes);
    }(fd, std::move(bytes), after), asio::detached);
  }
};

TEST(HostLimits, DefaultsAreThirtySeconds) {
  const Limits defaults;
  EXPECT_EQ(defaults.browser_rest, 30s);
  EXPECT_EQ(defaults.browser_write, 30s);
  EXPECT_EQ(defaults.app_rest, 30s);
  EXPECT_EQ(defaults.app_write, 30s);
}

// A peer that stalls once a message or frame has begun ends the session:
// a browser in silence, a desktop app with closed unavailable.
TEST(HostLimits, PeerStalledInsideAMessageEndsTheSession) {
  const std::string message = framed(R"({"type":"notice","body":1})");
  for (const bool browser : {true, false}) {
    for (const std::string& part : {message.substr(0, 1), message.substr(0, 4), message.substr(0, 10)}) {
      Session s;
      ASSERT_TRUE(runtime::write_all(browser ? s.browser_in : s.desktop, part));
      s.run();
      EXPECT_GE(s.took, limit) << browser << part.size();
      EXPECT_EQ(s.browser_got(), browser ? "" : framed(closed("unavailable"))) << browser << part.size();
      EXPECT_EQ(s.desktop_got(), "") << browser << part.size();
    }
  }
}

// Neither side has a limit before the first byte: a message and a frame
// that begin after four limits of silence are carried, and the session goes
// on until the desktop app's closed.
TEST(HostLimits, NoLimitBeforeTheFirstByte) {
  Session s;
  const std::string message = R"({"type":"request","id":1,"body":{}})";
  const std::string reply = R"({"type":"reply","id":1,"body":2})";
  s.later(s.browser_in, framed(message), 4 * limit);
  s.later(s.desktop, framed(reply), 6 * limit);
  s.later(s.desktop, framed(closed("unsupported")), 8 * limit);
  s.run();
  EXPECT_GE(s.took, 8 * limit);
  EXPECT_EQ(s.browser_got(), framed(reply) + framed(closed("unsupported")));
  EXPECT_EQ(s.desktop_got(), framed(message));
}

// A browser that stops reading its standard output: the write that does not
// finish in time ends the session, with nothing more written; what reached
// the pipe is the start of that message.
TEST(HostLimits, BrowserThatStopsReadingEndsTheSession) {
  Session s;
  const std::string first = notice(1'048'576), second = notice(1000);
  std::thread desktop([&] { runtime::write_all(s.desktop, framed(first) + framed(second)); });
  s.run();
  desktop.join();
  EXPECT_GE(s.took, limit);
  const auto capacity = static_cast<std::size_t>(::fcntl(s.browser_out, F_GETPIPE_SZ));
  const std::string got = s.browser_got();
  EXPECT_EQ(got.size(), capacity);
  EXPECT_TRUE(got == framed(first).substr(0, got.size()));
  EXPECT_EQ(s.desktop_got(), "");
}

// A desktop app that stops reading: the frame that does not go in time ends
// the session with closed unavailable to the browser.
TEST(HostLimits, DesktopThatStopsReadingIsUnavailable) {
  Session s;
  const std::string message = notice(4'194'304);
  std::thread browser([&] { runtime::write_all(s.browser_in, framed(message)); });
  s.run();
  browser.join();
  EXPECT_GE(s.took, limit);
  EXPECT_EQ(s.browser_got(), framed(closed("unavailable")));
  const std::string got = s.desktop_got();
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), message.size() + 4);
  EXPECT_TRUE(got == framed(message).substr(0, got.size()));
}

}  // namespace
}  // namespace native
