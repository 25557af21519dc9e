/*
 * Runs the server on standard input and output. serve() builds the state and repeats run(); in
 * each period the dispatcher and the change notices push lines to a queue that a separate writer
 * task drains. After a handover switch_over is tried and, if this process goes on, the input is
 * rebuilt for another period; without a handover the loop ends.
 */
#include "relay/mcp/serve.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/write.hpp>

#include "codec/utf8.h"
#include "posix/unique_fd.h"
#include "relay/runtime/oneshot.h"
#include "relay/runtime/within.h"
#include "relay/runtime/write_soon.h"

namespace mcp {

using namespace asio::experimental::awaitable_operators;

std::optional<Output> Output::open(asio::any_io_executor executor, int fd, std::chrono::steady_clock::duration limit) {
  // The duplicate gets a number of 3 or above, clear of the standard descriptors, and is closed on
  // exec. Until release() below, `copy` owns it, also when assign fails.
  posix::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!copy) return std::nullopt;
  asio::posix::stream_descriptor stream(executor);
  asio::error_code error;
  stream.assign(copy.get(), error);
  if (error) return std::nullopt;
  copy.release();  // the stream owns it now
  return Output(std::move(stream), limit);
}

asio::awaitable<bool> Output::write(std::string_view text) {
  auto error = co_await runtime::write_soon(
      stream_, std::array<asio::const_buffer, 1>{asio::buffer(text.data(), text.size())}, limit_);
  co_return !error;
}

std::optional<Resumed> resumed(asio::any_io_executor executor, const restart::Handover& handover) {
  auto input = mcp::Input::stdin(executor, handover.input);
  if (!input) return std::nullopt;
  Resumed r{std::move(*input), Lines{}};
  r.lines.replay.assign(handover.replay.begin(), handover.replay.end());
  r.lines.skipping = handover.skipping;
  return r;
}

std::size_t Output::write_now(std::string_view line) {
  asio::error_code error;
  return runtime::write_now(
      stream_, std::array<asio::const_buffer, 2>{asio::buffer(line.data(), line.size()), asio::buffer("\n", 1)}, error);
}

asio::awaitable<bool> write_lines(Output& out, std::shared_ptr<Outgoing> queue) {
  // Small lines already waiting go out in one write; a large line goes on its
  // own, so each line keeps the whole write deadline for itself.
  constexpr std::size_t joined = 65536;
  // While the writer waits for a line, a line pushed is written by its pusher
  // at once, saving the writer's turn; what the descriptor does not take is
  // queued for the writer.
  runtime::AtOnce<std::string> at_once(*queue, [&out](std::string& line) {
    // The count includes the newline. For a 10-byte line, 11 means done; 4 leaves 6 bytes to
    // queue; 10 leaves an empty string, for which the writer still adds the missing newline.
    const std::size_t sent = out.write_now(line);
    if (sent > line.size()) return true;
    line.erase(0, sent);
    return false;
  });
  std::string batch;
  std::optional<std::string> carried;
  for (;;) {
    std::optional<std::string> next = std::exchange(carried, std::nullopt);
    if (!next) {
      at_once.busy = false;
      auto popped = co_await queue->pop();
      if (!popped) co_return true;
      next = std::move(popped);
    }
    // Lines pushed from here on must queue up, since one written directly could land inside the
    // batch.
    at_once.busy = true;
    batch = std::move(*next);
    batch += '\n';
    while (batch.size() < joined) {
      auto more = queue->try_pop();
      if (!more) break;
      // One byte is kept for the newline. With 65530 bytes in the batch, a line of 5 fits and
      // fills it to 65536; a line of 6 is carried to the next round.
      if (batch.size() + more->size() >= joined) {
        carried = std::move(more);
        break;
      }
      batch += *more;
      batch += '\n';
    }
    const bool written = co_await out.write(batch);
    if (!written) co_return false;
    // clear() would keep the memory of one huge line for the rest of the period; the swap frees
    // it.
    if (batch.capacity() > (1u << 20)) std::string().swap(batch);
  }
}

// Also looks again when a tools list stored its record: a change notice that
// came while the list was being fetched is then announced too.
asio::awaitable<void> notify(std::shared_ptr<Server> server, std::shared_ptr<Outgoing> out) {
  auto& signal = server->device().signal();
  auto& lists = server->lists();
  auto seen = signal.version();
  auto listed = lists.version();
  for (;;) {
    auto woke = co_await (signal.changed(seen) || lists.changed(listed));
    if (woke.index() == 0 && !std::get<0>(woke)) co_return;  // the device signal is gone
    // Versions are taken before the values they cover, so a later change wakes the next wait.
    // Without a record there is nothing to compare; the list that stores one wakes this loop
    // again.
    seen = signal.version();
    listed = lists.version();
    const device::Signal now = signal.get();
    auto& record = server->list_record();
    if (!record || !server->session()) continue;
    // With tool_changes 4 recorded and 5 signalled, one notice goes out and the record moves to 5,
    // so waking again stays silent. The record is written before the push, because a tools list
    // may replace it while the push waits.
    if (record->tool_changes < now.tool_changes || record->connections != now.connections) {
      *record = ListRecord{now.connections, now.tool_changes, now.outdated};
      const bool queued = co_await out->push(list_changed());
      if (!queued) co_return;
    }
  }
}

