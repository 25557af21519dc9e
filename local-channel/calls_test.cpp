#include "local-channel/calls.h"

#include <thread>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "relay/runtime/run_to_end.h"

namespace local_channel::calls {
namespace {

using frame::Answer;
using frame::ReplyError;
using nlohmann::json;

TEST(Calls, AnswersGoToTheirIds) {
  asio::io_context io;
  auto calls = std::make_shared<Calls>();
  auto one = calls->pending();
  auto two = calls->pending();
  EXPECT_EQ(one.id(), 1u);
  EXPECT_EQ(two.id(), 2u);
  calls->finish(2, json("second"));
  calls->finish(2, json("again"));  // already finished: dropped
  calls->finish(9, json("never"));  // never started: dropped
  calls->finish(1, ReplyError::Failed);
  EXPECT_EQ(std::get<json>(*runtime::run_to_end(io, two.wait())), json("second"));
  EXPECT_EQ(std::get<ReplyError>(*runtime::run_to_end(io, one.wait())), ReplyError::Failed);
}

TEST(Calls, ForgetCloseAndDrop) {
  asio::io_context io;
  auto calls = std::make_shared<Calls>();
  auto [id, receiver] = calls->start();
  calls->forget(id);
  calls->finish(id, json(1));
  EXPECT_FALSE(runtime::run_to_end(io, receiver.wait()));

  std::vector<Pending> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(calls->pending());
  calls->close();
  for (auto& p : waiting) EXPECT_FALSE(runtime::run_to_end(io, p.wait()));
  auto late = calls->pending();
  EXPECT_EQ(late.id(), 5u);  // the counter still advances
  EXPECT_FALSE(runtime::run_to_end(io, late.wait()));

  auto fresh = std::make_shared<Calls>();
  auto [kept_id, kept] = fresh->start();
  { auto dropped = fresh->pending(); }
  fresh->finish(2, json("late"));  // the dropped one's entry is gone
  fresh->finish(kept_id, json("kept"));
  EXPECT_EQ(std::get<json>(*runtime::run_to_end(io, kept.wait())), json("kept"));
}

TEST(Calls, WaiterWakesWhenTheAnswerComes) {
  asio::io_context io;
  auto calls = std::make_shared<Calls>();
  auto pending = calls->pending();
  asio::steady_timer later(io, std::chrono::milliseconds(10));
  later.async_wait([&](std::error_code) { calls->finish(1, json(42)); });
  EXPECT_EQ(std::get<json>(*runtime::run_to_end(io, pending.wait())), json(42));
  auto closing = calls->pending();
  asio::steady_timer close_later(io, std::chrono::milliseconds(10));
  close_later.async_wait([&](std::error_code) { calls->close(); });
  EXPECT_FALSE(runtime::run_to_end(io, closing.wait()));
}

// On the runtime's thread an answer resumes its waiter before finish returns;
// a cancelled waiter gets nothing at once, and its answer later is dropped.
TEST(Calls, AnswerResumesAtOnceAndCancellationEndsTheWait) {
  asio::io_context io;
  auto calls = std::make_shared<Calls>();
  auto answered = calls->pending();
  auto cancelled = calls->pending();
  std::optional<std::optional<Answer>> first, second;
  asio::cancellation_signal stop;
  asio::co_spawn(io, answered.wait(), [&](std::exception_ptr, std::optional<Answer> a) { first = std::move(a); });
  asio::co_spawn(io, cancelled.wait(),
                 asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr, std::optional<Answer> a) {
                   second = std::move(a);
                 }));
  bool resumed_in_finish = false;
  asio::post(io, [&] {
    calls->finish(answered.id(), json(7));
    resumed_in_finish = first.has_value();
    stop.emit(asio::cancellation_type::all);
  });
  io.run();
  EXPECT_TRUE(resumed_in_finish);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(std::get<json>(**first), json(7));
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  calls->finish(cancelled.id(), json(8));
}

// The answer may come from another thread just as the runtime thread starts
// to wait: the wake-up must not be lost (the wait has no limit of its own).
TEST(Calls, AnswerFromAnotherThreadIsNeverLost) {
  for (int round = 0; round < 2000; ++round) {
    asio::io_context io;
    auto calls = std::make_shared<Calls>();
    auto pending = calls->pending();
    std::optional<std::optional<Answer>> got;
    asio::co_spawn(io, pending.wait(), [&](std::exception_ptr, std::optional<Answer> a) { got = std::move(a); });
    std::thread answer([&] { calls->finish(1, json(round)); });
    io.run_for(std::chrono::seconds(2));
    answer.join();
    ASSERT_TRUE(got) << "round " << round;
    ASSERT_TRUE(*got) << "round " << round;
  }
}

// A waiter whose runtime went away first (its coroutine destroyed unfinished)
// must leave nothing behind that a later answer or close would touch.
TEST(Calls, WaiterDestroyedWithItsRuntime) {
  auto calls = std::make_shared<Calls>();
  auto first = calls->pending();
  auto second = calls->pending();
  {
    asio::io_context io;
    asio::co_spawn(io, first.wait(), asio::detached);
    asio::co_spawn(io, second.wait(), asio::detached);
    io.poll();
  }
  calls->finish(first.id(), json(1));
  calls->close();
}

}  // namespace
}  // namespace local_channel::calls
