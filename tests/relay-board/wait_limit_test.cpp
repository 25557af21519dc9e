// The hook role's "wait", run in this process with a short wait limit: the
// limit counts from the program's start and ends the wait with status 0 and
// no confirmation.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "relay/hook/hook.h"
#include "tests/testkit/process.h"
#include "tests/testkit/standin.h"

namespace relay_board_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(HookWait, EndsAtTheWaitLimitCountedFromTheStart) {
  testkit::TempDir home;
  testkit::Standin desktop(home.path(), R"({"on_request":[{"body":{"held":{}}}]})");
  ::setenv("HOME", home.path().c_str(), 1);
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string input = R"({"session_id":"s","cwd":"/p"})";
  ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);
  ASSERT_EQ(::dup2(in[0], STDIN_FILENO), STDIN_FILENO);
  ::close(in[0]);

  asio::io_context runtime;
  // Stops a run that outlives its limit, so that the fault fails the test instead of hanging it.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, 8s, [&] { return done; })) runtime.stop();
  });
  const auto started = Clock::now() - 1s;
  const int status = hook::run(runtime, "wait", started, std::nullopt, {.answer = 3s, .wait = 4s});
  const auto took = Clock::now() - started;
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  guard.join();
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, 4s);
  EXPECT_LT(took, 4800ms);
  auto frames = desktop.frames(3, 1s);
  ASSERT_EQ(frames.size(), 2u);  // the hello and the request: no "printed" notice
  EXPECT_EQ(frames[1], R"({"type":"request","id":1,"body":{"hook":{"cwd":"/p","event":"wait","session":"s","stopActive":false,"subagent":false}}})");
}

}  // namespace
}  // namespace relay_board_test