asio::awaitable<void> watch_outdated(std::shared_ptr<Server> server) {
  auto& signal = server->device().signal();
  std::uint64_t acted = 0;
  for (;;) {
    auto seen = signal.version();
    const auto outdated = signal.get().outdated;
    // Starting from 0, a count already raised before this task began is acted on too. The loop
    // rereads after switches(), as the count may have moved meanwhile.
    if (outdated != acted) {
      acted = outdated;
      co_await server->switches();
      continue;
    }
    const bool changed = co_await signal.changed(seen);
    if (!changed) co_return;
  }
}

namespace {

// Branches of `||` that must not end their group when they return: after
// their work they wait until cancelled.
asio::awaitable<void> forever() {
  auto state = co_await asio::this_coro::cancellation_state;
  if (runtime::stopped(state)) co_return;
  co_await runtime::sleep_until(std::chrono::steady_clock::time_point::max());
}

asio::awaitable<void> notify_then_wait(std::shared_ptr<Server> server, std::shared_ptr<Outgoing> out) {
  // notify() returns when the signal or the queue is gone. Ending here would win the race in
  // main_branch and stop the dispatcher.
  co_await notify(server, out);
  co_await forever();
}

asio::awaitable<void> watch_then_wait(std::shared_ptr<Server> server) {
  co_await watch_outdated(server);
  co_await forever();
}

asio::awaitable<void> keep_then_wait(std::shared_ptr<device::Device> device) {
  co_await device->keep();
  co_await forever();
}

asio::awaitable<std::optional<restart::Handover>> main_branch(std::shared_ptr<Server> server,
                                                              mcp::Input& input, Lines& lines,
                                                              std::shared_ptr<Outgoing> out) {
  if (server->take_announce()) {
    const bool queued = co_await out->push(list_changed());
    if (!queued) co_return std::nullopt;
  }
  auto raced = co_await (dispatch(server, input, lines, out) || notify_then_wait(server, out) ||
                         watch_then_wait(server));
  if (raced.index() == 0) co_return std::move(std::get<0>(raced));
  co_return std::nullopt;
}

std::optional<std::string> env_text(const char* name, bool empty_counts) {
  const char* value = std::getenv(name);
  // The values read here are put into JSON, which must be UTF-8.
  if (!value || !codec::utf8::valid(value)) return std::nullopt;
  if (!*value && !empty_counts) return std::nullopt;
  return std::string(value);
}

}  // namespace

asio::awaitable<std::optional<restart::Handover>> run(std::shared_ptr<Server> server,
                                                      mcp::Input& input, Lines& lines,
                                                      Output& out) {
  auto executor = co_await asio::this_coro::executor;
  auto queue = std::make_shared<Outgoing>(executor, outgoing_room);
  auto written = std::make_shared<runtime::OneShot<bool>>(executor);
  // The writer is a task of its own and not a branch of the race, so it outlives the dispatcher
  // and can finish the queued lines. The lambda captures nothing, because the closure is gone
  // after this statement while parameters live in the coroutine frame.
  asio::co_spawn(
      executor,
      [](Output& out, std::shared_ptr<Outgoing> queue,
         std::shared_ptr<runtime::OneShot<bool>> written) -> asio::awaitable<void> {
        written->set(co_await write_lines(out, queue));
      }(out, queue, written),
      asio::detached);
  auto writer_failed = [](std::shared_ptr<runtime::OneShot<bool>> written) -> asio::awaitable<void> {
    // While the queue is open the writer ends only on a failed write, so waking here means
    // failure.
    co_await written->wait();
  };
  auto raced = co_await (main_branch(server, input, lines, queue) || writer_failed(written));
  if (raced.index() == 1) {
    queue->close();
    co_return std::nullopt;  // the writer failed: the period ends at once
  }
  auto handover = std::move(std::get<0>(raced));
  // Closing first lets the writer drain the queue and return; with the queue open, both sides
  // would wait. The handover is given up if the last lines could not be written.
  queue->close();
  auto ok = co_await written->wait();
  if (!ok || !*ok) co_return std::nullopt;
  co_return handover;
}

asio::awaitable<int> serve(Catalog catalog, std::shared_ptr<device::Device> device,
                           std::shared_ptr<restart::Restart> restart, std::optional<restart::Handover> handover) {
  auto executor = co_await asio::this_coro::executor;
  auto server = Server::serving(executor, std::move(catalog), device, restart, handover,
                                env_text("VIVIRA_CODE_SESSION_ID", false),
                                env_text("QUORVANDEL_CODEX_WAKE_SOCKET", true));
  std::optional<Resumed> state;
  if (handover) {
    state = resumed(executor, *handover);
  } else if (auto input = mcp::Input::stdin(executor)) {
    state.emplace(Resumed{std::move(*input), Lines{}});
  }
  if (!state) co_return 1;
  auto out = Output::open(executor);
  if (!out) co_return 0;  // no standard output to answer on
  for (;;) {
    auto raced = co_await (run(server, state->input, state->lines, *out) || keep_then_wait(device));
    if (raced.index() != 0) co_return 0;
    auto next = std::move(std::get<0>(raced));
    if (!next) co_return 0;
    co_await restart->switch_over(*next);
    co_await server->unswitched();
    // switch_over came back, so this process keeps serving. The old reader is destroyed before a
    // new one opens standard input; the session lives on in `server`.
    state.reset();
    state = resumed(executor, *next);
    if (!state) co_return 1;
  }
}

}  // namespace mcp
