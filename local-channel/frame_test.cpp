#include "local-channel/frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <gtest/gtest.h>

#include "codec/length_prefix.h"
#include "relay/runtime/run_to_end.h"

namespace local_channel::frame {
namespace {

using Socket = asio::local::stream_protocol::socket;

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
  auto head = codec::length_prefix::encode(n);
  return std::string(reinterpret_cast<const char*>(head.data()), head.size());
}

TEST(WriteFrame, BytesOnTheWire) {
  Pair pair;
  EXPECT_FALSE(runtime::run_to_end(pair.io, write_frame(pair.ours, "{}")));
  EXPECT_EQ(pair.drain(), std::string("\x02\x00\x00\x00{}", 6));
}

TEST(WriteFrame, CapIsInclusiveAndRefusalWritesNothing) {
  Pair pair;
  std::string over(max_body + 1, 'x');
  auto refused = runtime::run_to_end(pair.io, write_frame(pair.ours, over));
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
  EXPECT_FALSE(runtime::run_to_end(pair.io, write_frame(pair.ours, exact)));
  reader.join();
  ASSERT_EQ(received.size(), max_body + 4);
  EXPECT_EQ(received.substr(0, 4), le(max_body));  // nothing of the refused frame came first
}

// A frame the stream takes only in part is finished within the write limit,
// here a short one: nobody reads the other end.
TEST(WriteFrame, WhatIsNotTakenAtOnceMustGoWithinTheLimit) {
  Pair pair;
  std::string body(8u << 20, 'z');
  auto failed = runtime::run_to_end(pair.io, write_frame(pair.ours, body, max_body, std::chrono::milliseconds(50)));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, IoError::Kind::timed_out);
}

TEST(FrameError, Texts) {
  EXPECT_EQ(FrameError::malformed().text(), "a malformed frame");
  EXPECT_EQ(FrameError::io(IoError{IoError::Kind::timed_out, {}}).text(), "timed out");
}

}  // namespace
}  // namespace local_channel::frame
