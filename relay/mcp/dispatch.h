// The dispatcher: reads lines, answers most messages itself in line order,
// runs "tools/call", "tools/list" and batches as tasks, cancels calls,
// refuses duplicate ids and too many pending calls, and at a program switch
// collects what a newer program needs.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>

#include "relay/mcp/stdin_reader.h"
#include "relay/mcp/lines.h"
#include "relay/mcp/server.h"
#include "relay/restart/handover.h"
#include "relay/runtime/queue.h"
#include "relay/runtime/watch.h"

namespace mcp {

inline constexpr std::size_t replay_limit = 49'152;
inline constexpr std::size_t task_limit = 16;
inline constexpr std::size_t batch_limit = 64;
inline constexpr std::size_t batch_budget = 67'108'864;

// Response lines (without their newline) on their way to standard output.
using Outgoing = runtime::Queue<std::string>;

// One call task.
struct Task {
  asio::cancellation_signal abort;
  bool starting = true;  // still inside the dispatcher's first run of it
  bool finished = false;
  bool aborted = false;
  std::optional<Answer> early;  // the answer when it finished while starting
  std::optional<std::pair<std::uint64_t, std::string>> handed;
};

// The calls in flight of one serve period. Dropping it aborts every task.
struct Work {
  explicit Work(asio::any_io_executor executor);
  ~Work();
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  std::vector<std::pair<std::uint64_t, std::string>> finished;  // handed-over calls (tag, line)
  std::list<std::shared_ptr<Task>> tasks;
  std::vector<std::pair<json, std::shared_ptr<Task>>> in_flight;
  std::shared_ptr<runtime::Watch<std::uint64_t>> ended;  // bumped as each task ends

  // Collects the pairs of finished tasks and forgets their ids.
  void settle();
  void abort(Task& task);
  // The tasks that count toward the limit: an aborted one no longer does,
  // even before it has wound down.
  std::size_t counted() const;
  std::shared_ptr<Task> flying(const json& id) const;
};

// A message's answer: a batch by batch_response, anything else by Server::answer.
asio::awaitable<Answer> respond(std::shared_ptr<Server> server, json message, bool replay);
asio::awaitable<std::optional<std::string>> batch_response(std::shared_ptr<Server> server, json batch);

// Runs until the end of input (nothing) or a prepared switch (the handover).
asio::awaitable<std::optional<restart::Handover>> dispatch(std::shared_ptr<Server> server,
                                                           mcp::Input& input, Lines& lines,
                                                           std::shared_ptr<Outgoing> out);

}  // namespace mcp
