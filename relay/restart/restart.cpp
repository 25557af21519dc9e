#include "relay/restart/restart.h"

#include "relay/restart/replace.h"
#include "relay/runtime/waker.h"

#include <asio/this_coro.hpp>

namespace restart {

Restart::Restart(asio::any_io_executor executor, Program program, runtime::StdFlags flags, ProbeLimits limits)
    : program_(std::move(program)),
      flags_(flags),
      limits_(limits),
      switch_request_(executor, false),
      lock_(executor) {}

// A caller that is cancelled gets its waits ended, and a co_await after that
// throws: each public wait below ends then with its "nothing happened" value.
asio::awaitable<bool> Restart::ready() {
  try {
    co_return co_await probe_unless_known();
  } catch (...) {
    co_return false;  // abandoned: a probe child was killed and reaped, no verdict kept
  }
}

asio::awaitable<void> Restart::failed() {
  try {
    co_await forget_acceptance();
  } catch (...) {
  }
}

asio::awaitable<void> Restart::switch_over(Handover handover) {
  try {
    co_await replace_if_ready(std::move(handover));
  } catch (...) {
  }
}

asio::awaitable<bool> Restart::probe_unless_known() {
  if (!program_.path()) co_return false;
  // Held until the verdict: one probe at a time, later callers reuse it.
  auto guard = co_await lock_.lock();
  if (!guard) co_return false;
  auto now = Stamp::of(*program_.path());
  if (!now) co_return false;
  if (auto probed = program_.probed(); probed && probed->first == *now) {
    if (probed->second && !switch_request_.get()) switch_request_.set(true);
    co_return probed->second;
  }
  bool accepted;
  {
    auto running = program_.running();
    accepted = co_await probe(*program_.path(), limits_);
    // An abandoned probe (its child is killed and reaped) leaves no verdict.
    if (runtime::stopped(co_await asio::this_coro::cancellation_state)) co_return false;
    program_.store(*now, accepted);  // the stamp taken before the probe
  }
  if (accepted && !switch_request_.get()) switch_request_.set(true);
  co_return accepted;
}

asio::awaitable<void> Restart::forget_acceptance() {
  auto guard = co_await lock_.lock();
  if (!guard) co_return;
  if (auto probed = program_.probed()) program_.store(probed->first, false);
  if (switch_request_.get()) switch_request_.set(false);
}

asio::awaitable<void> Restart::replace_if_ready(Handover handover) {
  auto guard = co_await lock_.lock();
  if (!guard) co_return;
  auto probed = program_.probed();
  if (!probed || !probed->second || !program_.path()) co_return;
  if (handover.estimate() > handover_limit) co_return;
  std::string text = handover.encode();
  if (text.size() > handover_limit) co_return;
  auto now = Stamp::of(*program_.path());
  if (!now || *now != probed->first) co_return;  // changed again since the probe
  replace(*program_.path(), text, flags_);
  // Still here: the exec failed; the serve loop gives the switch up.
}

}  // namespace restart
