/*
 * Checks both ways of reading input, the thread behind Input::start and the event loop behind
 * Input::watch, mostly over a real pipe. The number of bytes still in the pipe shows how far the
 * reader has read, which is how the tests prove that it does not read ahead too far or after a
 * stop. take() drives the consumer's side on the io_context. The thread runs on its own, so the
 * tests wait for it to reach a known state before they check or write more.
 */
#include "relay/mcp/stdin_reader.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "relay/runtime/run_to_end.h"

namespace {

using mcp::Input;
using mcp::InputSource;
using namespace std::chrono_literals;

struct Pipe {
  int read = -1, write = -1;
  // The capacity is raised to 1 MiB because put() writes from the test's own thread and would
  // block on a full pipe; the largest input here is 200,000 bytes.
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
    ::fcntl(write, F_SETPIPE_SZ, 1 << 20);
  }
  ~Pipe() {
    close_write();
    ::close(read);
  }
  void put(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(write, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  // Resetting to -1 lets a test close early to signal the end of input, and the destructor call
  // this again without closing a reused descriptor.
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // FIONREAD counts the unread bytes without taking them.
  int waiting() const {
    int n = 0;
    ::ioctl(read, FIONREAD, &n);
    return n;
  }
  // Until the reader thread has taken the pipe down to `left` bytes (or a few seconds passed).
  void drained_to(int left) const {
    // At most 500 sleeps of 10 ms, about 5 seconds. Running out of time is not reported here, so a
    // caller that depends on the level checks it afterwards.
    for (int i = 0; i < 500 && waiting() != left; ++i) std::this_thread::sleep_for(10ms);
  }
};

using runtime::run_to_end;

// Fills until `n` bytes came (or the end), consuming them.
std::string take(asio::io_context& io, Input& in, std::size_t n) {
  return run_to_end(io, [](Input& in, std::size_t n) -> asio::awaitable<std::string> {
    std::string got;
    while (got.size() < n) {
      auto view = co_await in.poll_fill_buf();
      if (!view || view->empty()) break;
      // Takes no more than is still wanted; the rest of the chunk stays in the reader for the next
      // call.
      std::size_t used = std::min(view->size(), n - got.size());
      got.append(view->substr(0, used));
      in.consume(used);
    }
    co_return got;
  }(in, n));
}

TEST(StdinReader, PendingBytesFirstAndAtMostTwoChunksAhead) {
  asio::io_context io;
  Pipe pipe;
  std::string data(200000, '\0');
  // The period 23 does not divide 65536, so each chunk starts at a different letter (the second at
  // 'j') and swapped or lost chunks would not compare equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  pipe.put(data);
  auto in = Input::start(io.get_executor(), "abc", InputSource{pipe.read});
  ASSERT_TRUE(in);
  // Two chunks are 131,072 bytes, which leaves 68,928 in the pipe.
  pipe.drained_to(200000 - 2 * 65536);
  EXPECT_EQ(in->room_for_test(), 0u);  // two reads, then it waits for room
  EXPECT_EQ(pipe.waiting(), 200000 - 2 * 65536);

  EXPECT_EQ(take(io, *in, 3), "abc");
  EXPECT_EQ(in->room_for_test(), 0u);  // the pending bytes return no room
  EXPECT_EQ(pipe.waiting(), 200000 - 2 * 65536);

  EXPECT_EQ(take(io, *in, 65536), data.substr(0, 65536));
  EXPECT_EQ(in->room_for_test(), 0u);  // used up, but more not yet asked for
  EXPECT_EQ(pipe.waiting(), 200000 - 2 * 65536);

  // Asking for one more byte makes poll_fill_buf() find the first chunk used up and return its
  // room, so the thread reads a third chunk and 3,392 bytes remain.
  EXPECT_EQ(take(io, *in, 1), data.substr(65536, 1));
  pipe.drained_to(200000 - 3 * 65536);
  EXPECT_EQ(pipe.waiting(), 200000 - 3 * 65536);

  pipe.close_write();
  // The count is larger than the 134,463 bytes left, so take() ends on the empty view that marks
  // the end of input.
  EXPECT_EQ(take(io, *in, 1 << 20), data.substr(65537));
  auto end = run_to_end(io, in->poll_fill_buf());
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->empty());  // end of input once everything was used
}

TEST(StdinReader, StopGivesBackUnusedBytesInOrder) {
  asio::io_context io;
  Pipe pipe;
  auto in = Input::start(io.get_executor(), "", InputSource{pipe.read});
  ASSERT_TRUE(in);
  std::string first(100, 'x');
  // Marks the first byte that stays unused, so a result shifted by one would show.
  first[10] = 'Y';
  pipe.put(first);
  auto view = run_to_end(io, in->poll_fill_buf());
  ASSERT_TRUE(view);
  ASSERT_EQ(view->size(), 100u);
  in->consume(10);
  pipe.put("tail");
  // The thread must have read "tail" before the next write; otherwise one read could take both.
  // The first chunk is still held and "tail" uses the second room, so nothing after it is read.
  pipe.drained_to(0);
  pipe.put("left in the pipe");
  EXPECT_EQ(in->room_for_test(), 0u);  // no room left for it: never read
  auto rest = in->stop();
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, first.substr(10) + "tail");
  EXPECT_EQ(pipe.waiting(), 16);
}

