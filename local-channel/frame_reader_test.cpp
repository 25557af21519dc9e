// Frame reading in blocks, over a real socket pair fed in awkward splits.
#include "local-channel/frame.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "codec/length_prefix.h"
#include "local-channel/client.h"

namespace local_channel::frame {
namespace {

using codec::length_prefix::framed;
using Reader = frame::Reader<client::ReadHalf>;

struct Read {
  std::vector<std::string> bodies;
  Reader::Next last;  // what ended the reading
};

// `out` is a plain pointer held across suspensions, so its target must outlive the coroutine; feed
// ensures that by keeping `read` on its stack until io.run() returns.
asio::awaitable<void> read_every(client::ReadHalf half, std::size_t limit, Read* out) {
  Reader frames(std::move(half));
  for (;;) {
    auto next = co_await frames.next(limit);
    auto* body = std::get_if<std::string_view>(&next);
    if (!body) {
      out->last = std::move(next);
      break;
    }
    // next yields a view, so the body is copied into a string before the following call, and the
    // checks do not depend on how long the view stays valid.
    out->bodies.emplace_back(*body);
  }
}

// Writes `bytes` to the other end in pieces of `step` bytes, then closes it.
Read feed(const std::string& bytes, std::size_t step, std::size_t limit = max_body) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  asio::io_context io;
  auto socket = std::make_shared<client::Socket>(io);
  socket->assign(asio::local::stream_protocol(), fds[0]);
  // Writing needs its own thread: bodies of megabytes can exceed what the socket buffers, and a
  // blocking write on the thread that runs `io` would then wait for a reader that never gets to
  // run. The captured references stay valid because feed joins the thread before it returns.
  std::thread writer([&, fd = fds[1]] {
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      const std::size_t n = std::min(step, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
      if (step < 4096) std::this_thread::yield();
    }
    ::close(fd);
  });
  Read read;
  asio::co_spawn(io, read_every(client::ReadHalf(socket), limit, &read), asio::detached);
  io.run();
  writer.join();
  return read;
}

TEST(FrameReader, FramesWholeSplitAndLargerThanTheBlock) {
  // With its four length bytes the 65532-byte body makes a frame of exactly 65536 bytes, and the
  // empty body is a frame that is all length.
  const std::vector<std::string> all = {"{}", "", std::string(70000, 'b'), "x", std::string(65532, 'c'),
                                        std::string(3u << 20, 'd'), "end"};
  const std::vector<std::string> small = {"{}", std::string(70000, 'b'), "x"};
  struct Case {
    const std::vector<std::string>& bodies;
    // A step of 1 << 30 sends everything in one write, 4093 lets write boundaries drift across the
    // frames, and 3 splits even the four-byte length. That last step gets the short list: its
    // 70015 bytes take 23339 writes, while `all` would need over a million.
    std::size_t step;  // bytes per write
  } cases[] = {{all, std::size_t{1} << 30}, {all, 65536}, {all, 4093}, {small, 3}};
  for (const auto& c : cases) {
    std::string bytes;
    for (const auto& b : c.bodies) bytes += framed(b);
    Read read = feed(bytes, c.step);
    EXPECT_TRUE(std::holds_alternative<End>(read.last)) << c.step;
    ASSERT_EQ(read.bodies.size(), c.bodies.size()) << c.step;
    for (std::size_t i = 0; i < c.bodies.size(); ++i) EXPECT_EQ(read.bodies[i], c.bodies[i]) << c.step << " #" << i;
  }
}

// Ending before any byte of a frame is a clean end; ending inside the length
// or the body is not, and neither is a frame over the limit.
TEST(FrameReader, CutShortOrOverTheLimitEndsTheStream) {
  // `bodies` counts the frames delivered before the end. In the second row the length bytes read
  // little-endian as 0x04000001, or 67108865, with just two body bytes behind them: TooLarge
  // rather than Io shows that the length alone decides. Strings holding zero bytes pass an
  // explicit size, since a bare literal would stop at the first zero.
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::size_t bodies;
    std::optional<FrameError::Case> error;  // nothing: a clean end
  } cases[] = {
      {"", max_body, 0, std::nullopt},
      {framed("a") + std::string("\x01\x00\x00\x04", 4) + "zz", max_body, 1, FrameError::Case::TooLarge},
      {framed("") + framed(std::string(4096, 'x')) + framed(std::string(4097, 'y')), 4096, 2,
       FrameError::Case::TooLarge},
      {framed(std::string(100000, 'q')), 99999, 0, FrameError::Case::TooLarge},
      {"\x05", max_body, 0, FrameError::Case::Io},
      {framed("a") + framed("bcdef").substr(0, 6), max_body, 1, FrameError::Case::Io},  // inside a body
      {framed("a") + std::string("\x05\x00\x00", 3), max_body, 1, FrameError::Case::Io},  // inside a length
      {framed(std::string(100000, 'q')).substr(0, 90000), max_body, 0, FrameError::Case::Io},  // a large frame
  };
  for (const auto& c : cases) {
    Read read = feed(c.bytes, 1u << 30, c.limit);
    EXPECT_EQ(read.bodies.size(), c.bodies) << c.bytes.size();
    if (!c.error) {
      EXPECT_TRUE(std::holds_alternative<End>(read.last)) << c.bytes.size();
      continue;
    }
    auto* error = std::get_if<FrameError>(&read.last);
    ASSERT_TRUE(error) << c.bytes.size();
    EXPECT_EQ(error->kind(), *c.error) << c.bytes.size();
    if (*c.error == FrameError::Case::Io) {
      EXPECT_EQ(error->io_error().kind, IoError::Kind::unexpected_eof);
    }
  }
  Read big = feed(framed("a") + framed(std::string(4097, 'y')), 1u << 30, 4096);
  EXPECT_EQ(std::get<FrameError>(big.last).length(), 4097u);
  EXPECT_EQ(std::get<FrameError>(big.last).text(), "a frame of 4097 bytes");
}

}  // namespace
}  // namespace local_channel::frame
