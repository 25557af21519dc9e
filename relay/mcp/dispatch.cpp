/*
 * Reads the client's messages line by line and sees that each is answered. Tool calls, tool lists
 * and batches run as coroutines of their own, tracked in Work, while other messages are answered
 * before the next line is read. When a switch to a newer program is requested, a watcher
 * interrupts the wait for input; the loop then lets running tasks end and gathers the unhandled
 * lines and bytes, in order, into a Handover. End of input finishes without one.
 */
#include "relay/mcp/dispatch.h"

#include <algorithm>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "codec/json_scan.h"
#include "codec/strict_json.h"
#include "relay/runtime/waker.h"
#include "relay/runtime/within.h"

namespace mcp {

// `ended` counts finished tasks; the loop waits on it during a switch. It is shared because a
// task's completion handler may run after Work is gone.
Work::Work(asio::any_io_executor executor)
    : ended(std::make_shared<runtime::Watch<std::uint64_t>>(executor, 0)) {}

// Leaving the loop for any reason cancels what still runs; each task's coroutine holds its own
// reference to the Task.
Work::~Work() {
  for (auto& task : tasks) abort(*task);
}

void Work::abort(Task& task) {
  if (task.finished || task.aborted) return;
  // Set before the signal, since cancelling may resume the task at once and run_task() checks the
  // mark to drop its answer.
  task.aborted = true;
  task.abort.emit(asio::cancellation_type::all);
}

// Removes finished tasks and keeps the lines they handed over, except those of aborted calls,
// which must not be run again. To be called before counted() is relied on, because finished tasks
// count until they are removed.
void Work::settle() {
  for (auto it = tasks.begin(); it != tasks.end();) {
    if (!(*it)->finished) {
      ++it;
      continue;
    }
    if ((*it)->handed && !(*it)->aborted) finished.push_back(std::move(*(*it)->handed));
    it = tasks.erase(it);
  }
  std::erase_if(in_flight, [](const auto& entry) { return entry.second->finished; });
}

// Aborted tasks give up their place at once, even while they wind down.
std::size_t Work::counted() const {
  return static_cast<std::size_t>(std::ranges::count_if(tasks, [](const auto& task) { return !task->aborted; }));
}

// Skips finished tasks, so an ID is free again as soon as its call has ended, even before
// settle().
std::shared_ptr<Task> Work::flying(const json& id) const {
  for (const auto& [key, task] : in_flight)
    if (!task->finished && same_id(key, id)) return task;
  return nullptr;
}

// Answers the elements one after another and joins the texts into one array. A fault of the batch
// as a whole gives a single error with a null ID instead; nothing comes back when no element has
// an answer.
asio::awaitable<std::optional<std::string>> batch_response(std::shared_ptr<Server> server, json batch) {
  const auto& session = server->session();
  if (!session || session->protocol_version != "2025-03-26")
    co_return error(nullptr, -32600, "Batch unsupported at this revision");
  if (batch.empty()) co_return error(nullptr, -32600, "Invalid request");
  if (batch.size() > batch_limit) co_return error(nullptr, -32600, "Batch too large");
  std::vector<const json*> ids;
  for (const auto& element : batch) {
    if (!element.is_object()) continue;
    auto id = element.find("id");
    if (id == element.end()) continue;
    // Compares each ID with all earlier ones, which stays cheap because the size was limited
    // above. The pointers lead into `batch`, so they serve only until the elements are moved out
    // below.
    for (const json* seen : ids)
      if (same_id(*seen, *id)) co_return error(nullptr, -32600, "Duplicate request ID");
    ids.push_back(&*id);
  }
  std::size_t remaining = batch_budget;
  std::string out = "[";
  bool any = false;
  for (auto& element : batch) {
    // An aborted batch sends nothing more: the desktop app must not act for a client that is gone.
    if (runtime::stopped(co_await asio::this_coro::cancellation_state)) co_return std::nullopt;
    Answer answer = co_await server->answer(std::move(element), false);
    auto* text = std::get_if<std::string>(&answer);
    if (!text) continue;
    // Each answer costs its size plus one byte for a separator. With 10 left, a 4-byte answer
    // leaves 5, so the next may have at most 4. Refusing an equal size keeps the unsigned
    // subtraction from wrapping.
    if (text->size() >= remaining) co_return error(nullptr, -32603, "Batch response too large");
    remaining -= text->size() + 1;
    if (any) out += ',';
    out += *text;
    any = true;
  }
  // A batch of notifications alone gets no reply, not an empty array.
  if (!any) co_return std::nullopt;
  out += ']';
  co_return out;
}

asio::awaitable<Answer> respond(std::shared_ptr<Server> server, json message, bool replay) {
  if (message.is_array()) {
    auto text = co_await batch_response(server, std::move(message));
    if (text) co_return std::move(*text);
    co_return std::monostate{};
  }
  co_return co_await server->answer(std::move(message), replay);
}

namespace {

// Past this size a call's arguments are checked in place and carried as their
// text, never as a tree (which costs tens of times the text).
constexpr std::size_t lift_from = 65'536;

// Where the arguments of a "tools/call" line lie: exactly one "method" that is
// "tools/call", one "params" and in it one "arguments" object. Nothing for any
// other line, which is read as a tree as usual.
std::optional<std::pair<std::size_t, std::size_t>> arguments_span(std::string_view line) {
  codec::json_scan::Scanner s(line, {.max_depth = 128, .finite_numbers = true});
  int methods = 0, params = 0, arguments = 0;
  bool call = false;
  std::size_t start = 0, end = 0;
  std::string key, inner, word;
  s.blanks();
  bool ok = s.object(0, &key, [&](const std::string& name) {
    if (name == "method") {
      ++methods;
      // A method that is not a string is still counted, and `call` stays false.
      if (s.current() != '"') return s.value(1);
      if (!s.string(&word)) return false;
      call = word == "tools/call";
      return true;
    }
    if (name != "params") return s.value(1);
    // Returning false ends the scan, and the line is then read as a tree.
    if (++params > 1 || s.current() != '{') return false;
    return s.object(1, &inner, [&](const std::string& member) {
      if (member != "arguments") return s.value(2);
      if (++arguments > 1 || s.current() != '{') return false;
      // The offsets enclose the object with its braces. In
      // {"method":"tools/call","params":{"arguments":{"a":1}}} start is 45 and end is 52.
      start = s.offset();
      if (!s.value(2)) return false;
      end = s.offset();
      return true;
    });
  });
  s.blanks();
  // Judged only after the whole line, because "params" may stand before "method".
  if (!ok || !s.at_end() || methods != 1 || !call || params != 1 || arguments != 1) return std::nullopt;
  return std::pair{start, end};
}

// The strict reading of a line. A large call's arguments that are strict JSON
// (no repeated key at any depth) are not built: the message holds their text
// as a binary value in their place, and the line is let go.
codec::strict_json::Parsed read_line(std::string& line) {
  const codec::strict_json::Limits limits{128, true};
  if (line.size() < lift_from) return codec::strict_json::parse(line, limits);
  const auto span = arguments_span(line);
  if (!span) return codec::strict_json::parse(line, limits);
  const std::string_view text = std::string_view(line).substr(span->first, span->second - span->first);
  // A true result means a problem was found; the full parse then decides on the line as it would
  // for a small one. The depth is 126 because the arguments lie two levels inside a message
  // limited to 128.
  if (codec::strict_json::check(text, {.depth = 126, .repeated_keys = false})) return codec::strict_json::parse(line, limits);
  // Copied before the line is freed, as `text` is a view into it.
  json::binary_t raw(std::vector<std::uint8_t>(text.begin(), text.end()));
  // The "{}" keeps the rest valid JSON and holds the place where the binary value goes.
  std::string rest = line.substr(0, span->first) + "{}" + line.substr(span->second);
  std::string().swap(line);
  auto parsed = codec::strict_json::parse(rest, limits);
  if (auto* message = std::get_if<json>(&parsed)) (*message)["params"]["arguments"] = json::binary(std::move(raw));
  return parsed;
}

bool is_text(const json& message, const char* key, std::string_view word) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == word;
}

// Runs one message to its answer. Text goes to the client, a handed-over call leaves its line with
// its tag for the next program, and an aborted task leaves nothing.
asio::awaitable<void> run_task(std::shared_ptr<Server> server, std::shared_ptr<Task> task,
                               std::shared_ptr<Outgoing> out, json message, std::string line, std::uint64_t tag,
                               bool replay) {
  Answer answer = co_await respond(server, std::move(message), replay);
  if (task->aborted) co_return;
  // Still starting means the answer came before co_spawn returned. It is left in `early` for the
  // loop to deal with.
  if (task->starting) {
    if (std::holds_alternative<HandedOver>(answer)) task->handed.emplace(tag, std::move(line));
    task->early = std::move(answer);
    co_return;
  }
  if (auto* text = std::get_if<std::string>(&answer)) {
    co_await out->push(std::move(*text));
  } else if (std::holds_alternative<HandedOver>(answer)) {
    task->handed.emplace(tag, std::move(line));
  }
}

}  // namespace