TEST(StdinReader, StopWakesAThreadWaitingForInput) {
  asio::io_context io;
  Pipe pipe;
  auto in = Input::start(io.get_executor(), "pending", InputSource{pipe.read});
  ASSERT_TRUE(in);
  // The wait is counted just before poll is entered. A wake sent in between is not lost, since it
  // stays readable on the wake socket.
  ASSERT_TRUE(in->waited_for_test(1, 5s));  // the thread now waits in poll
  auto rest = in->stop();
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "pending");
  pipe.put("later");
  EXPECT_EQ(pipe.waiting(), 5);  // nothing read after the stop
  // A finished reader reports the end of input instead of waiting for a chunk that cannot come.
  auto after = run_to_end(io, in->poll_fill_buf());
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());
}

TEST(StdinReader, WithoutADuplicateItReadsButCannotStop) {
  asio::io_context io;
  Pipe pipe;
  // The thread reads this descriptor itself and may still be in a read when
  // the test ends: give it one of its own, left open.
  auto in = Input::start(io.get_executor(), "", InputSource{::dup(pipe.read), false});
  ASSERT_TRUE(in);
  pipe.put("hello");
  EXPECT_EQ(take(io, *in, 5), "hello");
  // Since "hello" has arrived, the thread has already marked itself as blocking, so stop() refuses
  // and leaves it running.
  EXPECT_FALSE(in->stop());
  pipe.put(" again");  // still running unchanged
  EXPECT_EQ(take(io, *in, 6), " again");
  pipe.close_write();  // lets the detached thread finish its read
}

TEST(StdinReader, ACancelledWaitLosesNothing) {
  asio::io_context io;
  Pipe pipe;
  auto in = Input::start(io.get_executor(), "", InputSource{pipe.read});
  ASSERT_TRUE(in);
  using namespace asio::experimental::awaitable_operators;
  auto raced = run_to_end(io, [](Input& in) -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 30ms);
    auto r = co_await (in.poll_fill_buf() || timer.async_wait(asio::use_awaitable));
    // Index 1 means the timer finished first and the wait for input was cancelled.
    co_return r.index() == 1;
  }(*in));
  EXPECT_TRUE(raced);
  pipe.put("after the race");
  EXPECT_EQ(take(io, *in, 14), "after the race");
}

TEST(StdinReader, OnTheLoopReadsAsAskedAndStopGivesBackTheRestWithTheFlags) {
  asio::io_context io;
  Pipe pipe;
  // The status flags belong to the open file description, which the reader's duplicate shares, so
  // a change made through the duplicate would show here.
  const int before = ::fcntl(pipe.read, F_GETFL);
  auto in = Input::watch(io.get_executor(), "pending|", pipe.read);
  ASSERT_TRUE(in);
  EXPECT_EQ(::fcntl(pipe.read, F_GETFL), before);  // no O_NONBLOCK on the shared description
  pipe.put("first line\nsecond");
  // Eight pending bytes and then six of the 17-byte chunk, which leaves the 11 bytes seen next.
  EXPECT_EQ(take(io, *in, 14), "pending|first ");
  auto view = run_to_end(io, in->poll_fill_buf());
  ASSERT_TRUE(view);
  EXPECT_EQ(*view, "line\nsecond");
  in->consume(5);
  pipe.put("never read");  // the reader takes a chunk only when asked
  auto rest = in->stop();
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "second");
  EXPECT_EQ(pipe.waiting(), 10);
  EXPECT_EQ(::fcntl(pipe.read, F_GETFL), before);
  auto after = run_to_end(io, in->poll_fill_buf());
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());
}

TEST(StdinReader, OnTheLoopAnInterruptOrACancelLosesNothingAndTheEndIsEmpty) {
  asio::io_context io;
  Pipe pipe;
  auto in = Input::watch(io.get_executor(), "", pipe.read);
  ASSERT_TRUE(in);
  using namespace asio::experimental::awaitable_operators;
  auto raced = run_to_end(io, [](Input& in) -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 30ms);
    auto r = co_await (in.poll_fill_buf() || timer.async_wait(asio::use_awaitable));
    co_return r.index() == 1;
  }(*in));
  EXPECT_TRUE(raced);
  // The flag is kept until a poll that finds nothing to read uses it up, so it ends one wait only.
  in->interrupt();  // no one waits: the next wait ends at once
  auto interrupted = run_to_end(io, in->poll_fill_buf());
  EXPECT_FALSE(interrupted);
  auto woken = run_to_end(io, [](Input& in) -> asio::awaitable<bool> {
    // Posted, so it runs once the coroutine is suspended in its wait; this covers cancelling a
    // wait in progress, unlike the interrupt above.
    asio::post(co_await asio::this_coro::executor, [&in] { in.interrupt(); });
    auto view = co_await in.poll_fill_buf();
    co_return !view.has_value();
  }(*in));
  EXPECT_TRUE(woken);
  pipe.put("after the race");
  pipe.close_write();
  EXPECT_EQ(take(io, *in, 1 << 20), "after the race");
  auto end = run_to_end(io, in->poll_fill_buf());
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->empty());
}

TEST(StdinReader, OnlyPipesAndSocketsAreReadOnTheLoop) {
  asio::io_context io;
  char name[] = "/tmp/qv-stdin-XXXXXX";
  // A regular file, unlinked at once so that nothing is left behind; the open descriptor keeps
  // working.
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  EXPECT_FALSE(Input::watch(io.get_executor(), "", file));
  ::close(file);
  // A socket is read by recv rather than the pipe's preadv2, so it is tried separately.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  auto in = Input::watch(io.get_executor(), "", pair[0]);
  ASSERT_TRUE(in);
  ASSERT_EQ(::write(pair[1], "x\n", 2), 2);
  EXPECT_EQ(take(io, *in, 2), "x\n");
  // The reader closes only its own duplicate; both ends of the pair remain the test's to close.
  in.reset();
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
