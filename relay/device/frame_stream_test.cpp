// Frame reading in blocks, over a real socket pair fed in awkward splits.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "relay/device/frame_stream.h"

namespace device {
namespace {

// Prefixes the body with its size as four bytes, lowest first: 70000 is 0x11170, so its frame
// starts 70 11 01 00.
std::string framed(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
  return out + body;
}

struct Read {
  std::vector<std::string> bodies;
  bool ended = false;  // next() gave nothing at last
};

// The reader is taken by value so that it lives in the coroutine's own frame for as long as
// `frames`, which only holds a reference to it.
asio::awaitable<void> read_every(local_channel::client::ReadHalf reader, Read* out) {
  FrameStream frames(reader);
  for (;;) {
    auto body = co_await frames.next();
    if (!body) break;
    // Copied at once, since the view is valid only until the next call.
    out->bodies.emplace_back(*body);
  }
  out->ended = true;
}

// Writes `bytes` to the other end in pieces of `step` bytes, then closes it.
Read feed(const std::string& bytes, std::size_t step) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  asio::io_context io;
  auto socket = std::make_shared<local_channel::client::Socket>(io);
  socket->assign(asio::local::stream_protocol(), fds[0]);
  // A thread of its own does the writing: a socket buffer is finite, so writing megabytes before
  // io.run() reads could block for good. It uses `bytes` by reference, which holds because feed()
  // joins it before returning.
  std::thread writer([&, fd = fds[1]] {
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      const std::size_t n = std::min(step, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
      if (step < 4096) std::this_thread::yield();
    }
    ::close(fd);
  });
  Read read;
  asio::co_spawn(io, read_every(local_channel::client::ReadHalf(socket), &read), asio::detached);
  io.run();
  writer.join();
  return read;
}

TEST(FrameStream, FramesWholeSplitAndLargerThanTheBlock) {
  // 65532 bytes plus the 4-byte length fill the block of 65536 exactly; 70000 and 3 MiB do not fit
  // in it. The empty body must still come back as a body, not as the end.
  const std::vector<std::string> all = {"{}", "", std::string(70000, 'b'), "x", std::string(65532, 'c'),
                                        std::string(3u << 20, 'd'), "end"};
  // Used with 3-byte writes, where even a length arrives in two pieces.
  const std::vector<std::string> small = {"{}", std::string(70000, 'b'), "x"};
  struct Case {
    const std::vector<std::string>& bodies;
    std::size_t step;  // bytes per write
  } cases[] = {{all, std::size_t{1} << 30}, {all, 65536}, {all, 4093}, {small, 3}};
  for (const auto& c : cases) {
    std::string bytes;
    for (const auto& b : c.bodies) bytes += framed(b);
    Read read = feed(bytes, c.step);
    EXPECT_TRUE(read.ended);
    ASSERT_EQ(read.bodies.size(), c.bodies.size()) << c.step;
    for (std::size_t i = 0; i < c.bodies.size(); ++i) EXPECT_EQ(read.bodies[i], c.bodies[i]) << c.step << " #" << i;
  }
}

// A whole frame before the damage must still be delivered. In the second case 4 length bytes and 2
// of 5 body bytes arrive; in the last, 89996 of 100000 body bytes.
TEST(FrameStream, OverTheLimitOrCutShortEndsTheStream) {
  struct Case {
    std::string bytes;
    std::size_t bodies;
  } cases[] = {
      {framed("a") + std::string("\x01\x00\x00\x04", 4) + "zz", 1},  // 64 MiB + 1 announced
      {framed("a") + framed("bcdef").substr(0, 6), 1},             // the stream ends inside a frame
      {framed("a") + "\x05\x00", 1},                                 // ... inside a length
      {framed(std::string(100000, 'q')).substr(0, 90000), 0},        // ... inside a large frame
  };
  for (const auto& c : cases) {
    Read read = feed(c.bytes, 1u << 30);
    EXPECT_TRUE(read.ended);
    EXPECT_EQ(read.bodies.size(), c.bodies);
  }
}

}  // namespace
}  // namespace device