namespace {

constexpr std::uint64_t fair_turn = 32;

// One watcher for the whole period rather than a race around every line: a
// switch request ends the wait for input, and the loop then prepares it.
asio::awaitable<void> interrupt_on_switch(runtime::Watch<bool>& request, mcp::Input& input) {
  for (;;) {
    const bool asked = co_await request.wait_for([](bool asked) { return asked; });
    if (!asked) break;
    input.interrupt();
    // Waits for the request to be withdrawn before listening again; otherwise the same request
    // would interrupt the input over and over.
    const bool dropped = co_await request.wait_for([](bool asked) { return !asked; });
    if (!dropped) break;
  }
  auto state = co_await asio::this_coro::cancellation_state;
  if (runtime::stopped(state)) co_return;
  // Returning would win the race in dispatch() and cancel the line loop, so this sleeps until it
  // is cancelled itself.
  co_await runtime::sleep_until(std::chrono::steady_clock::time_point::max());
}

// Gives a Handover when the switch goes ahead and nothing at the end of input. Only this loop adds
// tasks, so the set cannot grow while it waits for them.
asio::awaitable<std::optional<restart::Handover>> dispatch_lines(std::shared_ptr<Server> server,
                                                                 mcp::Input& input, Lines& lines,
                                                                 std::shared_ptr<Outgoing> out) {
  auto executor = co_await asio::this_coro::executor;
  Work work(executor);
  std::uint64_t count = 0;
  auto& request = server->restart().switch_request();
  for (;;) {
    if (request.get()) {
      // A newer program was accepted: stop reading, let the calls end, and
      // collect what it needs.
      auto unread = input.stop();
      for (auto& task : work.tasks) {
        while (!task->finished) {
          // The version is read before `finished` is checked again: a task that ends after this
          // moves the version on, so its end is not missed.
          auto seen = work.ended->version();
          if (task->finished) break;
          co_await work.ended->changed(seen);
        }
      }
      work.settle();
      work.in_flight.clear();
      std::stable_sort(work.finished.begin(), work.finished.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<std::string> handed;
      for (auto& [tag, line] : work.finished) handed.push_back(std::move(line));
      work.finished.clear();
      // Without the unread input there is no switch, and this program carries on. The lines go
      // back to the front of the replay queue, last one first: handed A and B, taken C and queued
      // D are read again as A, B, C, D.
      if (!unread) {
        co_await server->unswitched();
        if (lines.ready && std::holds_alternative<std::string>(*lines.ready)) {
          lines.replay.push_front(std::get<std::string>(std::move(*lines.ready)));
          lines.ready.reset();
        }
        for (auto it = handed.rbegin(); it != handed.rend(); ++it) lines.replay.push_front(std::move(*it));
        continue;
      }
      // A line already taken but not handled goes first among the unhandled.
      if (lines.ready) {
        if (auto* line = std::get_if<std::string>(&*lines.ready)) {
          handed.push_back(std::move(*line));
        } else if (std::holds_alternative<TooLong>(*lines.ready)) {
          co_await out->push(error(nullptr, -32600, "Message too long"));
        }
        lines.ready.reset();
      }
      // Queued lines follow the one already taken, keeping the order in which they would have been
      // handled.
      for (auto& line : lines.replay) handed.push_back(std::move(line));
      lines.replay.clear();
      std::string bytes = std::move(lines.partial);
      lines.partial.clear();
      // The partial line was read earlier, so its bytes come before the unread ones.
      bytes += *unread;
      const bool skipping = std::exchange(lines.skipping, false);
      co_return server->handover(std::move(handed), std::move(bytes), skipping);
    }

    co_await lines.fill(input);
    if (!lines.ready) continue;  // interrupted: a switch was asked for
    Line next = co_await lines.next(input);
    if (std::holds_alternative<TooLong>(next)) {
      co_await out->push(error(nullptr, -32600, "Message too long"));
      continue;
    }
    if (std::holds_alternative<EndOfInput>(next)) {
      co_await server->device().flush();  // the calls still alive, their requests reach the desktop app
      co_return std::nullopt;
    }
    std::string& line = std::get<std::string>(next);
    if (blank(line)) continue;
    const std::uint64_t tag = ++count;
    // Input that is always ready and answers written at once never suspend
    // this loop: give the rest of the runtime its turn now and then.
    if (tag % fair_turn == 0) co_await asio::post(executor, asio::use_awaitable);
    const std::size_t line_size = line.size();  // a lifted line is let go while read
    auto parsed = read_line(line);
    auto* message = std::get_if<json>(&parsed);
    if (!message) {
      co_await out->push(error(nullptr, -32700, "Parse error"));
      continue;
    }
    // Clears out finished tasks first, so they neither take up the task limit nor hold their lines
    // back.
    work.settle();
    const bool object = message->is_object();
    const bool has_id = object && message->contains("id");
    if (object && !has_id && is_text(*message, "jsonrpc", "2.0") &&
        is_text(*message, "method", "notifications/cancelled")) {
      const json::json_pointer target("/params/requestId");
      // A cancellation without a request ID, or for a call that is not running, is ignored without
      // an answer.
      if (message->contains(target))
        if (auto task = work.flying(message->at(target))) {
          work.abort(*task);
          co_await asio::post(executor, asio::use_awaitable);  // it winds down before the next line
        }
      continue;
    }
    // Two running calls with one ID could not be told apart by a later cancellation.
    if (has_id && work.flying((*message)["id"])) {
      co_await out->push(error((*message)["id"], -32600, "Duplicate request ID"));
      continue;
    }
    const bool is_task = message->is_array() || (object && (is_text(*message, "method", "tools/call") ||
                                                            is_text(*message, "method", "tools/list")));
    if (!is_task) {
      Answer answer = co_await server->answer(std::move(*message), false);
      if (auto* text = std::get_if<std::string>(&answer)) co_await out->push(std::move(*text));
      continue;
    }
    // Refused with an error rather than queued, so the loop goes on reading and can still see
    // cancellations.
    if (work.counted() >= task_limit) {
      co_await out->push(error(usable_id(*message), -32603, "Too many pending requests"));
      continue;
    }
    // Only a single message of limited size may be replayed; for others no copy of the line is
    // kept with the task.
    const bool replay = !message->is_array() && line_size <= replay_limit;
    // Copied now, since the message is moved into the task below.
    json id = has_id ? (*message)["id"] : json();
    auto task = std::make_shared<Task>();
    auto ended = work.ended;
    // The task gets its own values and shared pointers, nothing that refers to this loop's frame.
    asio::co_spawn(executor, run_task(server, task, out, std::move(*message), replay ? std::move(line) : std::string(), tag,
                                        replay),
                   asio::bind_cancellation_slot(task->abort.slot(), [task, ended](std::exception_ptr) {
                     // Runs however the task ended, cancelled or not. `finished` is set before the
                     // count changes, so whoever the change wakes already sees it.
                     task->finished = true;
                     ended->set(ended->get() + 1);
                   }));
    // From here on run_task() delivers its answer itself.
    task->starting = false;
    // The task was over before co_spawn returned, so it is never listed: its text is sent here, or
    // its line is kept for the switch.
    if (task->early) {
      Answer answer = std::move(*task->early);
      task->early.reset();
      if (auto* text = std::get_if<std::string>(&answer)) {
        co_await out->push(std::move(*text));
      } else if (task->handed) {
        work.finished.push_back(std::move(*task->handed));
      }
      continue;
    }
    work.tasks.push_back(task);
    if (has_id) {
      // Leaves at most one entry for an ID, so flying() cannot come upon an older one first.
      std::erase_if(work.in_flight, [&](const auto& entry) { return same_id(entry.first, id); });
      work.in_flight.emplace_back(std::move(id), task);
    }
  }
}

}  // namespace

// Whichever coroutine ends first cancels the other. The watcher sleeps rather than return, so
// normally the line loop ends the race and its result is passed on.
asio::awaitable<std::optional<restart::Handover>> dispatch(std::shared_ptr<Server> server,
                                                           mcp::Input& input, Lines& lines,
                                                           std::shared_ptr<Outgoing> out) {
  using namespace asio::experimental::awaitable_operators;
  auto& request = server->restart().switch_request();
  auto raced = co_await (dispatch_lines(server, input, lines, out) || interrupt_on_switch(request, input));
  if (raced.index() == 0) co_return std::move(std::get<0>(raced));
  co_return std::nullopt;
}

}  // namespace mcp
