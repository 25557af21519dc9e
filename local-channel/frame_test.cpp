#include "local-channel/frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <gtest/gtest.h>

#include "local-channel/test_run.h"

namespace local_channel::frame {
namespace {

using Socket = asio::local::stream_protocol::socket;
using testing::run;

// A connected pair: the test writes raw bytes on one end, the code under test reads the other.
struct Pair {
  asio::io_context io;
  Socket ours{io}, theirs{io};
  Pair() { asio::local::connect_pair(ours, theirs); }
  void send(const std::string& bytes) { ASSERT_EQ(::write(theirs.native_handle(), bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void end() { theirs.shutdown(Socket::shutdown_send); }
  std::string drain() {
    ours.close();
    std::string all;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(theirs.native_handle(), buffer, sizeof buffer);
      if (n <= 0) return all;
      all.append(buffer, n);
    }
  }
};

std::string le(std::uint32_t n) {
  return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

TEST(ReadFrame, EndsAndCutsShort) {
  struct Case {
    std::string bytes;
    const char* what;
  };
  // Ending before any byte is a clean end; ending inside the length or the body is not.
  for (auto [bytes, what] : {Case{"", "end"}, Case{"\x05", "eof"}, Case{std::string("\x05\x00", 2), "eof"},
                              Case{std::string("\x05\x00\x00", 3), "eof"},
                              Case{le(5) + "abc", "eof"}}) {
    Pair pair;
    pair.send(bytes);
    pair.end();
    auto result = run(pair.io, read_frame(pair.ours, 4096));
    if (std::string(what) == "end") {
      EXPECT_TRUE(std::holds_alternative<End>(result)) << bytes.size();
    } else {
      auto* error = std::get_if<FrameError>(&result);
      ASSERT_TRUE(error) << bytes.size();
      EXPECT_EQ(error->kind(), FrameError::Case::Io);
      EXPECT_EQ(error->io_error().kind, IoError::Kind::unexpected_eof);
    }
  }
}

TEST(ReadFrame, LimitIsInclusiveAndTooLargeLeavesTheBody) {
  Pair pair;
  pair.send(le(0) + le(4096) + std::string(4096, 'x') + le(4097) + "rest");
  auto empty = run(pair.io, read_frame(pair.ours, 4096));
  EXPECT_EQ(std::get<std::string>(empty), "");
  auto whole = run(pair.io, read_frame(pair.ours, 4096));
  EXPECT_EQ(std::get<std::string>(whole), std::string(4096, 'x'));
  auto big = run(pair.io, read_frame(pair.ours, 4096));
  auto& error = std::get<FrameError>(big);
  EXPECT_EQ(error.kind(), FrameError::Case::TooLarge);
  EXPECT_EQ(error.length(), 4097u);
  EXPECT_EQ(error.text(), "a frame of 4097 bytes");
  char rest[4];
  ASSERT_EQ(::read(pair.ours.native_handle(), rest, 4), 4);
  EXPECT_EQ(std::string(rest, 4), "rest");
}

TEST(ReadFrame, BodyArrivingInPieces) {
  Pair pair;
  std::thread writer([&] {
    pair.send(le(200'000).substr(0, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pair.send(le(200'000).substr(2) + std::string(100'000, 'a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pair.send(std::string(100'000, 'b'));
  });
  auto result = run(pair.io, read_frame(pair.ours, max_body));
  writer.join();
  EXPECT_EQ(std::get<std::string>(result), std::string(100'000, 'a') + std::string(100'000, 'b'));
}

TEST(WriteFrame, BytesOnTheWire) {
  Pair pair;
  EXPECT_FALSE(run(pair.io, write_frame(pair.ours, "{}")));
  EXPECT_EQ(pair.drain(), std::string("\x02\x00\x00\x00{}", 6));
}

TEST(WriteFrame, CapIsInclusiveAndRefusalWritesNothing) {
  Pair pair;
  std::string over(max_body + 1, 'x');
  auto refused = run(pair.io, write_frame(pair.ours, over));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, IoError::Kind::invalid_input);
  std::string exact(max_body, 'y');
  std::string received;
  std::thread reader([&] {
    char buffer[1 << 16];
    while (received.size() < max_body + 4) {
      ssize_t n = ::read(pair.theirs.native_handle(), buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, n);
    }
  });
  EXPECT_FALSE(run(pair.io, write_frame(pair.ours, exact)));
  reader.join();
  ASSERT_EQ(received.size(), max_body + 4);
  EXPECT_EQ(received.substr(0, 4), le(max_body));  // nothing of the refused frame came first
}

TEST(FrameError, Texts) {
  EXPECT_EQ(FrameError::malformed().text(), "a malformed frame");
  EXPECT_EQ(FrameError::io(IoError{IoError::Kind::timed_out, {}}).text(), "timed out");
}

}  // namespace
}  // namespace local_channel::frame
