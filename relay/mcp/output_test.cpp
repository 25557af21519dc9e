// Standard output's write rule in process, with a short limit in place of 30 s.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "posix/unique_fd.h"
#include "relay/mcp/serve.h"
#include "relay/runtime/run_to_end.h"

namespace {

using namespace std::chrono_literals;

TEST(McpOutputWrite, WhatTheReaderDoesNotTakeMustGoWithinTheLimit) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix::UniqueFd read_end(fds[0]), write_end(fds[1]);
  asio::io_context io;
  auto out = mcp::Output::open(io.get_executor(), write_end.get(), 50ms);
  ASSERT_TRUE(out);
  // A line the pipe takes at once needs no reader; one larger than the pipe
  // must be read within the limit, and nobody reads here.
  EXPECT_TRUE(runtime::run_to_end(io, out->write("{}\n")));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(runtime::run_to_end(io, out->write(std::string(4u << 20, 'x'))));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 10s);
  char got[3];
  ASSERT_EQ(::read(read_end.get(), got, 3), 3);
  EXPECT_EQ(std::string(got, 3), "{}\n");
}

}  // namespace
